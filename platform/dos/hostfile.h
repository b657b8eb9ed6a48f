// The host's calls that DOS's services make, each relative to a directory the DOS side holds
// open, never to a path rebuilt from names: each gives a result >= 0, or -1 with errno, as
// HOST_CALL takes them. None waits on a FIFO or a device, none writes through a symbolic link,
// none leaves the tree of its drive, and none keeps a descriptor across a program's exec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos.h"

// A descriptor, closed with its holder.
struct hostfd {
    int fd = -1;
    hostfd() = default;
    explicit hostfd(long f) : fd(int(f)) {}
    hostfd(hostfd &&o) noexcept;
    hostfd &operator=(hostfd &&o) noexcept;
    ~hostfd();
    int release(); // the descriptor, no longer held
};

// The tree of a drive: its root, opened once and held, and the host paths that named it then,
// as given and with its links resolved, by which an absolute link may lead back into it.
struct hosttree {
    hostfd root;
    hostfd lock; // the root opened to be locked, once it is
    std::string path, real;
    struct stat st {}; // of the root
};

// The directories on the way down from a tree's root, below it, each held open: a link is
// followed from the last, `..` going back up the way, never above the root.
using hostway = std::vector<std::shared_ptr<const hostfd>>;

// A directory reached within a tree, held open: its names are looked up and made there.
struct hostdir {
    int drive = -1;
    const hosttree *tree = nullptr;
    hostway way; // down to the directory itself, as the host's directories lie; none for the root
    int fd = -1; // the last of the way's, or the root's
    std::string shown; // its host path, for messages only: no call is made on it
    struct stat st {}; // as it was reached
};

// Whether two stats are of one file.
bool HOSTFILE_SAME(const struct stat &a, const struct stat &b);
// The real path of the directory `fd` (of stat `st`) holds, not of whatever its name leads to by
// now; "" when it has none.
std::string HOSTFILE_REALPATH(int fd, const struct stat &st);

// The walk of links not yet known: the first tree opened after it asks the kernel.
void HOSTFILE_RESET();
// Opens the directory `path` as the root of a tree, following its links: the directory it names
// now is the one held, whatever is renamed around it later; given `held`, a descriptor of the
// directory, the tree is the one it holds, and `path` names it for messages. The first since
// HOSTFILE_RESET decides how links are walked until the next: by the kernel's openat2 where it
// opens the root itself, else one name at a time (a kernel without it, or a sandbox that refuses
// it).
long HOSTFILE_TREE(const std::string &path, hosttree &out, int held = -1);
// Locks the root of `t` as flock does, shared or exclusive; without `wait`, EWOULDBLOCK when
// another process holds it so. The lock stays until the tree is closed.
long HOSTFILE_LOCK(hosttree &t, bool exclusive, bool wait);
// Removes from `dir` the new files that replacements made (HOSTFILE_CREATE) and that no rename
// took over: a run ended in between (a kill, a power cut) left them. Only a regular file of the
// name the program makes and of no other link is one.
void HOSTFILE_CLEAR_MADE(const hostdir &dir);

// The entry `name` of `dir`, opened O_PATH through its links within the tree, its stat in `st`,
// its hidden and system bits, where the host keeps them, in `bits`, and the way down to the
// directory it lies in, as its links led, in `way`; EXDEV for a link out.
long HOSTFILE_ENTRY(const hostdir &dir, const std::string &name, struct stat &st, uint8_t &bits,
                    hostway &way);
// Why the entry `name` of `dir` is there for the host but not for DOS: a symbolic link that leads
// out of the tree, or, itself or where its links lead, neither a regular file nor a directory.
// UNSEEN_NONE for an entry DOS sees, or none, or a link that leads nowhere.
dosunseen HOSTFILE_UNSEEN(const hostdir &dir, const std::string &name);
// What the entry `name` of `dir` is now, looked at by its name in the held directory with no
// descriptor opened for it: its stat in `st` and, where `xattrs` says the file system keeps user
// attributes, its hidden and system bits in `bits`. A link is looked at through it within the
// tree, as HOSTFILE_ENTRY does; EXDEV for one that leads out.
long HOSTFILE_LOOK(const hostdir &dir, const std::string &name, bool xattrs, struct stat &st,
                   uint8_t &bits);
