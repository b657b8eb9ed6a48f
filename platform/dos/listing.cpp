#include "platform/dos/listing.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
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
    bool used = false;
    struct stat st {};          // of the directory, as the names stand; the key of the listing
    long long step = 0;         // of the directory's time stamps, in ns
    long long trusted = 0;      // the names stand until this time, in ns, while the stamps stay
    std::vector<dirname> names; // in directory order; one the DOS side removed is left empty
    std::unordered_map<std::string, std::vector<size_t>> bydos;
};
constexpr int NLISTINGS = 4;
listing LISTINGS[NLISTINGS];
int NEXTLISTING = 0;
unsigned READS = 0;
// A directory to be synced, held, and named for the report.
struct changed {
    struct stat st {};
    hostfd fd;
    std::string shown;
};
std::vector<changed> CHANGEDDIRS; // in the order first changed
long long ROUNDING = 0;           // of the test switch; 0 when off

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
int DIRSTAT(const hostdir &dir, struct stat &st) {
    if (fstat(dir.fd, &st) != 0) return -1;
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
    return HOSTFILE_SAME(a, b) && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads the names of `dir`, of stat `st`, at time `now` into `out`; -1, with errno, when it
// cannot be read. A reading a step past the last change is kept while the stamps stay: a later
// change moves them. One nearer to it is taken again at every look-up until then, since a
// second change within the step would leave the stamps as they are.
long READ(const hostdir &dir, const struct stat &st, long long now, listing &out) {
    std::vector<std::string> hostnames;
    if (HOSTFILE_NAMES(dir, hostnames) != 0) return -1;
    listing l;
    l.used = true;
    l.st = st;
    for (const std::string &h : hostnames) {
        std::string dos = DOSNAME_OF(h);
        if (!dos.empty()) l.names.push_back(dirname{h, dos});
    }
    l.step = STEP(dir.fd, st);
    for (size_t i = 0; i < l.names.size(); i++) l.bydos[l.names[i].dos].push_back(i);
    l.trusted = now >= LASTCHANGE(st) + l.step ? FOREVER : 0;
    out = std::move(l);
    READS++;
    return 0;
}

// The listing kept of the directory of stat `st`, or a slot for it, which a retry finds again.
listing &SLOT(const struct stat &st) {
    listing *l = std::find_if(std::begin(LISTINGS), std::end(LISTINGS),
                              [&](const listing &k) { return HOSTFILE_SAME(k.st, st); });
    if (l != std::end(LISTINGS)) return *l;
    l = &LISTINGS[NEXTLISTING];
    NEXTLISTING = (NEXTLISTING + 1) % NLISTINGS;
    *l = listing{};
    l->st = st;
    return *l;
}

// The names of a held directory that are DOS names; nullptr, with errno, when it cannot be
// read. Checking a kept listing and reading it afresh are one host operation, so that a sequence
// of DOS calls makes the same host operations whatever the timing.
const listing *READNAMES(const hostdir &dir) {
    listing *l = nullptr;
    long ok = HOST_CALL(false, dir.drive, dir.shown, [&]() -> long {
        long long now = NOW();
        struct stat st {};
        if (DIRSTAT(dir, st) != 0) return -1;
        l = &SLOT(st);
        if (l->used && SAMEDIR(l->st, st) && now < l->trusted) return 0;
        return READ(dir, st, now, *l);
    });
    if (ok != 0) {
        if (l) *l = listing{};
        return nullptr;
    }
    return l;
}

// The listing of `dir` after the DOS side changed it, with the directory's stat after the
// change, or nullptr when there is none to keep. It stands until a step past the change: a
// change from outside within that step leaves the stamps as they are, and is seen at the first
// look-up after it.
listing *CHANGED(const hostdir &dir) {
    struct stat st {};
    if (DIRSTAT(dir, st) != 0) return nullptr; // bookkeeping, no operation of DOS's
    for (listing &l : LISTINGS) {
        if (!l.used || !HOSTFILE_SAME(l.st, st)) continue;
        l.st = st;
        l.trusted = LASTCHANGE(st) + l.step;
        return &l;
    }
    return nullptr;
}

// The DOS attributes of a host file: read-only when the owner may not write it, hidden and
// system from the bits the host keeps for it.
uint8_t ATTRIB(const struct stat &st, uint8_t bits) {
    uint8_t attrib = S_ISDIR(st.st_mode) ? FA_DIREC : FA_ARCH;
    if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) attrib |= FA_RDONLY;
    return attrib | (bits & (FA_HIDDEN | FA_SYSTEM));
}

