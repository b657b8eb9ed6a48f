#include "platform/rtl/io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

int _doserrno = 0;

namespace {

constexpr int NHANDLES = 20;
struct rtlfile {
    bool text = false;
    bool ended = false; // a 1Ah byte was read: the text ends there
};
// Indexed by DOS handle; a handle not opened through _open reads as binary.
rtlfile FILES[NHANDLES];

farptr SCRATCHPATH = FARDATA(128);
farptr SCRATCHPATH2 = FARDATA(128); // for a call that takes two paths

// A binary read goes straight into the caller's buffer, in as few DOS reads as a 16-bit count
// allows: past 65,535 bytes in halves of 64 KiB, so that 64 KiB takes two reads, not 65,535
// bytes and one. Text, which is made from the raw bytes, is read a piece at a time.
constexpr uint16_t TEXTCHUNK = 512;
uint16_t WANTED(bool text, unsigned left) {
    if (text) return uint16_t(left < TEXTCHUNK ? left : TEXTCHUNK);
    return uint16_t(left > 0xFFFF ? 0x8000 : left);
}

// The text of the `n` raw bytes at `raw`, put at `out`: carriage returns dropped, and nothing
// from a 1Ah byte on. Gives the bytes put.
unsigned TEXTOF(rtlfile &f, const uint8_t *raw, unsigned n, uint8_t *out) {
    const auto *end = static_cast<const uint8_t *>(std::memchr(raw, 0x1A, n));
    if (end) f.ended = true;
    uint8_t *to = std::remove_copy(raw, end ? end : raw + n, out, '\r');
    return unsigned(to - out);
}

// 127 characters and the terminator just fill the scratch string; anything longer gives null. The
// result holds only until the same scratch is used again.
farptr TOSCRATCH(const char *path, farptr scratch) {
    size_t n = strnlen(path, 128);
    if (n > 127) return MK_FP(0, 0);
    std::memcpy(FARADDR(scratch), path, n + 1);
    return scratch;
}

// The handle of a file DOS created, for the runtime's calls on it; or -1.
int CREATED(dosret r) {
    if (r.cf) return RTL_FAIL(r.ax);
    FILES[r.ax] = rtlfile{};
    return r.ax;
}

} // namespace

void RTL_RESET() {
    for (rtlfile &f : FILES) f = rtlfile{};
    _doserrno = 0;
    CONIO_RESET();
}

// Several DOS errors share one errno, and those not listed become EACCES; `_doserrno` keeps the
// exact code.
int RTL_FAIL(uint16_t doserror) {
    _doserrno = doserror;
    switch (doserror) {
    case DOSERR_NOFILE:
    case DOSERR_NOPATH:
    case DOSERR_NOMOREFILES: errno = ENOENT; break;
    case DOSERR_NOHANDLES: errno = EMFILE; break;
    case DOSERR_BADHANDLE: errno = EBADF; break;
    case DOSERR_NOMEMORY: errno = ENOMEM; break;
    case DOSERR_EXISTS: errno = EEXIST; break;
    case DOSERR_NOTSAMEDEVICE: errno = EXDEV; break;
    default: errno = EACCES; break;
    }
    return -1;
}

farptr RTL_PATH(const char *path) {
    return TOSCRATCH(path, SCRATCHPATH);
}

int _open(const char *path, int oflags) {
    farptr name = RTL_PATH(path);
    if (FP_ISNULL(name)) return RTL_FAIL(DOSERR_NOPATH);
    // Only the access code goes to DOS: _O_RDWR | _O_TEXT is 0x4002, of which 2 is passed. Text
    // mode is this layer's own affair.
    dosret r = DOS_OPEN(name, uint8_t(oflags & 7));
    if (r.cf) return RTL_FAIL(r.ax);
    FILES[r.ax] = rtlfile{(oflags & _O_TEXT) != 0, false};
    return r.ax;
}

int _creat(const char *path, int attrib) {
    farptr name = RTL_PATH(path);
    if (FP_ISNULL(name)) return RTL_FAIL(DOSERR_NOPATH);
    return CREATED(DOS_CREATE(name, uint16_t(attrib)));
}

int _creatcopy(const char *path, int attrib, int source) {
    farptr name = RTL_PATH(path);
    if (FP_ISNULL(name)) return RTL_FAIL(DOSERR_NOPATH);
    return CREATED(DOS_CREATE_COPY(name, uint16_t(attrib), uint16_t(source)));
}

int _read(int handle, void *buf, unsigned len) {
    if (handle < 0 || handle >= NHANDLES) return RTL_FAIL(DOSERR_BADHANDLE);
    rtlfile &f = FILES[handle];
    auto *out = static_cast<uint8_t *>(buf);
    const bool text = f.text;
    unsigned got = 0;
    // Every raw byte gives at most one byte of text, so no read runs past `len`.
    while (got < len && !f.ended) {
        uint8_t raw[TEXTCHUNK];
        uint16_t want = WANTED(text, len - got);
        dosret r = DOS_READHOST(uint16_t(handle), text ? raw : out + got, want);
        if (r.cf) return got > 0 ? int(got) : RTL_FAIL(r.ax);
        if (r.ax == 0) break;
        got += text ? TEXTOF(f, raw, r.ax, out + got) : r.ax;
        if (r.ax < want) break; // the end of the file, or all a device had
    }
    return int(got);
}

int _close(int handle) {
    if (handle < 0 || handle >= NHANDLES) return RTL_FAIL(DOSERR_BADHANDLE);
    dosret r = DOS_CLOSE(uint16_t(handle));
    if (r.cf) return RTL_FAIL(r.ax);
    // DOS may give the same handle number out again, and it must not inherit text mode or the end
    // mark.
    FILES[handle] = rtlfile{};
    return 0;
}

int getftime(int handle, struct ftime *ftimep) {
    dosret r = DOS_GETFTIME(uint16_t(handle));
    if (r.cf) return RTL_FAIL(r.ax);
    // A time word of 0x6C4F unpacks to hour 13, minute 34 and 15 two-second units, that is
    // 13:34:30.
    ftimep->ft_tsec = r.cx & 0x1Fu;
    ftimep->ft_min = r.cx >> 5 & 0x3Fu;
    ftimep->ft_hour = r.cx >> 11;
    ftimep->ft_day = r.dx & 0x1Fu;
    ftimep->ft_month = r.dx >> 5 & 0x0Fu;
    ftimep->ft_year = r.dx >> 9;
    return 0;
}

int setftime(int handle, struct ftime *ftimep) {
    const ftime &ft = *ftimep;
    uint16_t time = uint16_t(ft.ft_hour << 11 | ft.ft_min << 5 | ft.ft_tsec);
    // Year 15, month 6 and day 21 pack as 0x1E00 | 0xC0 | 0x15 = 0x1ED5.
    uint16_t date = uint16_t(ft.ft_year << 9 | ft.ft_month << 5 | ft.ft_day);
    dosret r = DOS_SETFTIME(uint16_t(handle), time, date);
    return r.cf ? RTL_FAIL(r.ax) : 0;
}

int rtl::rename(const char *oldname, const char *newname) {
    // Both names must be in far memory at once, so the new one gets the second scratch string.
    farptr from = RTL_PATH(oldname), to = TOSCRATCH(newname, SCRATCHPATH2);
    if (FP_ISNULL(from) || FP_ISNULL(to)) return RTL_FAIL(DOSERR_NOPATH);
    dosret r = DOS_RENAME(from, to);
    return r.cf ? RTL_FAIL(r.ax) : 0;
}
