#include "platform/dos/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"

namespace {

// A host name that is a DOS name, and that DOS name.
struct dirname {
    std::string host, dos;
};

// The DOS names of a host directory, kept while the directory stays as it was: a big game
// directory is read once, not once for every file the program opens.
struct listing {
    std::string hostdir;        // "" for a free slot
    struct stat st {};          // of the directory, as the names stand
    long long step = 0;         // of the directory's time stamps, in ns
    long long trusted = 0;      // the names stand until this time, in ns, while the stamps stay
    std::vector<dirname> names; // in directory order; one the DOS side removed is left empty
    std::unordered_map<std::string, std::vector<size_t>> bydos;
};
constexpr int NLISTINGS = 4;
listing LISTINGS[NLISTINGS];
int NEXTLISTING = 0;
unsigned READS = 0;
std::vector<std::string> CHANGEDDIRS; // to be synced, in the order first changed
long long ROUNDING = 0;               // of the test switch; 0 when off

constexpr long long FOREVER = std::numeric_limits<long long>::max();
constexpr long long COARSEST = 2'000'000'000; // FAT's two seconds

long long NS(const timespec &t) {
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The kernel stamps files from its coarse clock: time is compared on that clock.
long long NOW() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return NS(t);
}

// A directory's stat; the test switch rounds its time stamps down.
int DIRSTAT(const std::string &hostdir, struct stat &st) {
    if (stat(hostdir.c_str(), &st) != 0) return -1;
    if (ROUNDING > 0)
        for (timespec *t : {&st.st_mtim, &st.st_ctim}) {
            long long ns = NS(*t) / ROUNDING * ROUNDING;
            *t = timespec{ns / 1'000'000'000, ns % 1'000'000'000};
        }
    return 0;
}

long long LASTCHANGE(const struct stat &st) {
    return std::max(NS(st.st_mtim), NS(st.st_ctim));
}

// File systems that stamp with the kernel's clock as it stands.
bool FINESTAMPS(__fsword_t type) {
    static const __fsword_t fine[] = {TMPFS_MAGIC,          RAMFS_MAGIC,     EXT4_SUPER_MAGIC,
                                      BTRFS_SUPER_MAGIC,    XFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,
                                      OVERLAYFS_SUPER_MAGIC};
    return std::find(std::begin(fine), std::end(fine), type) != std::end(fine);
}

// How far apart two changes of a directory must lie to leave it different time stamps. Whole
// seconds (ext4 of small inodes, which its type does not tell) and unknown file systems are
// taken at the coarsest step there is.
long long STEP(int dirfd, const struct stat &st) {
    if (ROUNDING > 0) return ROUNDING;
    struct statfs fs {};
    if ((st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0) || fstatfs(dirfd, &fs) != 0 ||
        !FINESTAMPS(fs.f_type))
        return COARSEST;
    static const long long tick = [] {
        timespec res{};
        clock_getres(CLOCK_REALTIME_COARSE, &res);
        return NS(res);
    }();
    return tick;
}

bool SAMEDIR(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads the names of `hostdir`, of stat `st`, at time `now` into `out`; -1, with errno, when it
// cannot be read. A reading a step past the last change is kept while the stamps stay: a later
// change moves them. One nearer to it is taken again at every look-up until then, since a
// second change within the step would leave the stamps as they are.
long READ(const std::string &hostdir, const struct stat &st, long long now, listing &out) {
    DIR *d = opendir(hostdir.c_str());
    if (!d) return -1;
    listing l;
    l.hostdir = hostdir;
    l.st = st;
    errno = 0;
    while (dirent *e = readdir(d)) {
        std::string dos = DOSNAME_OF(e->d_name);
        if (!dos.empty()) l.names.push_back(dirname{e->d_name, dos});
    }
    int err = errno;
    l.step = STEP(dirfd(d), st);
    closedir(d);
    errno = err;
    if (err) return -1;
    for (size_t i = 0; i < l.names.size(); i++) l.bydos[l.names[i].dos].push_back(i);
    l.trusted = now >= LASTCHANGE(st) + l.step ? FOREVER : 0;
    out = std::move(l);
    READS++;
    return 0;
}

// The names of a host directory that are DOS names; nullptr, with errno, when it cannot be read.
// Checking a kept listing and reading it afresh are one host operation, so that a sequence of
// DOS calls makes the same host operations whatever the timing.
const listing *READNAMES(const std::string &hostdir) {
    listing *l = std::find_if(std::begin(LISTINGS), std::end(LISTINGS),
                              [&](const listing &k) { return k.hostdir == hostdir; });
    if (l == std::end(LISTINGS)) {
        l = &LISTINGS[NEXTLISTING];
        NEXTLISTING = (NEXTLISTING + 1) % NLISTINGS;
        *l = listing{};
    }
    long ok = HOST_CALL(false, hostdir, [&]() -> long {
        long long now = NOW();
        struct stat st {};
        if (DIRSTAT(hostdir, st) != 0) return -1;
        if (l->hostdir == hostdir && SAMEDIR(l->st, st) && now < l->trusted) return 0;
        return READ(hostdir, st, now, *l);
    });
    if (ok != 0) {
        *l = listing{};
        return nullptr;
    }
    return l;
}

// The listing of `hostdir` after the DOS side changed it, with the directory's stat after the
// change, or nullptr when there is none to keep; any other listing of that directory is
// dropped. It stands until a step past the change: a change from outside within that step
// leaves the stamps as they are, and is seen at the first look-up after it.
listing *CHANGED(const std::string &hostdir) {
    struct stat st {};
    bool known = DIRSTAT(hostdir, st) == 0; // bookkeeping, no operation of DOS's
    listing *kept = nullptr;
    for (listing &l : LISTINGS) {
        bool same = l.hostdir == hostdir;
        bool alias =
            known && !l.hostdir.empty() && l.st.st_dev == st.st_dev && l.st.st_ino == st.st_ino;
        if (same && alias) {
            l.st = st;
            l.trusted = LASTCHANGE(st) + l.step;
            kept = &l;
        } else if (same || alias) {
            l = listing{};
        }
    }
    return kept;
}

// Why the host entry `path` in `hostdir` is there for the host but not for DOS.
dosunseen UNSEEN(const std::string &hostdir, const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return UNSEEN_NONE;
    if (S_ISLNK(st.st_mode)) {
        if (stat(path.c_str(), &st) != 0) return UNSEEN_NONE;
        if (!WITHIN_DRIVE(DRIVE_OF(hostdir), path)) return UNSEEN_LINKOUT;
    }
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? UNSEEN_NONE : UNSEEN_SPECIAL;
}

// A host entry is visible when it is (or links, within its drive, to) a regular file or a
// directory: a link out of the drive is not there, as for a share that keeps to its tree.
bool VISIBLE(const std::string &hostdir, const dirname &name, hostentry &out) {
    std::string path = HOST_JOIN(hostdir, name.host);
    struct stat st {};
    long seen = HOST_CALL(false, path, [&]() -> long {
        if (lstat(path.c_str(), &st) != 0) return -1;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (stat(path.c_str(), &st) != 0) return -1; // leads nowhere, or round in a loop
        if (WITHIN_DRIVE(DRIVE_OF(hostdir), path)) return 0;
        errno = ENOENT;
        return -1;
    });
    if (seen != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    out.host = name.host;
    out.dos = name.dos;
    out.st = st;
    out.attrib = HOST_ATTRIB(path, st);
    return true;
}

} // namespace

std::string HOST_JOIN(const std::string &dir, const std::string &name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

long DIRECTORY_CHANGE(long result, const std::string &hostdir) {
    if (result >= 0 &&
        std::find(CHANGEDDIRS.begin(), CHANGEDDIRS.end(), hostdir) == CHANGEDDIRS.end())
        CHANGEDDIRS.push_back(hostdir);
    if (result >= 0 || (errno != EACCES && errno != EPERM)) return result;
    int err = errno;
    errno = access(hostdir.c_str(), W_OK) != 0 && errno == EACCES ? EDIRDENIED : err;
    return result;
}

bool HOST_LOOKUP(const std::string &hostdir, const std::string &name, hostentry &out) {
    const listing *l = READNAMES(hostdir);
    if (!l) return false;
    auto found = l->bydos.find(name);
    if (found != l->bydos.end()) {
        for (size_t i : found->second) {
            if (VISIBLE(hostdir, l->names[i], out)) return true;
            if (errno == EFAIL24) return false;
        }
    }
    errno = ENOENT;
    return false;
}

bool HOST_MATCHES(const std::string &hostdir, const std::string &pattern, bool subdirectory,
                  std::vector<hostentry> &out) {
    out.clear();
    const listing *l = READNAMES(hostdir);
    if (!l) return false;
    for (const char *dots : {".", ".."})
        if (subdirectory && DOS_MATCH(pattern, dots))
            out.push_back(hostentry{dots, dots, l->st, FA_DIREC});
    std::unordered_set<std::string> seen; // of two names that differ in case, DOS sees the first
    for (const dirname &n : l->names) {
        if (n.dos.empty() || !DOS_MATCH(pattern, n.dos) || seen.contains(n.dos)) continue;
        hostentry e;
        if (VISIBLE(hostdir, n, e)) {
            seen.insert(n.dos);
            out.push_back(e);
        } else if (errno == EFAIL24) {
            return false; // the handler failed the call: no answer with an entry left out
        }
    }
    return true;
}

dosunseen HOST_UNSEEN(const std::string &hostdir, const std::string &name) {
    const listing *l = READNAMES(hostdir);
    if (!l) return UNSEEN_NONE;
    auto found = l->bydos.find(name);
    if (found == l->bydos.end()) return UNSEEN_NONE;
    for (size_t i : found->second)
        if (dosunseen why = UNSEEN(hostdir, HOST_JOIN(hostdir, l->names[i].host));
            why != UNSEEN_NONE)
            return why;
    return UNSEEN_NONE;
}

int DIRECTORIES_SYNC(std::string &dir) {
    int err = 0;
    for (const std::string &d : CHANGEDDIRS) {
        SYNC_NOTE(d);
        if (HOSTFILE_SYNCDIR(d) != 0 && err == 0) {
            err = errno;
            dir = d;
        }
    }
    CHANGEDDIRS.clear();
    return err;
}

void LISTING_ADDED(const std::string &hostdir, const std::string &hostname) {
    listing *l = CHANGED(hostdir);
    std::string dos = DOSNAME_OF(hostname);
    if (!l || dos.empty()) return;
    l->bydos[dos].push_back(l->names.size());
    l->names.push_back(dirname{hostname, dos}); // where readdir shows a new entry
}

void LISTING_REMOVED(const std::string &hostdir, const std::string &hostname) {
    listing *l = CHANGED(hostdir);
    if (!l) return;
    auto found = l->bydos.find(DOSNAME_OF(hostname));
    if (found != l->bydos.end()) {
        std::vector<size_t> &at = found->second;
        auto i = std::find_if(at.begin(), at.end(),
                              [&](size_t k) { return l->names[k].host == hostname; });
        if (i != at.end()) {
            l->names[*i] = dirname{}; // left in place, so that the later names keep theirs
            at.erase(i);
            if (at.empty()) l->bydos.erase(found);
            return;
        }
    }
    *l = listing{}; // it did not hold the name: it was not as the directory stood
}

void DIRSTAMPS_ROUNDED(std::chrono::nanoseconds step) {
    ROUNDING = step.count();
}

unsigned DIRECTORY_READS() {
    return READS;
}

uint8_t HOST_ATTRIB(const std::string &hostpath, const struct stat &st) {
    uint8_t attrib = 0;
    if (S_ISDIR(st.st_mode)) {
        attrib |= FA_DIREC;
    } else {
        attrib |= FA_ARCH;
        if (!(st.st_mode & S_IWUSR)) attrib |= FA_RDONLY;
    }
    char buf[32];
    ssize_t n = getxattr(hostpath.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        char *end = nullptr;
        unsigned long bits = std::strtoul(buf, &end, 16); // takes "0x22" and "22" alike
        if (end != buf) attrib |= uint8_t(bits & (FA_HIDDEN | FA_SYSTEM));
    }
    return attrib;
}

void LISTINGS_RESET() {
    for (listing &l : LISTINGS) l = listing{};
    READS = 0;
    CHANGEDDIRS.clear();
}