// Whether the file system of `dirfd` keeps user attributes at all.
bool HOSTFILE_XATTRS(int dirfd);
// Each host name in `dir`, in directory order, "." and ".." left out, given to `each` with `to`
// and its type as the directory shows it (DT_UNKNOWN where it shows none): a plain function, as
// it is called for every name of a big directory.
using hostnamefn = void (*)(void *to, const char *name, unsigned char type);
long HOSTFILE_NAMES(const hostdir &dir, hostnamefn each, void *to);
// Another descriptor of what `fd` holds.
long HOSTFILE_DUP(int fd);
// Whether the user may change the entries of `dir`.
bool HOSTFILE_WRITABLE(int dirfd);

// Opens a file of `dir` for DOS's access code 0 (read, through links within the tree), 1 (write)
// or 2 (both).
long HOSTFILE_OPEN(const hostdir &dir, const std::string &name, uint8_t access);
// Creates a file of `dir` for reading and writing, new (never over an entry that is there), its
// permission bits `mode` less the umask, or emptied. An existing file with other hard links is
// not emptied: the name is given a new file of its own, and `replaced` says so.
long HOSTFILE_CREATE(const hostdir &dir, const std::string &name, bool exists, mode_t mode,
                     bool &replaced);
// Whether an opened descriptor is a regular file, its stat in `st`. The O_NONBLOCK our opens
// give it stays: Linux does not let it cut a regular file's reads or writes short.
long HOSTFILE_REGULAR(int fd, struct stat &st);

long HOSTFILE_CLOSE(int fd);
// Puts what was written to a file, or the entries of a held directory, on the disk.
long HOSTFILE_SYNC(int fd);
long HOSTFILE_SYNCDIR(int dirfd);
// The new position, as lseek moves it.
long long HOSTFILE_SEEK(int fd, long long offset, int whence);

// What is known of an open regular file without asking the host: its position (0 when just
// opened) and its size as the open found it; -1 for what is not known.
struct hostknown {
    long long pos = -1, size = -1;
};
// Up to `count` bytes into `dst`, none at or past the position `end`. What was read before an
// error is given, and the error with none; at `end`, EFBIG when the file goes on. A read that
// comes short at the size `known` gives is at the end: it is not asked again.
long HOSTFILE_READ(int fd, uint8_t *dst, size_t count, long long end, hostknown known);
// Writes `count` bytes of `src` from `put` on, moving `put` on as they go, so that a retry goes
// on where a disk error stopped it, and a write stopped by a full disk keeps what fitted; none
// at or past the position `end`, where the file is too large (EFBIG).
long HOSTFILE_WRITE(int fd, const uint8_t *src, size_t count, size_t &put, long long end);
// Cuts the file at the current position, or extends it up to there.
long HOSTFILE_CUT(int fd);

long HOSTFILE_DELETE(const hostdir &dir, const std::string &name);
// A rename that never replaces the new name.
long HOSTFILE_RENAME(const hostdir &from, const std::string &src, const hostdir &to,
                     const std::string &dst);

long HOSTFILE_MTIME(int fd, time_t &t);
long HOSTFILE_SET_MTIME(int fd, time_t t);
// The hidden and system bits of a new file, kept where the host keeps them.
void HOSTFILE_SETATTRIB(int fd, uint8_t bits);
// What the host answers a change to the entry `name` of `dir` (PERMIT_CONTENTS, PERMIT_ENTRY),
// asked before it is made as the user running (the effective ids): 0, or -1 with errno: EROFS for
// a read-only file system, EDIRDENIED for a directory the user may not change; for the file
// itself EPERM when it is immutable, EBUSY for a mount of its own, ELOOP for a symbolic link
// whose file would be written, EACCES (or the like) when the user may not write it. `owner`
// takes the file's owner.
long HOSTFILE_PERMITS(const hostdir &dir, const std::string &name, uint8_t needs, uid_t &owner);
// The name of the user `uid`, or "user N" where it has none.
std::string HOSTFILE_USERNAME(uid_t uid);
// The size of the file `fd` holds.
long HOSTFILE_SIZE(int fd, long long &size);

// Test switch: paths walked one name at a time, as on a kernel without openat2, while on; the
// kernel's property, it stays as set across boots.
void WALK_BY_NAMES(bool on);
// Test switch: DOS attributes read through the directory's name under /proc, as on a kernel
// without getxattrat, while on.
void XATTRS_BY_NAME(bool on);
