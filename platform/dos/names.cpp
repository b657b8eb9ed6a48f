#include "platform/dos/names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"

namespace {

// Each character as a name holds it, in upper case; a space as itself; 0 for one no name holds.
// A table, since every name of a directory is read through it.
constexpr std::array<char, 256> FOLDED = [] {
    std::array<char, 256> t{};
    for (size_t c = 'A'; c <= 'Z'; c++) t[c] = t[c - 'A' + 'a'] = char(c);
    for (size_t c = '0'; c <= '9'; c++) t[c] = char(c);
    for (const char *p = "!#$%&'()-@^_`{}~ "; *p; p++) t[uint8_t(*p)] = *p;
    return t;
}();

// A name as DOS reads it, without an allocation: it is 12 characters at most.
struct namebuf {
    char c[DOSNAME_MAX];
    size_t n = 0;
};

// A part of a name, before its dot or the extension, as DOS reads it into its field of `width`
// characters, onto `out`: in upper case, cut to the field, without the spaces that pad it. A
// space after the first character of a name stands in it; none stands in an extension. false
// for a character no name holds; with `pattern`, the wildcards ? and * may stand in it.
bool PART(std::string_view part, size_t width, bool spaces, bool pattern, namebuf &out) {
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    char *to = out.c + out.n; // a local end: a char stored through `out` could alias `out.n`
    char *start = to;
    for (char ch : part) {
        char c = pattern && (ch == '?' || ch == '*') ? ch : FOLDED[uint8_t(ch)];
        if (c == 0 || (c == ' ' && !spaces)) return false;
        if (size_t(to - start) < width) *to++ = c;
    }
    while (to > start && to[-1] == ' ') to--; // cut just after a space
    out.n = size_t(to - out.c);
    return true;
}

// The device a name's part before its dot stands for. Asked of every name of a directory as it
// is read: most fail on length.
dosdevice DEVICE_NAMED(std::string_view base) {
    static const struct {
        const char *name;
        dosdevice device;
    } devices[] = {
        {"CON", DEV_CON},     {"NUL", DEV_NUL},     {"CLOCK$", DEV_CLOCK}, {"AUX", DEV_ABSENT},
        {"PRN", DEV_ABSENT},  {"COM1", DEV_ABSENT}, {"COM2", DEV_ABSENT},  {"COM3", DEV_ABSENT},
        {"COM4", DEV_ABSENT}, {"LPT1", DEV_ABSENT}, {"LPT2", DEV_ABSENT},  {"LPT3", DEV_ABSENT},
    };
    if (base.size() < 3 || base.size() > 6) return DEV_NONE;
    for (const auto &d : devices)
        if (base == d.name) return d.device;
    return DEV_NONE;
}

} // namespace

bool DOS_HOSTFCB(std::string_view hostname, dosfcb &fcb) {
    // Its own DOS form: a name of 1 to 8 characters that neither begins nor ends with a space,
    // then, after a dot, an extension of 1 to 3 without one, or none; so no padding is dropped
    // and nothing is cut, and DOS reads no other name in it.
    if (hostname.empty() || hostname.size() > DOSNAME_MAX) return false;
    fcb.fill(' ');
    const char *p = hostname.data(), *end = p + hostname.size();
    size_t at = 0;
    for (; p < end && *p != '.'; p++) {
        char c = FOLDED[uint8_t(*p)];
        if (c == 0 || at == 8) return false;
        fcb[at++] = c;
    }
    size_t base = at;
    if (base == 0 || fcb[0] == ' ' || fcb[base - 1] == ' ') return false;
    if (p < end && ++p == end) return false; // a dot with no extension after it
    for (at = 8; p < end; p++) {
        char c = FOLDED[uint8_t(*p)]; // a second dot is none of a name's characters
        if (c == 0 || c == ' ' || at == fcb.size()) return false;
        fcb[at++] = c;
    }
    return DEVICE_NAMED(std::string_view(fcb.data(), base)) == DEV_NONE;
}