// A host entry is visible when it is (or links, within its drive, to) a regular file or a
// directory: a link out of the drive is not there, as for a share that keeps to its tree. With
// `keep`, the entry stays open in `out`.
bool VISIBLE(const hostdir &dir, const dirname &name, hostentry &out, bool keep) {
    struct stat st {};
    uint8_t bits = 0;
    hostway way;
    long fd = HOST_CALL(false, dir.drive, HOST_JOIN(dir.shown, name.host), [&]() -> long {
        long r = HOSTFILE_ENTRY(dir, name.host, st, bits, way);
        if (r < 0 && errno == EXDEV) errno = ENOENT;
        return r;
    });
    if (fd < 0) return false;
    hostfd held(fd);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    out.host = name.host;
    out.dos = name.dos;
    out.st = st;
    out.attrib = ATTRIB(st, bits);
    if (keep) {
        out.fd = std::move(held);
        out.way = std::move(way);
    }
    return true;
}

} // namespace

std::string HOST_JOIN(const std::string &dir, const std::string &name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

long DIRECTORY_CHANGE(long result, const hostdir &dir) {
    struct stat st {};
    if (result >= 0 && DIRSTAT(dir, st) == 0 &&
        std::none_of(CHANGEDDIRS.begin(), CHANGEDDIRS.end(),
                     [&](const changed &c) { return HOSTFILE_SAME(c.st, st); }))
        CHANGEDDIRS.push_back(changed{st, hostfd(HOSTFILE_DUP(dir.fd)), dir.shown});
    if (result >= 0 || (errno != EACCES && errno != EPERM)) return result;
    errno = HOSTFILE_WRITABLE(dir.fd) ? errno : EDIRDENIED;
    return result;
}

bool HOST_LOOKUP(const hostdir &dir, const std::string &name, hostentry &out) {
    const listing *l = READNAMES(dir);
    if (!l) return false;
    auto found = l->bydos.find(name);
    if (found != l->bydos.end()) {
        for (size_t i : found->second) {
            if (VISIBLE(dir, l->names[i], out, true)) return true;
            if (errno == EFAIL24) return false;
        }
    }
    errno = ENOENT;
    return false;
}

bool HOST_MATCHES(const hostdir &dir, const std::string &pattern, bool subdirectory,
                  std::vector<hostentry> &out) {
    out.clear();
    const listing *l = READNAMES(dir);
    if (!l) return false;
    for (const char *dots : {".", ".."})
        if (subdirectory && DOS_MATCH(pattern, dots))
            out.push_back(hostentry{dots, dots, l->st, FA_DIREC, hostfd(), {}});
    std::unordered_set<std::string> seen; // of two names that differ in case, DOS sees the first
    for (const dirname &n : l->names) {
        if (n.dos.empty() || !DOS_MATCH(pattern, n.dos) || seen.contains(n.dos)) continue;
        hostentry e;
        if (VISIBLE(dir, n, e, false)) {
            seen.insert(n.dos);
            out.push_back(std::move(e));
        } else if (errno == EFAIL24) {
            return false; // the handler failed the call: no answer with an entry left out
        }
    }
    return true;
}

dosunseen HOST_UNSEEN(const hostdir &dir, const std::string &name) {
    const listing *l = READNAMES(dir);
    if (!l) return UNSEEN_NONE;
    auto found = l->bydos.find(name);
    if (found == l->bydos.end()) return UNSEEN_NONE;
    for (size_t i : found->second)
        if (dosunseen why = HOSTFILE_UNSEEN(dir, l->names[i].host); why != UNSEEN_NONE) return why;
    return UNSEEN_NONE;
}

int DIRECTORIES_SYNC(std::string &dir) {
    int err = 0;
    for (const changed &c : CHANGEDDIRS) {
        SYNC_NOTE(c.shown);
        if (HOSTFILE_SYNCDIR(c.fd.fd) != 0 && err == 0) {
            err = errno;
            dir = c.shown;
        }
    }
    CHANGEDDIRS.clear();
    return err;
}

void LISTING_ADDED(const hostdir &dir, const std::string &hostname) {
    listing *l = CHANGED(dir);
    std::string dos = DOSNAME_OF(hostname);
    if (!l || dos.empty()) return;
    l->bydos[dos].push_back(l->names.size());
    l->names.push_back(dirname{hostname, dos}); // where readdir shows a new entry
}

void LISTING_REMOVED(const hostdir &dir, const std::string &hostname) {
    listing *l = CHANGED(dir);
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

void LISTINGS_RESET() {
    for (listing &l : LISTINGS) l = listing{};
    READS = 0;
    CHANGEDDIRS.clear();
}
