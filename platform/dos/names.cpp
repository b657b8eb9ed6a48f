#include "platform/dos/names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"

namespace {

bool NAMECHAR(unsigned char c) {
    // strchr finds a NUL too: the string's own terminator.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

// The 11 characters of a name in a directory entry: name and extension, padded with blanks,
// each * spread into ?s to the end of its field. "." and ".." stand in the name's field, as in
// a subdirectory's first two entries.
std::string FCBFORM(const std::string &name) {
    std::string out(11, ' ');
    size_t dot = name.find('.', name.find_first_not_of('.'));
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [&](const std::string &part, size_t at, size_t width) {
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

// A part of a name, before its dot or the extension, as DOS reads it into its field of `width`
// characters, onto `out`: in upper case, cut to the field, without the spaces that pad it. A
// space after the first character of a name stands in it; none stands in an extension. false
// for a character no name holds; with `pattern`, the wildcards ? and * may stand in it.
bool PART(std::string_view part, size_t width, bool spaces, bool pattern, std::string &out) {
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    size_t start = out.size();
    for (char ch : part) {
        char c = DOS_UPPER(ch);
        bool wild = pattern && (c == '?' || c == '*');
        if (!wild && !NAMECHAR(static_cast<unsigned char>(c)) && !(spaces && c == ' '))
            return false;
        if (out.size() - start < width) out += c;
    }
    while (out.size() > start && out.back() == ' ') out.pop_back(); // cut just after a space
    return true;
}

} // namespace

std::string DOSNAME_OF(const std::string &hostname) {
    // Only a host name that is its own DOS form: none that DOS would read as another name.
    std::string out = DOS_COMPONENT(hostname, false);
    if (out.size() != hostname.size() || DOS_DEVICE(out) != DEV_NONE) return "";
    return out;
}

std::string DOS_BASE(const std::string &dosname) {
    return dosname.substr(0, dosname.find('.'));
}

dosdevice DOS_DEVICE(const std::string &dosname) {
    static const struct {
        const char *name;
        dosdevice device;
    } devices[] = {
        {"CON", DEV_CON},     {"NUL", DEV_NUL},     {"CLOCK$", DEV_CLOCK}, {"AUX", DEV_ABSENT},
        {"PRN", DEV_ABSENT},  {"COM1", DEV_ABSENT}, {"COM2", DEV_ABSENT},  {"COM3", DEV_ABSENT},
        {"COM4", DEV_ABSENT}, {"LPT1", DEV_ABSENT}, {"LPT2", DEV_ABSENT},  {"LPT3", DEV_ABSENT},
    };
    // Asked of every name of a directory as it is read: no copy, and most names fail on length.
    std::string_view base(dosname.data(), std::min(dosname.find('.'), dosname.size()));
    if (base.size() < 3 || base.size() > 6) return DEV_NONE;
    for (const auto &d : devices)
        if (base == d.name) return d.device;
    return DEV_NONE;
}

std::string DOS_COMPONENT(const std::string &s, bool pattern) {
    std::string_view name(s);
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base[0] == ' ' || ext.find('.') != std::string::npos) return "";
    std::string out;
    if (!PART(base, 8, true, pattern, out)) return "";
    size_t end = out.size();
    out += '.';
    if (!PART(ext, 3, false, pattern, out)) return "";
    if (out.size() == end + 1) out.resize(end); // an empty extension is none
    return out;
}

bool DOS_MATCH(const std::string &pattern, const std::string &dosname) {
    std::string p = FCBFORM(pattern), n = FCBFORM(dosname);
    for (size_t i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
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
    default: return DOSERR_ACCESS;
    }
}

uint16_t DOS_TIME(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return 0;
    if (tm.tm_year > 207) return uint16_t(23 << 11 | 59 << 5 | 29);
    return uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

uint16_t DOS_DATE(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return uint16_t(1 << 5 | 1);
    if (tm.tm_year > 207) return uint16_t(127 << 9 | 12 << 5 | 31);
    return uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

time_t HOST_TIME(uint16_t time, uint16_t date) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

char DOS_UPPER(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
