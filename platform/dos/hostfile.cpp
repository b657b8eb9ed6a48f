#include "platform/dos/hostfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <pwd.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

#include "platform/dos/critical.h"

hostfd::hostfd(hostfd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}

hostfd &hostfd::operator=(hostfd &&o) noexcept {
    if (this != &o) {
        if (fd >= 0) close(fd);
        fd = std::exchange(o.fd, -1);
    }
    return *this;
}

hostfd::~hostfd() {
    if (fd >= 0) close(fd);
}

int hostfd::release() {
    return std::exchange(fd, -1);
}

namespace {

bool BYNAMES = false;    // the test switch
bool PROBED = false;     // the walk of links chosen, by the first tree opened
bool KERNELWALK = false; // by openat2: the kernel has it, and lets us use it

// Closes `fd` and gives `result`, with the errno it came with.
long CLOSED(int fd, long result) {
    int err = errno;
    close(fd);
    errno = err;
    return result;
}

long FAILS(int err) {
    errno = err;
    return -1;
}

// The name under /proc that reaches the very file `fd` holds, whatever its own names are now.
std::string SELF(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Pushes the names of a host path on `todo`, the first on top.
void PUSHNAMES(const std::string &path, std::vector<std::string> &todo) {
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") todo.push_back(name);
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// The rest of an absolute link's target below the tree's root, when it begins with a path that
// named the root; false when it leads elsewhere.
bool BELOW_ROOT(const hosttree &t, const std::string &target, std::string &rest) {
    for (const std::string *root : {&t.path, &t.real}) {
        std::string prefix = *root;
        while (prefix.size() > 1 && prefix.ends_with('/')) prefix.pop_back();
        if (prefix.empty()) continue;
        if (prefix == "/" || target == prefix || target.starts_with(prefix + "/")) {
            rest = target.substr(prefix == "/" ? 1 : prefix.size());
            return true;
        }
    }
    return false;
}

// The last name of a walk, looked at in `at` through `look` (of stat `st`), opened for `flags`:
// for O_PATH the look itself, else opened afresh, and only as the same file.
long LAST(int at, const std::string &name, hostfd look, const struct stat &st, int flags) {
    if ((flags & O_DIRECTORY) && !S_ISDIR(st.st_mode)) return FAILS(ENOTDIR);
    if (flags & O_PATH) return look.release();
    // A FIFO or a device is no file DOS opens: it is not there.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FAILS(ENOENT);
    hostfd fd(openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (fd.fd < 0 || fstat(fd.fd, &now) != 0) return -1;
    if (!HOSTFILE_SAME(st, now)) return FAILS(ENOENT); // renamed meanwhile: not the file looked at
    return fd.release();
}

// One name at a time, as on a kernel without openat2: from the directory `from`, each name
// opened without following, a link read from its own descriptor and its target walked in its
// place, `..` back up the way held, an absolute target from the root. The way down to the
// directory the last name lies in goes to `way`, when asked for.
long WALK(const hostdir &from, const std::string &name, int flags, hostway *way) {
    const hosttree &t = *from.tree;
    hostway dirs = from.way; // the walk stands in the last
    std::vector<std::string> todo{name};
    int links = 0;
    while (!todo.empty()) {
        std::string next = std::move(todo.back());
        todo.pop_back();
        int at = dirs.empty() ? t.root.fd : dirs.back()->fd;
        if (next == "..") {
            if (dirs.empty()) return FAILS(EXDEV);
            dirs.pop_back();
            continue;
        }
        hostfd fd(openat(at, next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return -1;
        bool last = todo.empty();
        if (S_ISLNK(st.st_mode) && !(last && (flags & O_NOFOLLOW))) {
            if (++links > 40) return FAILS(ELOOP);
            char target[PATH_MAX];
            ssize_t n = readlinkat(fd.fd, "", target, sizeof target);
            if (n < 0) return -1;
            std::string to(target, size_t(n)), rest = to;
            if (to.starts_with('/')) {
                if (!BELOW_ROOT(t, to, rest)) return FAILS(EXDEV);
                dirs.clear();
            }
            PUSHNAMES(rest, todo);
            if (todo.empty()) todo.push_back("."); // a link to the root itself
            continue;
        }
        if (last) {
            if (way) *way = std::move(dirs);
            return LAST(at, next, std::move(fd), st, flags);
        }
        if (!S_ISDIR(st.st_mode)) return FAILS(ENOTDIR);
        dirs.push_back(std::make_shared<const hostfd>(std::move(fd)));
    }
    // The names end in a directory the walk stands in (a link to `..`, or to the root).
    long fd = openat(dirs.empty() ? t.root.fd : dirs.back()->fd, ".", flags | O_CLOEXEC);
    if (!dirs.empty()) dirs.pop_back();
    if (way) *way = std::move(dirs);
    return fd;
}

long OPENAT2(int dir, const std::string &rel, int flags) {
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return syscall(SYS_openat2, dir, rel.empty() ? "." : rel.c_str(), &how, sizeof how);
}

// Opens the entry `name` of `dir` with open's `flags`, following symbolic links only while they
// stay inside the tree (with O_NOFOLLOW, not the last name's); fails with EXDEV for a link that
// leads out of it. The way down to the directory the entry lies in goes to `way`, when asked for.
long BENEATH(const hostdir &dir, const std::string &name, int flags, hostway *way) {
    for (int tries = 0; KERNELWALK && !BYNAMES && tries < 3; tries++) {
        long fd = OPENAT2(dir.fd, name, flags);
        // EAGAIN: renamed meanwhile, asked again. EXDEV: a link above `dir`, or an absolute
        // one, which the walk follows by the way it holds.
        if (fd < 0 && errno == EAGAIN) continue;
        if (fd < 0 && errno != EXDEV) return fd;
        if (fd < 0) break;
        struct stat st {};
        if (!way || (fstat(int(fd), &st) == 0 && !S_ISDIR(st.st_mode))) return fd;
        close(int(fd)); // the kernel tells no way to a directory: the walk does
        break;
    }
    return WALK(dir, name, flags, way);
}

// The signals that may end the program, held back while a name of no DOS file stands in a
// directory: the handlers run once it is gone.
void HOLD(sigset_t &before) {
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &before);
}

// The names of the files made beside the ones they replace: ".harvox-" and six of these.
constexpr char MADE_PREFIX[] = ".harvox-";
constexpr char MADE_LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t MADE_LENGTH = sizeof MADE_PREFIX - 1 + 6;

bool MADE_NAME(std::string_view name) {
    return name.size() == MADE_LENGTH && name.starts_with(MADE_PREFIX) &&
           name.find_first_not_of(MADE_LETTERS, sizeof MADE_PREFIX - 1) == std::string::npos;
}

// A name DOS never sees, for a file made beside the one it replaces.
long MAKETEMP(int dir, std::string &made) {
    static std::minstd_rand next(std::random_device{}());
    for (int tries = 0; tries < 100; tries++) {
        made = MADE_PREFIX;
        while (made.size() < MADE_LENGTH) made += MADE_LETTERS[next() % (sizeof MADE_LETTERS - 1)];
        int fd =
            openat(dir, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return FAILS(EEXIST);
}

// A new file for the name `name` of `dir`, whose file `old` (of stat `st`) has other hard links:
// made beside it under a name DOS never sees, with the old file's permission bits but its set-id
// and sticky ones (the other links may be anyone's: a set-user-ID program linked in must not
// become one of the user's bytes), DOS attributes, and owner and group where the system allows,
// then renamed over the name. A signal meanwhile is handled once the made name is gone, so that
// none is left behind.
long REPLACE(const hostdir &dir, const std::string &name, int old, const struct stat &st) {
    sigset_t before;
    HOLD(before);
    std::string made;
    int fd = int(MAKETEMP(dir.fd, made));
    long result = fd;
    if (fd >= 0) {
        // The owner before the mode, since a change of owner clears the set-id bits. Where the
        // system allows neither owner nor group, the new file is the user's own.
        [[maybe_unused]] bool owned =
            fchown(fd, st.st_uid, st.st_gid) == 0 || fchown(fd, uid_t(-1), st.st_gid) == 0;
        char attrib[32];
        ssize_t n = fgetxattr(old, "user.DOSATTRIB", attrib, sizeof attrib);
        if (n > 0) fsetxattr(fd, "user.DOSATTRIB", attrib, size_t(n), 0);
        if (fchmod(fd, st.st_mode & 0777) != 0 ||
            renameat(dir.fd, made.c_str(), dir.fd, name.c_str()) != 0) {
            int err = errno;
            unlinkat(dir.fd, made.c_str(), 0);
            close(fd);
            errno = err;
            result = -1;
        }
    }
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return result;
}

// An open for reading through `opener`, which takes the flags: the access time stays as it was
// where the kernel lets us (a file of our own, or with CAP_FOWNER), so that a look changes
// nothing; elsewhere the read is made all the same.
template <class F> long UNTOUCHED(int flags, F opener) {
    long fd = opener(flags | O_NOATIME);
    return fd < 0 && errno == EPERM ? opener(flags) : fd;
}

const char *const DOSATTRIB = "user.DOSATTRIB";

// The hidden and system bits of an attribute's value of `n` bytes read into `buf`, which has
// room for one more; none for a file without one.
uint8_t DOSBITS(char *buf, ssize_t n) {
    if (n <= 0) return 0;
    buf[n] = 0;
    char *end = nullptr;
    unsigned long value = std::strtoul(buf, &end, 16); // takes "0x22" and "22" alike
    return end != buf ? uint8_t(value) : 0;
}

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct xattrargs {
    uint64_t value;
    uint32_t size, flags;
};
bool NOGETXATTRAT = false; // the kernel has none
bool XATTRBYNAME = false;  // test switch: as if it had none

// DOS's attribute of `name` in `dirfd`, its link not followed, looked up there and nowhere else:
// by the kernel's getxattrat where it has one, else through the directory's name under /proc.
ssize_t NAMEDXATTR(int dirfd, const std::string &name, char *buf, size_t size) {
    if (!NOGETXATTRAT && !XATTRBYNAME) {
        xattrargs args{uint64_t(uintptr_t(buf)), uint32_t(size), 0};
        long n = syscall(SYS_getxattrat, dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, DOSATTRIB, &args,
                         sizeof args);
        if (n >= 0 || errno != ENOSYS) return n;
        NOGETXATTRAT = true;
    }
    return lgetxattr((SELF(dirfd) + "/" + name).c_str(), DOSATTRIB, buf, size);
}

} // namespace

bool HOSTFILE_SAME(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's name for the directory has no links in it: it stands when it still names that
// very directory, itself no link; else /proc's link is resolved one name at a time.
std::string HOSTFILE_REALPATH(int fd, const struct stat &st) {
    char real[PATH_MAX];
    ssize_t n = readlink(SELF(fd).c_str(), real, sizeof real - 1);
    struct stat named {};
    if (n > 0 && real[0] == '/') {
        real[n] = 0;
        if (lstat(real, &named) == 0 && HOSTFILE_SAME(named, st)) return real;
    }
    return realpath(SELF(fd).c_str(), real) ? real : "";
}

void WALK_BY_NAMES(bool on) {
    BYNAMES = on;
}

void XATTRS_BY_NAME(bool on) {
    XATTRBYNAME = on;
}

void HOSTFILE_RESET() {
    PROBED = false;
    KERNELWALK = false;
}

long HOSTFILE_TREE(const std::string &path, hosttree &out, int held) {
    out = hosttree{};
    out.path = path;
    out.root = hostfd(held >= 0 ? fcntl(held, F_DUPFD_CLOEXEC, 0)
                                : open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out.root.fd < 0) return -1;
    if (!PROBED) {
        // Asked once: a kernel without openat2 says ENOSYS, a sandbox that does not know it may
        // say EPERM, as it would for every later call; no later EPERM is taken for that.
        PROBED = true;
        hostfd self(OPENAT2(out.root.fd, "", O_PATH));
        KERNELWALK = self.fd >= 0;
    }
    if (fstat(out.root.fd, &out.st) != 0) return -1;
    out.real = HOSTFILE_REALPATH(out.root.fd, out.st);
    return 0;
}

long HOSTFILE_LOCK(hosttree &t, bool exclusive, bool wait) {
    // flock takes no O_PATH descriptor.
    if (t.lock.fd < 0) t.lock = hostfd(openat(t.root.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (t.lock.fd < 0) return -1;
    int how = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int r;
    while ((r = flock(t.lock.fd, how)) != 0 && errno == EINTR) {
    }
    return r;
}

void HOSTFILE_CLEAR_MADE(const hostdir &dir) {
    std::vector<std::string> made;
    auto note = [](void *to, const char *name, unsigned char) {
        if (MADE_NAME(name)) static_cast<std::vector<std::string> *>(to)->emplace_back(name);
    };
    if (HOSTFILE_NAMES(dir, note, &made) != 0) return;
    for (const std::string &name : made) {
        struct stat st {};
        if (fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_nlink == 1)
            unlinkat(dir.fd, name.c_str(), 0);
    }
}

long HOSTFILE_ENTRY(const hostdir &dir, const std::string &name, struct stat &st, uint8_t &bits,
                    hostway &way) {
    hostfd fd(openat(dir.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return -1;
    way = dir.way;
    if (S_ISLNK(st.st_mode)) {
        fd = hostfd(BENEATH(dir, name, O_PATH, &way));
        if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return -1;
    }
    // The attribute of the very file opened: fgetxattr takes no O_PATH descriptor, but its
    // name under /proc reaches that file, with no right to read it needed.
    char buf[32];
    bits = DOSBITS(buf, getxattr(SELF(fd.fd).c_str(), DOSATTRIB, buf, sizeof buf - 1));
    return fd.release();
}

long HOSTFILE_LOOK(const hostdir &dir, const std::string &name, bool xattrs, struct stat &st,
                   uint8_t &bits) {
    if (fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
        hostway way;
        long fd = HOSTFILE_ENTRY(dir, name, st, bits, way);
        return fd < 0 ? -1 : CLOSED(int(fd), 0);
    }
    char buf[32];
    bits = xattrs ? DOSBITS(buf, NAMEDXATTR(dir.fd, name, buf, sizeof buf - 1)) : 0;
    return 0;
}

bool HOSTFILE_XATTRS(int dirfd) {
    char buf[32];
    return NAMEDXATTR(dirfd, ".", buf, sizeof buf) >= 0 ||
           (errno != ENOTSUP && errno != EOPNOTSUPP);
}

dosunseen HOSTFILE_UNSEEN(const hostdir &dir, const std::string &name) {
    struct stat st {};
    if (fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return UNSEEN_NONE;
    if (S_ISLNK(st.st_mode)) {
        hostfd fd(BENEATH(dir, name, O_PATH, nullptr));
        if (fd.fd < 0) {
            switch (errno) {
            case EXDEV: return UNSEEN_LINKOUT;
            case ENOENT: return UNSEEN_DANGLING;
            case ELOOP: return UNSEEN_LOOP;
            default: return UNSEEN_NONE;
            }
        }
        if (fstat(fd.fd, &st) != 0) return UNSEEN_NONE;
    }
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? UNSEEN_NONE : UNSEEN_SPECIAL;
}

long HOSTFILE_NAMES(const hostdir &dir, hostnamefn each, void *to) {
    hostfd fd(UNTOUCHED(O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                        [&](int flags) { return openat(dir.fd, ".", flags); }));
    if (fd.fd < 0) return -1;
    // The kernel's records read straight: a directory stream would ask again what the open
    // told, and copy every name once more.
    constexpr size_t SIZE = 32768;
    auto buf = std::make_unique_for_overwrite<char[]>(SIZE); // only what is read is touched
    for (;;) {
        ssize_t n = getdents64(fd.fd, buf.get(), SIZE);
        if (n <= 0) return n;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const dirent64 *>(buf.get() + at);
            at += e->d_reclen;
            const char *name = e->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                each(to, name, e->d_type);
        }
    }
}

long HOSTFILE_DUP(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool HOSTFILE_WRITABLE(int dirfd) {
    return faccessat(dirfd, ".", W_OK, 0) == 0 || errno != EACCES;
}

long HOSTFILE_OPEN(const hostdir &dir, const std::string &name, uint8_t access) {
    if (access == 0) {
        int reading = O_RDONLY | O_NOCTTY | O_NONBLOCK;
        long fd = UNTOUCHED(reading, [&](int flags) {
            return openat(dir.fd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
        });
        if (fd >= 0 || errno != ELOOP) return fd;
        return UNTOUCHED(reading, [&](int flags) { return BENEATH(dir, name, flags, nullptr); });
    }
    int flags = (access == 1 ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    return openat(dir.fd, name.c_str(), flags);
}

long HOSTFILE_CREATE(const hostdir &dir, const std::string &name, bool exists, mode_t mode,
                     bool &replaced) {
    replaced = false;
    int flags =
        O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | (exists ? 0 : O_CREAT | O_EXCL);
    int fd = openat(dir.fd, name.c_str(), flags, mode);
    if (fd < 0 || !exists) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) return CLOSED(fd, -1);
    if (!S_ISREG(st.st_mode)) return fd; // no file DOS takes: the handle refuses it
    if (st.st_nlink <= 1) return ftruncate(fd, 0) == 0 ? fd : CLOSED(fd, -1);
    long fresh = REPLACE(dir, name, fd, st);
    replaced = fresh >= 0;
    return CLOSED(fd, fresh);
}

long HOSTFILE_REGULAR(int fd, struct stat &st) {
    if (fstat(fd, &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? 0 : FAILS(ENOENT);
}

long HOSTFILE_CLOSE(int fd) {
    return close(fd);
}

long HOSTFILE_SYNC(int fd) {
    return fsync(fd);
}

long HOSTFILE_SYNCDIR(int dirfd) {
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? -1 : CLOSED(fd, fsync(fd));
}

long long HOSTFILE_SEEK(int fd, long long offset, int whence) {
    return lseek(fd, off_t(offset), whence);
}

long HOSTFILE_READ(int fd, uint8_t *dst, size_t count, long long end, hostknown known) {
    off_t pos = known.pos >= 0 ? off_t(known.pos) : lseek(fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    if (pos >= end && count > 0) {
        // Past the last position: a byte there is one the reader cannot reach, not the end.
        uint8_t byte;
        ssize_t r = pread(fd, &byte, 1, pos);
        return r > 0 ? FAILS(EFBIG) : r;
    }
    count = size_t(std::clamp(end - pos, 0LL, static_cast<long long>(count)));
    size_t got = 0;
    while (got < count) {
        ssize_t r = read(fd, dst + got, count - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got > 0 ? long(got) : -1;
        if (r == 0) break;
        got += size_t(r);
        // Short where the file ended as opened: its end then, as a read of it a moment later
        // would have found it. Elsewhere, a file system that gives less may have more.
        if (got < count && pos + off_t(got) == known.size) break;
    }
    return long(got);
}

long HOSTFILE_WRITE(int fd, const uint8_t *src, size_t count, size_t &put, long long end) {
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    // What fits below the last position; the rest is a file too large.
    long long room = std::max<long long>(end - pos, 0);
    size_t fits = put + size_t(std::min(room, static_cast<long long>(count - put)));
    while (put < fits) {
        ssize_t r = write(fd, src + put, fits - put);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        put += size_t(r);
    }
    return put < count ? FAILS(EFBIG) : long(put);
}

long HOSTFILE_CUT(int fd) {
    off_t pos = lseek(fd, 0, SEEK_CUR);
    return pos < 0 ? -1 : ftruncate(fd, pos);
}

long HOSTFILE_DELETE(const hostdir &dir, const std::string &name) {
    return unlinkat(dir.fd, name.c_str(), 0);
}

long HOSTFILE_RENAME(const hostdir &from, const std::string &src, const hostdir &to,
                     const std::string &dst) {
    int done = renameat2(from.fd, src.c_str(), to.fd, dst.c_str(), RENAME_NOREPLACE);
    if (done == 0 || errno != EINVAL) return done;
    // A file system without the no-replace form.
    struct stat st {};
    if (fstatat(to.fd, dst.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FAILS(EEXIST);
    return renameat(from.fd, src.c_str(), to.fd, dst.c_str());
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

long HOSTFILE_PERMITS(const hostdir &dir, const std::string &name, uint8_t needs, uid_t &owner) {
    struct statvfs vfs {};
    if (fstatvfs(dir.fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return FAILS(EROFS);
    struct statx stx {};
    bool there = !name.empty() && statx(dir.fd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                        STATX_TYPE | STATX_UID | STATX_NLINK, &stx) == 0;
    // A file of other links is written as a new one made beside it: a name of the directory's.
    bool entry = (needs & PERMIT_ENTRY) || (there && stx.stx_nlink > 1);
    if (entry && faccessat(dir.fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return FAILS(errno == EACCES || errno == EPERM ? EDIRDENIED : errno);
    if (!there) return 0;
    owner = stx.stx_uid;
    if (S_ISLNK(stx.stx_mode)) return (needs & PERMIT_CONTENTS) ? FAILS(ELOOP) : 0;
    // A file a file system is mounted on is neither removed nor renamed, whatever it may be
    // written.
    if ((stx.stx_attributes & stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (needs & PERMIT_ENTRY))
        return FAILS(EBUSY);
    if (faccessat(dir.fd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return 0;
    // Immutable refuses every change; a read-only mount of the file alone, its writes; the
    // file's permissions only its writes: a name is the directory's.
    if (errno == EPERM) return -1;
    if (errno == EROFS) return FAILS(EBUSY);
    return (needs & PERMIT_CONTENTS) ? -1 : 0;
}

std::string HOSTFILE_USERNAME(uid_t uid) {
    const passwd *pw = getpwuid(uid);
    return pw ? std::string(pw->pw_name) : "user " + std::to_string(uid);
}

long HOSTFILE_SIZE(int fd, long long &size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    size = st.st_size;
    return 0;
}
