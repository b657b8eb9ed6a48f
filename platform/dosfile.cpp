// The DOS handle file services on host file descriptors.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/critical.h"
#include "platform/dos.h"
#include "platform/hostfs.h"

namespace {

constexpr int NHANDLES = 20;
constexpr int NSTANDARD = 5; // input, output, error, auxiliary, printer

struct dosfile {
    int fd = -1; // -1 for a device that swallows output and gives no input
    bool open = false;
    uint8_t access = 0; // 0 read, 1 write, 2 both
    bool device = false;
};
dosfile FILES[NHANDLES];

dosret OK(uint16_t ax) {
    return dosret{false, ax, 0};
}
dosret FAIL(uint16_t code) {
    return dosret{true, code, 0};
}

dosfile *HANDLE(uint16_t handle) {
    return handle < NHANDLES && FILES[handle].open ? &FILES[handle] : nullptr;
}

// A file the DOS side may open: the entry DOS sees under the path's name, a regular file.
uint16_t LOCATE(farptr name, dospath &dp, hostentry &e) {
    if (uint16_t err = DOS_RESOLVE(FARSTR(name).c_str(), false, dp)) return err;
    if (dp.name.empty()) return DOSERR_NOFILE;
    // Not there gives "file not found"; a directory the host cannot read says so.
    if (!HOST_LOOKUP(dp.hostdir, dp.name, e)) return DOS_ERROR_OF(errno);
    if (S_ISDIR(e.st.st_mode)) return DOSERR_ACCESS;
    return 0;
}

} // namespace

void DOSFILE_RESET() {
    for (int h = 0; h < NHANDLES; h++) {
        if (FILES[h].open && !FILES[h].device) close(FILES[h].fd);
        FILES[h] = dosfile{};
    }
    const int hostfds[NSTANDARD] = {0, 1, 2, -1, -1};
    for (int h = 0; h < NSTANDARD; h++) FILES[h] = dosfile{hostfds[h], true, 2, true};
}

dosret DOS_OPEN(farptr name, uint8_t mode) {
    DOS_FUNCTION(0x3D);
    uint8_t access = mode & 7;
    if (access > 2) return FAIL(DOSERR_BADACCESS);
    dospath dp;
    hostentry e;
    if (uint16_t err = LOCATE(name, dp, e)) return FAIL(err);
    bool writing = access != 0;
    if (writing && (e.attrib & FA_RDONLY)) return FAIL(DOSERR_ACCESS);
    int handle = 0;
    while (handle < NHANDLES && FILES[handle].open) handle++;
    if (handle == NHANDLES) return FAIL(DOSERR_NOHANDLES);

    // Never wait on a FIFO or a device, and never write through a symbolic link.
    int flags = (access == 0   ? O_RDONLY
                 : access == 1 ? O_WRONLY
                               : O_RDWR) |
                O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (writing ? O_NOFOLLOW : 0);
    std::string path = HOST_JOIN(dp.hostdir, e.host);
    long fd = HOST_CALL(writing, [&]() -> long { return open(path.c_str(), flags); });
    if (fd < 0)
        return FAIL(errno == ELOOP && writing ? uint16_t(DOSERR_ACCESS) : DOS_ERROR_OF(errno));
    struct stat st {};
    if (fstat(int(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
        close(int(fd));
        return FAIL(DOSERR_NOFILE);
    }
    fcntl(int(fd), F_SETFL, fcntl(int(fd), F_GETFL) & ~O_NONBLOCK);
    FILES[handle] = dosfile{int(fd), true, access, false};
    return OK(uint16_t(handle));
}

dosret DOS_CLOSE(uint16_t handle) {
    DOS_FUNCTION(0x3E);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    dosfile file = *f;
    *f = dosfile{};
    if (file.device) return OK(0);
    // The descriptor is gone after the first close, whatever it answered: a retry has
    // nothing more to do.
    bool closed = false;
    long r = HOST_CALL(false, [&]() -> long {
        if (closed) return 0;
        closed = true;
        return close(file.fd);
    });
    return r < 0 ? FAIL(DOS_ERROR_OF(errno)) : OK(0);
}

dosret DOS_READ(uint16_t handle, farptr buffer, uint16_t count) {
    DOS_FUNCTION(0x3F);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (f->access == 1) return FAIL(DOSERR_ACCESS);
    if (f->fd < 0) return OK(0);
    uint8_t *dst = FARADDR(buffer);
    int fd = f->fd;
    bool device = f->device;
    long n = HOST_CALL(false, [&]() -> long {
        size_t got = 0;
        while (got < count) {
            ssize_t r = read(fd, dst + got, count - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return got > 0 ? long(got) : -1;
            if (r == 0) break;
            got += size_t(r);
            if (device) break; // a device gives what it has, as the console gives a line
        }
        return long(got);
    });
    return n < 0 ? FAIL(DOS_ERROR_OF(errno)) : OK(uint16_t(n));
}

dosret DOS_SEEK(uint16_t handle, uint8_t method, uint32_t offset) {
    DOS_FUNCTION(0x42);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (method > 2) return FAIL(DOSERR_BADFUNCTION);
    if (f->device) return OK(0);
    // From the start the offset counts up; from the current place or the end it may go back.
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    off_t delta = method == 0 ? off_t(offset) : off_t(int32_t(offset));
    int fd = f->fd;
    off_t base = method == 0 ? 0 : lseek(fd, 0, whence);
    if (base < 0) return FAIL(DOS_ERROR_OF(errno));
    // A DOS file position is 32 bits wide: none before the start, none past 4 GB.
    if (base + delta < 0 || base + delta > off_t(UINT32_MAX)) return FAIL(DOSERR_SEEK);
    off_t pos = lseek(fd, base + delta, SEEK_SET);
    if (pos < 0) return FAIL(DOS_ERROR_OF(errno));
    return dosret{false, uint16_t(pos & 0xFFFF), uint16_t(uint32_t(pos) >> 16)};
}

dosret DOS_DELETE(farptr name) {
    DOS_FUNCTION(0x41);
    dospath dp;
    hostentry e;
    if (uint16_t err = LOCATE(name, dp, e)) return FAIL(err);
    if (e.attrib & FA_RDONLY) return FAIL(DOSERR_ACCESS);
    std::string path = HOST_JOIN(dp.hostdir, e.host);
    long r = HOST_CALL(true, [&]() -> long { return unlink(path.c_str()); });
    return r < 0 ? FAIL(DOS_ERROR_OF(errno)) : OK(0);
}
