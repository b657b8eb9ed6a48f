#include "platform/dos/hostfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Disk space or a file size the host cannot give: DOS writes what fits.
bool FULL(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Closes `fd` and gives `result`, with the errno it came with.
long CLOSED(int fd, long result) {
    int err = errno;
    close(fd);
    errno = err;
    return result;
}

// A new file for the name `path`, whose file `old` (of stat `st`) has other hard links: made
// beside it under a name DOS never sees, with the old file's permission bits, DOS attributes,
// and owner and group where the system allows, then renamed over the name.
long REPLACE(const std::string &path, int old, const struct stat &st) {
    std::string made = path.substr(0, path.rfind('/') + 1) + ".harvox-XXXXXX";
    int fd = mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // The owner before the mode, since a change of owner clears the set-id bits. Where the
    // system allows neither owner nor group, the new file is the user's own.
    [[maybe_unused]] bool owned =
        fchown(fd, st.st_uid, st.st_gid) == 0 || fchown(fd, uid_t(-1), st.st_gid) == 0;
    char attrib[32];
    ssize_t n = fgetxattr(old, "user.DOSATTRIB", attrib, sizeof attrib);
    if (n > 0) fsetxattr(fd, "user.DOSATTRIB", attrib, size_t(n), 0);
    if (fchmod(fd, st.st_mode & 07777) == 0 && rename(made.c_str(), path.c_str()) == 0) return fd;
    int err = errno;
    unlink(made.c_str());
    close(fd);
    errno = err;
    return -1;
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

long HOSTFILE_CREATE(const std::string &path, bool exists, bool readonly, bool &replaced) {
    replaced = false;
    int flags =
        O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | (exists ? 0 : O_CREAT | O_EXCL);
    int fd = open(path.c_str(), flags, readonly ? 0444 : 0666);
    if (fd < 0 || !exists) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) return CLOSED(fd, -1);
    if (!S_ISREG(st.st_mode)) return fd; // no file DOS takes: the handle refuses it
    if (st.st_nlink <= 1) return ftruncate(fd, 0) == 0 ? fd : CLOSED(fd, -1);
    long fresh = REPLACE(path, fd, st);
    replaced = fresh >= 0;
    return CLOSED(fd, fresh);
}

bool HOSTFILE_REGULAR(int fd, struct stat &st) {
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

long HOSTFILE_CLOSE(int fd) {
    return close(fd);
}

long HOSTFILE_SYNC(int fd) {
    return fsync(fd);
}

long HOSTFILE_SYNCDIR(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? -1 : CLOSED(fd, fsync(fd));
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