std::string DOSNAME_OF(std::string_view hostname) {
    dosfcb fcb;
    if (!DOS_HOSTFCB(hostname, fcb)) return "";
    std::string dos(hostname);
    for (char &c : dos) c = DOS_UPPER(c);
    return dos;
}

std::string DOS_BASE(const std::string &dosname) {
    return dosname.substr(0, dosname.find('.'));
}

dosdevice DOS_DEVICE(std::string_view dosname) {
    return DEVICE_NAMED(dosname.substr(0, dosname.find('.')));
}

std::string DOS_COMPONENT(const std::string &s, bool pattern) {
    std::string_view name(s);
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base[0] == ' ' || ext.find('.') != std::string::npos) return "";
    namebuf out;
    if (!PART(base, 8, true, pattern, out)) return "";
    size_t end = out.n;
    out.c[out.n++] = '.';
    if (!PART(ext, 3, false, pattern, out)) return "";
    if (out.n == end + 1) out.n = end; // an empty extension is none
    return std::string(out.c, out.n);
}

dosfcb DOS_FCB(std::string_view name) {
    dosfcb out;
    out.fill(' ');
    size_t dot = name.find('.', name.find_first_not_of('.'));
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; i++) {
            if (part[i] == '*') {
                for (size_t j = i; j < width; j++) out[at + j] = '?';
                return;
            }
            out[at + i] = part[i];
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

dospattern DOS_PATTERN(std::string_view pattern) {
    dosfcb form = DOS_FCB(pattern), fixed;
    for (size_t i = 0; i < form.size(); i++) fixed[i] = form[i] == '?' ? 0 : char(0xFF);
    dospattern p{};
    std::memcpy(&p.low, form.data(), 8);
    std::memcpy(&p.lowfixed, fixed.data(), 8);
    std::memcpy(&p.high, form.data() + 7, 4);
    std::memcpy(&p.highfixed, fixed.data() + 7, 4);
    return p;
}

bool DOS_FCBMATCH(const dospattern &pattern, const char *fcb) {
    uint64_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, fcb, 8);
    std::memcpy(&high, fcb + 7, 4);
    return ((low ^ pattern.low) & pattern.lowfixed) == 0 &&
           ((high ^ pattern.high) & pattern.highfixed) == 0;
}

bool DOS_MATCH(const std::string &pattern, const std::string &dosname) {
    return DOS_FCBMATCH(DOS_PATTERN(pattern), DOS_FCB(dosname).data());
}

uint16_t DOS_ERROR_OF(int err) {
    switch (err) {
    case ENOENT:
    case ELOOP: return DOSERR_NOFILE;
    case ENOTDIR:
    case ENAMETOOLONG: return DOSERR_NOPATH;
    case EMFILE:
    case ENFILE: return DOSERR_NOHANDLES;
    case EBADF: return DOSERR_BADHANDLE;
    case ENOMEM: return DOSERR_NOMEMORY;
    case EEXIST: return DOSERR_EXISTS;
    case EROFS:
    case EDIRDENIED: return DOSERR_WRITEPROTECT;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ETIMEDOUT:
    case ESTALE:
    case EHOSTDOWN: return DOSERR_NOTREADY;
    case EIO: return DOSERR_GENERAL;
    case EFAIL24: return DOSERR_FAIL24;
    // EACCES and EPERM end here, with every host error not listed above.
    default: return DOSERR_ACCESS;
    }
}

dosstamp DOS_STAMP(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return dosstamp{0, uint16_t(1 << 5 | 1)};
    if (tm.tm_year > 207)
        return dosstamp{uint16_t(23 << 11 | 59 << 5 | 29), uint16_t(127 << 9 | 12 << 5 | 31)};
    return dosstamp{uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2),
                    uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday)};
}

time_t HOST_TIME(uint16_t time, uint16_t date) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // A negative value leaves it to mktime to find whether summer time holds on that date.
    tm.tm_isdst = -1;
    // mktime carries fields out of range over instead of refusing them: a date of 0 is month 0,
    // day 0 of 1980 and comes out as 30 November 1979.
    return mktime(&tm);
}

char DOS_UPPER(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
