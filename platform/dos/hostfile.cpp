#include "platform/dos/hostfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Disk space or a file size the host cannot give: DOS writes what fits.
bool FULL(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

} // namespace

long HOSTFILE_OPEN(const std::string &path, uint8_t access) {
    bool writing = access != 0;
    int flags = (access == 0   ? O_RDONLY
                 : access == 1 ? O_WRONLY
                               : O_RDWR) |
                O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (writing ? O_NOFOLLOW : 0);
    return open(path.c_str(), flags);
}

long HOSTFILE_CREATE(const std::string &path, bool exists, bool readonly) {
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW |
                (exists ? O_TRUNC : O_CREAT | O_EXCL);
    return open(path.c_str(), flags, readonly ? 0444 : 0666);
}

bool HOSTFILE_REGULAR(int fd, struct stat &st) {
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

long HOSTFILE_CLOSE(int fd) {
    return close(fd);
}

long long HOSTFILE_SEEK(int fd, long long offset, int whence) {
    return lseek(fd, off_t(offset), whence);
}

long HOSTFILE_READ(int fd, uint8_t *dst, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t r = read(fd, dst + got, count - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got > 0 ? long(got) : -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return long(got);
}

long HOSTFILE_WRITE(int fd, const uint8_t *src, size_t count, size_t &put) {
    while (put < count) {
        ssize_t r = write(fd, src + put, count - put);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && FULL(errno)) break;
        if (r < 0) return -1;
        put += size_t(r);
    }
    return long(put);
}

long HOSTFILE_CUT(int fd) {
    off_t pos = lseek(fd, 0, SEEK_CUR);
    return pos < 0 ? -1 : ftruncate(fd, pos);
}

long HOSTFILE_DELETE(const std::string &path) {
    return unlink(path.c_str());
}

long HOSTFILE_RENAME(const std::string &src, const std::string &dst) {
    int done = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    if (done == 0 || errno != EINVAL) return done;
    // A file system without the no-replace form.
    struct stat st {};
    if (lstat(dst.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(src.c_str(), dst.c_str());
}

long HOSTFILE_MTIME(int fd, time_t &t) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    t = st.st_mtime;
    return 0;
}

long HOSTFILE_SET_MTIME(int fd, time_t t) {
    const timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
    return futimens(fd, times);
}

void HOSTFILE_SETATTRIB(int fd, uint8_t bits) {
    if (bits == 0) return;
    char hex[8];
    int n = std::snprintf(hex, sizeof hex, "0x%x", bits);
    fsetxattr(fd, "user.DOSATTRIB", hex, size_t(n), 0);
}
