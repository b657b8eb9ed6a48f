// DOS's handle file services: the handle table, access, read-only and sharing rules, and the
// host calls they make in hostfile.cpp.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>

#include "platform/dos/critical.h"
#include "platform/dos/devices.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"

namespace {

constexpr int NHANDLES = 20;
constexpr int NSTANDARD = 5; // input, output, error, auxiliary, printer

struct dosfile {
    int fd = -1; // of a file; -1 for a device
    bool open = false;
    uint8_t access = 0;   // 0 read, 1 write, 2 both
    bool written = false; // made, emptied or changed through the handle: synced at its close
    dosdevice device = DEV_NONE;
    dev_t dev = 0; // the host file a file handle holds
    ino_t ino = 0;
    std::string path; // where the host opened it, or the device's name, for an error's report
    // A position the host's file cannot hold: a device's, moved by its seeks, reads and writes,
    // or one before a file's start, as DOS keeps them, 32 bits wide; the host holds a file's
    // other positions.
    bool own = false;
    bool fresh = false; // not read, written or sought since opened: the host's position is 0
    uint32_t pos = 0;
    int drive = 0;       // of the file, for a critical error's report
    mode_t mode = 0666;  // its permission bits as opened, set-id ones left out: a copy's at most
    long long size = -1; // of the file as opened
};
dosfile FILES[NHANDLES];
dosshort SHORTBY = SHORT_DISKFULL; // what stopped the last write that wrote fewer bytes

// The DOS names of the files open for writing, by handle, for a signal handler to read: a name
// is whole before its slot is marked in use.
struct writingslot {
    char name[13];
    volatile sig_atomic_t used;
};
writingslot WRITING[NHANDLES];

void NOTE_WRITING(int handle, const std::string &path) {
    writingslot &w = WRITING[handle];
    w.used = 0;
    std::snprintf(w.name, sizeof w.name, "%s",
                  DOSNAME_OF(path.substr(path.rfind('/') + 1)).c_str());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    w.used = 1;
}

dosret OK(uint16_t ax) {
    return dosret{false, ax, 0};
}
dosret FAIL(uint16_t code) {
    return dosret{true, code, 0};
}

dosfile *HANDLE(uint16_t handle) {
    return handle < NHANDLES && FILES[handle].open ? &FILES[handle] : nullptr;
}

// The path's directory and name, taken as `last` says, and the device the name stands for.
uint16_t NAMED(farptr name, lastname last, dospath &dp, dosdevice &device) {
    if (uint16_t err = DOS_RESOLVE(FARSTR(name).c_str(), last, dp)) return err;
    if (dp.name.empty()) return DOSERR_NOFILE;
    device = DOS_DEVICE(dp.name);
    return 0;
}

// The entry DOS sees under a path's name, looked up: a directory the host cannot read says so,
// and one not there gives "file not found"; none for a device.
uint16_t LOOKEDUP(const dospath &dp, hostentry &e, dosdevice device) {
    return device != DEV_NONE || HOST_LOOKUP(dp.host, dp.name, e) ? 0 : DOS_ERROR_OF(errno);
}

// What the path's name, taken as `last` says, stands for: a device, or else the entry DOS sees
// under it.
uint16_t FIND(farptr name, lastname last, dospath &dp, hostentry &e, dosdevice &device) {
    uint16_t err = NAMED(name, last, dp, device);
    return err ? err : LOOKEDUP(dp, e, device);
}

// A file the DOS side may open: a device, or a regular file DOS sees.
uint16_t LOCATE(farptr name, lastname last, dospath &dp, hostentry &e, dosdevice &device) {
    uint16_t err = FIND(name, last, dp, e, device);
    return !err && device == DEV_NONE && S_ISDIR(e.st.st_mode) ? uint16_t(DOSERR_ACCESS) : err;
}

// LOCATE of a file to read: one its directory shows as a regular file is taken by its host name
// alone, since what it is, its open tells (TAKE); any other is looked up first.
uint16_t LOCATE_READ(farptr name, dospath &dp, hostentry &e, dosdevice &device) {
    if (uint16_t err = NAMED(name, LAST_FILE, dp, device)) return err;
    if (device != DEV_NONE || HOST_PLAINFILE(dp.host, dp.name, e.host)) return 0;
    if (errno != EAGAIN) return DOS_ERROR_OF(errno);
    uint16_t err = LOOKEDUP(dp, e, device);
    return !err && S_ISDIR(e.st.st_mode) ? uint16_t(DOSERR_ACCESS) : err;
}

int FREEHANDLE() {
    int handle = 0;
    while (handle < NHANDLES && FILES[handle].open) handle++;
    return handle < NHANDLES ? handle : -1;
}

// Whether a handle holds the host file open; with `writing`, one that may write it.
bool HELD(const struct stat &st, bool writing) {
    for (const dosfile &f : FILES)
        if (f.open && !f.device && f.dev == st.st_dev && f.ino == st.st_ino &&
            (!writing || f.access != 0))
            return true;
    return false;
}

// Puts a freshly opened host file of `drive` under a handle; only a regular file is one, and
// one opened to be written is refused when it is read-only, as decided from the file opened.
dosret TAKE(int handle, long fd, uint8_t access, bool written, const std::string &path, int drive) {
    struct stat st {};
    uint16_t err = 0;
    if (HOSTFILE_REGULAR(int(fd), st) != 0)
        err = errno == ENOENT ? uint16_t(DOSERR_NOFILE) : DOS_ERROR_OF(errno);
    else if (!written && access != 0 && !(st.st_mode & S_IWUSR))
        err = DOSERR_ACCESS;
    if (err) {
        HOSTFILE_CLOSE(int(fd));
        return FAIL(err);
    }
    FILES[handle] = dosfile{int(fd), true, access, written, DEV_NONE, st.st_dev, st.st_ino, path};
    FILES[handle].drive = drive;
    FILES[handle].mode = st.st_mode & 0777;
    FILES[handle].fresh = true;
    FILES[handle].size = st.st_size;
    if (access != 0) NOTE_WRITING(handle, path);
    return OK(uint16_t(handle));
}

// Disk space or a file size the host cannot give: DOS writes what fits.
bool FULL(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// The DOS error of a written file whose data did not reach the disk, for the host's error `err`.
uint16_t WRITE_FAILURE(int err) {
    return FULL(err) ? DOSERR_DISKFULL : DOSERR_WRITEFAULT;
}

// Puts a device under a free handle: opening a device never fails while one is free.
dosret TAKE_DEVICE(dosdevice device, uint8_t access, const std::string &name) {
    int handle = FREEHANDLE();
    if (handle < 0) return FAIL(DOSERR_NOHANDLES);
    FILES[handle] = dosfile{-1, true, access, false, device, 0, 0, DOS_BASE(name), true};
    return OK(uint16_t(handle));
}

// Why the directory `name` in `parent` may not be renamed: it is its drive's current directory
// (10h), or holds it (access denied); 0 when neither.
uint16_t CWD_REFUSAL(const dospath &parent, const std::string &name) {
    std::string dir = parent.dir.empty() ? name : parent.dir + "\\" + name;
    const std::string &cwd = DRIVE_CWD(parent.drive);
    if (cwd == dir) return DOSERR_CURRENTDIR;
    return cwd.starts_with(dir + "\\") ? DOSERR_ACCESS : 0;
}

constexpr int64_t POSITIONS = int64_t(1) << 32; // a DOS file position is 32 bits wide
// The last of them: no byte of a file lies there, or its next position would be 0 again. A read
// stops before it, failing where the host's file goes on, so that no copy of a larger file ends
// short as a whole one; a write writes what fits below it, as at the largest size a file has.
constexpr int64_t LAST_POSITION = POSITIONS - 1;

// Moves a file's host position to `to`, from 0 up.
dosret SEEK_TO(dosfile *f, int64_t to) {
    long long pos = HOSTFILE_SEEK(f->fd, to, SEEK_SET);
    if (pos < 0) return FAIL(DOS_ERROR_OF(errno));
    f->own = false;
    return dosret{false, uint16_t(pos & 0xFFFF), uint16_t(uint64_t(pos) >> 16)};
}

} // namespace

dosunseen DOS_UNSEEN(farptr name) {
    DOS_FUNCTION(0); // no DOS function's: its look at the host is none of the last one's
    dospath dp;
    if (DOS_RESOLVE(FARSTR(name).c_str(), LAST_NAME, dp) != 0 || dp.name.empty())
        return UNSEEN_NONE;
    return HOST_UNSEEN(dp.host, dp.name);
}

void DOSFILE_RESET() {
    for (int h = 0; h < NHANDLES; h++) {
        if (FILES[h].open && !FILES[h].device) HOSTFILE_CLOSE(FILES[h].fd);
        FILES[h] = dosfile{};
        WRITING[h].used = 0;
    }
    SHORTBY = SHORT_DISKFULL;
    const char *const standard[NSTANDARD] = {"CON", "CON", "CON", "AUX", "PRN"};
    for (int h = 0; h < NSTANDARD; h++)
        FILES[h] = dosfile{-1, true, 2, false, DOS_DEVICE(standard[h]), 0, 0, standard[h], true};
}

dosret DOS_OPEN(farptr name, uint8_t mode) {
    DOS_FUNCTION(0x3D);
    uint8_t access = mode & 7;
    // Sharing modes run from 00h to 40h; bit 7 is the inheritance flag, which no child here uses.
    if (access > 2 || (mode & 0x70) > 0x40) return FAIL(DOSERR_BADACCESS);
    dospath dp;
    hostentry e;
    dosdevice device = DEV_NONE;
    bool writing = access != 0;
    uint16_t located =
        writing ? LOCATE(name, LAST_FILE, dp, e, device) : LOCATE_READ(name, dp, e, device);
    if (located) return FAIL(located);
    if (device != DEV_NONE) return TAKE_DEVICE(device, access, dp.name);
    if (writing && (e.attrib & FA_RDONLY)) return FAIL(DOSERR_ACCESS);
    int handle = FREEHANDLE();
    if (handle < 0) return FAIL(DOSERR_NOHANDLES);

    std::string path = HOST_JOIN(dp.host.shown, e.host);
    long fd = HOST_CALL(writing, dp.drive, path,
                        [&]() -> long { return HOSTFILE_OPEN(dp.host, e.host, access); });
    if (fd < 0 && errno == EXDEV) errno = ENOENT; // a link out, by now: not there
    if (fd < 0)
        return FAIL(errno == ELOOP && writing ? uint16_t(DOSERR_ACCESS) : DOS_ERROR_OF(errno));
    return TAKE(handle, fd, access, false, path, dp.drive);
}

namespace {

// Create (3Ch), a new file with the permission bits `mode` less the umask.
dosret CREATE(farptr name, uint16_t attrib, mode_t mode) {
    if (attrib & (FA_LABEL | FA_DIREC)) return FAIL(DOSERR_ACCESS);
    dospath dp;
    if (uint16_t err = DOS_RESOLVE(FARSTR(name).c_str(), LAST_FILE, dp)) return FAIL(err);
    if (dp.name.empty()) return FAIL(DOSERR_NOPATH); // a directory's path, no file's
    if (dosdevice device = DOS_DEVICE(dp.name)) return TAKE_DEVICE(device, 2, dp.name);
    hostentry e;
    bool exists = HOST_LOOKUP(dp.host, dp.name, e);
    if (!exists && errno != ENOENT) return FAIL(DOS_ERROR_OF(errno));
    if (exists && (S_ISDIR(e.st.st_mode) || (e.attrib & FA_RDONLY))) return FAIL(DOSERR_ACCESS);
    // Emptying the file a handle reads would lose it, as when a copy's two names meet in one file.
    // A file of other links keeps its contents, and only a handle that writes it would miss the
    // new file.
    if (exists && HELD(e.st, e.st.st_nlink > 1)) return FAIL(DOSERR_SHARING);
    int handle = FREEHANDLE();
    if (handle < 0) return FAIL(DOSERR_NOHANDLES);

    // A new file takes the DOS name.
    std::string host = exists ? e.host : dp.name;
    std::string path = HOST_JOIN(dp.host.shown, host);
    bool replaced = false;
    if (attrib & FA_RDONLY) mode &= 0444;
    long fd = HOST_CALL(true, dp.drive, path, [&]() -> long {
        return DIRECTORY_CHANGE(HOSTFILE_CREATE(dp.host, host, exists, mode, replaced), dp.host);
    });
    if (fd < 0) {
        bool refused = errno == ELOOP || errno == EEXIST;
        return FAIL(refused ? uint16_t(DOSERR_ACCESS) : DOS_ERROR_OF(errno));
    }
    if (replaced) LISTING_REMOVED(dp.host, host); // the name now stands for a new entry
    if (!exists || replaced) LISTING_ADDED(dp.host, host, DT_REG);
    if (!exists) HOSTFILE_SETATTRIB(int(fd), uint8_t(attrib & (FA_HIDDEN | FA_SYSTEM)));
    return TAKE(handle, fd, 2, true, path, dp.drive);
}

} // namespace

dosret DOS_CREATE(farptr name, uint16_t attrib) {
    DOS_FUNCTION(0x3C);
    return CREATE(name, attrib, 0666);
}

dosret DOS_CREATE_COPY(farptr name, uint16_t attrib, uint16_t source) {
    DOS_FUNCTION(0x3C);
    const dosfile *f = HANDLE(source);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    return CREATE(name, attrib, f->mode); // a device's bytes are no one's: 0666
}

dosret DOS_CLOSE(uint16_t handle) {
    DOS_FUNCTION(0x3E);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    WRITING[handle].used = 0;
    dosfile file = *f;
    *f = dosfile{};
    if (file.device) return OK(0);
    // DOS's close writes the file's buffers: what was written goes to the disk. A sync or close
    // that failed may have lost the data, and the kernel may answer the next sync fine: a retry
    // goes on, but the close fails as a failed write all the same.
    int failed = 0, err = 0;
    auto sync = [&]() -> long {
        SYNC_NOTE(file.path);
        return HOSTFILE_SYNC(file.fd);
    };
    if (file.written && HOST_CALL(true, file.drive, file.path, sync, &failed) < 0) err = errno;
    // The descriptor is gone after the first close, whatever it answered: a retry has
    // nothing more to do.
    bool closed = false;
    auto close = [&]() -> long {
        if (closed) return 0;
        closed = true;
        return HOSTFILE_CLOSE(file.fd);
    };
    long r =
        HOST_CALL(file.written, file.drive, file.path, close, file.written ? &failed : nullptr);
    if (r < 0 && err == 0) err = errno;
    if (!closed) HOSTFILE_CLOSE(file.fd); // the handle is gone whatever the host answered
    if (failed == 0) return r < 0 ? FAIL(DOS_ERROR_OF(err)) : OK(0);
    return FAIL(err == EFAIL24 ? uint16_t(DOSERR_FAIL24) : WRITE_FAILURE(failed));
}

dosshort DOS_SHORTWRITE() {
    return SHORTBY;
}

const char *DOS_WRITING(int nth) {
    for (const writingslot &w : WRITING)
        if (w.used && nth-- == 0) return w.name;
    return nullptr;
}

dosret DOS_READ(uint16_t handle, farptr buffer, uint16_t count) {
    return DOS_READHOST(handle, FARADDR(buffer), count);
}

dosret DOS_READHOST(uint16_t handle, uint8_t *dst, uint16_t count) {
    DOS_FUNCTION(0x3F);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (f->access == 1) return FAIL(DOSERR_ACCESS);
    int fd = f->fd;
    hostknown known{f->fresh ? 0 : -1, f->size};
    long n = f->device ? DEVICE_READ(f->device, f->path, dst, count)
             : f->own  ? 0 // before the start, where nothing is
                       : HOST_CALL(false, f->drive, f->path, [&]() -> long {
                            return HOSTFILE_READ(fd, dst, count, LAST_POSITION, known);
                        });
    f->fresh = false;
    if (n < 0) return FAIL(DOS_ERROR_OF(errno));
    if (f->device) f->pos += uint32_t(n); // as on a file, and round at 4 GB
    TRANSFER_NOTE(0x3F, count, uint16_t(n));
    return OK(uint16_t(n));
}

dosret DOS_WRITE(uint16_t handle, farptr buffer, uint16_t count) {
    DOS_FUNCTION(0x40);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (f->access == 0) return FAIL(DOSERR_ACCESS);
    int fd = f->fd;
    f->fresh = false;
    long n;
    if (f->device) {
        n = DEVICE_WRITE(f->device, f->path, FARADDR(buffer), count);
    } else if (f->own) {
        // Before the start: the host would write 4 GB on, or at the start; neither is asked.
        return FAIL(DOSERR_ACCESS);
    } else if (count == 0) {
        n = HOST_CALL(true, f->drive, f->path, [&]() -> long { return HOSTFILE_CUT(fd); });
    } else {
        // What was written stays written when a retry goes on after a disk error.
        const uint8_t *src = FARADDR(buffer);
        size_t put = 0;
        n = HOST_CALL(true, f->drive, f->path,
                      [&]() -> long { return HOSTFILE_WRITE(fd, src, count, put, LAST_POSITION); });
        if (n < 0 && FULL(errno)) {
            SHORTBY = errno == EFBIG ? SHORT_FILESIZE : SHORT_DISKFULL;
            n = long(put);
        }
    }
    if (n < 0) return FAIL(DOS_ERROR_OF(errno));
    if (f->device) f->pos += uint32_t(n);
    f->written = f->written || !f->device;
    TRANSFER_NOTE(0x40, count, uint16_t(n));
    return OK(uint16_t(n));
}

dosret DOS_SEEK(uint16_t handle, uint8_t method, uint32_t offset) {
    DOS_FUNCTION(0x42);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (method > 2) return FAIL(DOSERR_BADFUNCTION);
    f->fresh = false;
    // From the start the offset counts up; from the current place or the end it may go back.
    int64_t base = 0;
    if (method == 1 && f->own) {
        base = f->device ? int64_t(f->pos) : int64_t(f->pos) - POSITIONS; // a file's lies before 0
    } else if (method != 0 && !f->device) {
        base = HOSTFILE_SEEK(f->fd, 0, method == 1 ? SEEK_CUR : SEEK_END);
        if (base < 0) return FAIL(DOS_ERROR_OF(errno));
        // The end of a file larger than DOS can hold is no position DOS could give.
        if (base > LAST_POSITION) return FAIL(DOSERR_ACCESS);
    }
    int64_t to = base + (method == 0 ? int64_t(offset) : int64_t(int32_t(offset)));
    // DOS's arithmetic is 32 bits wide: past 4 GB is near 0 again.
    if (to <= -POSITIONS) to += POSITIONS;
    if (to >= POSITIONS) to -= POSITIONS;
    if (f->device || to < 0) {
        // A position before the start is kept as DOS gives it: one near 4 GB.
        f->own = true;
        f->pos = uint32_t(to);
        return dosret{false, uint16_t(f->pos & 0xFFFF), uint16_t(f->pos >> 16)};
    }
    return SEEK_TO(f, to);
}

dosret DOS_DELETE(farptr name) {
    DOS_FUNCTION(0x41);
    dospath dp;
    hostentry e;
    dosdevice device = DEV_NONE;
    if (uint16_t err = LOCATE(name, LAST_NAME, dp, e, device)) return FAIL(err);
    if (device != DEV_NONE || (e.attrib & FA_RDONLY)) return FAIL(DOSERR_ACCESS);
    long r = HOST_CALL(true, dp.drive, HOST_JOIN(dp.host.shown, e.host), [&]() -> long {
        return DIRECTORY_CHANGE(HOSTFILE_DELETE(dp.host, e.host), dp.host);
    });
    if (r < 0) return FAIL(DOS_ERROR_OF(errno));
    LISTING_REMOVED(dp.host, e.host);
    return OK(0);
}

dosret DOS_RENAME(farptr oldname, farptr newname) {
    DOS_FUNCTION(0x56);
    dospath from, to;
    hostentry e;
    dosdevice device = DEV_NONE;
    // Read-only keeps a file's contents and the file itself, not its name.
    if (uint16_t err = FIND(oldname, LAST_NAME, from, e, device)) return FAIL(err);
    if (device != DEV_NONE) return FAIL(DOSERR_ACCESS);
    if (uint16_t err = DOS_RESOLVE(FARSTR(newname).c_str(), LAST_NAME, to)) return FAIL(err);
    if (to.name.empty()) return FAIL(DOSERR_NOPATH);
    if (DOS_DEVICE(to.name) != DEV_NONE) return FAIL(DOSERR_ACCESS);
    if (to.drive != from.drive) return FAIL(DOSERR_NOTSAMEDEVICE);
    if (S_ISDIR(e.st.st_mode)) {
        if (uint16_t err = CWD_REFUSAL(from, e.dos)) return FAIL(err);
        if (!HOSTFILE_SAME(to.host.st, from.host.st)) return FAIL(DOSERR_ACCESS);
    }
    hostentry there;
    if (HOST_LOOKUP(to.host, to.name, there)) return FAIL(DOSERR_ACCESS);
    if (errno != ENOENT) return FAIL(DOS_ERROR_OF(errno));

    // The new name is made in DOS's form, and never replaces a host entry that DOS does not see.
    long r = HOST_CALL(true, from.drive, HOST_JOIN(from.host.shown, e.host), [&]() -> long {
        return DIRECTORY_CHANGE(
            DIRECTORY_CHANGE(HOSTFILE_RENAME(from.host, e.host, to.host, to.name), from.host),
            to.host);
    });
    if (r < 0) return FAIL(errno == EEXIST ? uint16_t(DOSERR_ACCESS) : DOS_ERROR_OF(errno));
    LISTING_REMOVED(from.host, e.host);
    LISTING_ADDED(to.host, to.name, e.type);
    return OK(0);
}

dosret DOS_GETFTIME(uint16_t handle) {
    DOS_FUNCTION(0x57);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    time_t t = time(nullptr); // a device's time is now
    if (!f->device) {
        int fd = f->fd;
        if (HOST_CALL(false, f->drive, f->path, [&]() -> long { return HOSTFILE_MTIME(fd, t); }) <
            0)
            return FAIL(DOS_ERROR_OF(errno));
    }
    dosstamp stamp = DOS_STAMP(t);
    return dosret{false, 0, stamp.date, stamp.time};
}

dosret DOS_SETFTIME(uint16_t handle, uint16_t time, uint16_t date) {
    DOS_FUNCTION(0x57);
    dosfile *f = HANDLE(handle);
    if (!f) return FAIL(DOSERR_BADHANDLE);
    if (f->device) return OK(0);
    time_t t = HOST_TIME(time, date);
    int fd = f->fd;
    long r =
        HOST_CALL(true, f->drive, f->path, [&]() -> long { return HOSTFILE_SET_MTIME(fd, t); });
    if (r < 0) return FAIL(DOS_ERROR_OF(errno));
    f->written = true;
    return OK(0);
}

bool DOS_OVERSIZE(uint16_t handle) {
    dosfile *f = HANDLE(handle);
    long long size = 0;
    return f && !f->device && HOSTFILE_SIZE(f->fd, size) == 0 && size >= POSITIONS;
}
