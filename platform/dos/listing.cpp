#include "platform/dos/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <linux/magic.h>
#include <string_view>
#include <sys/statfs.h>
#include <unordered_map>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// A host name that is a DOS name: where it stands in the listing's text (the host name, ended by
// a NUL, then its DOS name's 11 characters as a directory entry holds them, which a pattern is
// matched against), its length, its type as the directory shows it, and the next name of the
// same DOS name in directory order.
struct dirname {
    uint32_t at = 0;
    uint32_t next = NONE;
    uint8_t length = 0;
    uint8_t type = DT_UNKNOWN;
    // The DOS side removed it; left in place, so that the later names keep theirs.
    bool gone = false;
    bool first = false; // the first of its DOS name in directory order
};

// The DOS names of a host directory, kept while the directory stays as it was: a big game
// directory is read once, not once for every file the program opens. Its names are packed in
// one text, and found by DOS name through a table of the first name of each, so that a
// directory of many files costs a few bytes more than its names.
struct listing {
    struct stat st {};     // of the directory, as the names stand; the key of the listing
    long long step = 0;    // of the directory's time stamps, in ns
    long long trusted = 0; // the names stand until this time, in ns, while the stamps stay
    std::string text;
    std::vector<dirname> names;   // in directory order
    std::vector<uint32_t> firsts; // open addressing by DOS name: the first name of each, or NONE
    size_t distinct = 0;          // DOS names in `firsts`
    bool used = false;
    bool settled = false; // read a step past the last change: the stamps show any change since
    bool xattrs = true;   // its file system keeps user attributes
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

const char *HOSTNAME(const listing &l, uint32_t k) {
    return l.text.data() + l.names[k].at;
}

const char *FCBAT(const listing &l, uint32_t k) {
    return HOSTNAME(l, k) + l.names[k].length + 1;
}

// A DOS name's 11 characters, read as two words: 0 to 7, and 7 to 10.
struct fcbwords {
    uint64_t low;
    uint32_t high;
};
fcbwords WORDS(const char *fcb) {
    fcbwords w{};
    std::memcpy(&w.low, fcb, 8);
    std::memcpy(&w.high, fcb + 7, 4);
    return w;
}

uint32_t HASH(fcbwords w) {
    uint64_t h = w.low + w.high * 0x9E3779B97F4A7C15u;
    h = (h ^ h >> 33) * 0xFF51AFD7ED558CCDu; // every character reaches the low bits
    return uint32_t(h ^ h >> 33);
}

// The place in `firsts` of the DOS name of form `fcb`: the one that holds its first name, or the
// free one where that would go.
size_t PLACE(const listing &l, const char *fcb) {
    size_t mask = l.firsts.size() - 1;
    fcbwords want = WORDS(fcb);
    for (size_t i = HASH(want) & mask;; i = (i + 1) & mask) {
        if (l.firsts[i] == NONE) return i;
        fcbwords w = WORDS(FCBAT(l, l.firsts[i]));
        if (w.low == want.low && w.high == want.high) return i;
    }
}

// Enters name `k`, the last in directory order of its DOS name, in the table.
void ENTER(listing &l, uint32_t k) {
    l.names[k].next = NONE;
    size_t i = PLACE(l, FCBAT(l, k));
    uint32_t j = l.firsts[i];
    l.names[k].first = j == NONE;
    if (j == NONE) {
        l.firsts[i] = k;
        l.distinct++;
        return;
    }
    while (l.names[j].next != NONE) j = l.names[j].next;
    l.names[j].next = k;
}

// The table made afresh, with room for `count` DOS names at half its size at most.
void INDEX(listing &l, size_t count) {
    size_t size = 64;
    while (size < 2 * count) size *= 2;
    l.firsts.assign(size, NONE);
    l.distinct = 0;
    for (uint32_t k = 0; k < l.names.size(); k++) ENTER(l, k);
}

// A host name of `length`, ended by a NUL, added at the end of the listing, where readdir shows a
// new entry, when it is a DOS name.
void APPEND(listing &l, const char *host, size_t length, unsigned char type) {
    dosfcb fcb;
    if (!DOS_HOSTFCB(std::string_view(host, length), fcb)) return;
    dirname d;
    d.at = uint32_t(l.text.size());
    d.length = uint8_t(length);
    d.type = type;
    l.text.append(host, length + 1).append(fcb.data(), fcb.size());
    l.names.push_back(d);
}

void ADDNAME(void *to, const char *host, unsigned char type) {
    APPEND(*static_cast<listing *>(to), host, std::strlen(host), type);
}

// The first name of the DOS name `dos` in directory order, or NONE; each next is its `next`.
uint32_t FIRSTOF(const listing &l, const std::string &dos) {
    if (l.firsts.empty()) return NONE;
    return l.firsts[PLACE(l, DOS_FCB(dos).data())];
}

// Reads the names of `dir`, of stat `st`, at time `now` into `out`; -1, with errno, when it
// cannot be read. A reading a step past the last change is kept while the stamps stay: a later
// change moves them. One nearer to it is kept until the step has passed, then read once again,
// since a second change within the step would leave the stamps as they are; a search of a
// pattern reads it afresh until then.
long READ(const hostdir &dir, const struct stat &st, long long now, listing &out) {
    listing l;
    if (HOSTFILE_NAMES(dir, ADDNAME, &l) != 0) return -1;
    l.used = true;
    l.st = st;
    l.step = STEP(dir.fd, st);
    l.xattrs = HOSTFILE_XATTRS(dir.fd);
    INDEX(l, l.names.size());
    l.settled = now >= LASTCHANGE(st) + l.step;
    l.trusted = l.settled ? FOREVER : LASTCHANGE(st) + l.step;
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
// read. A search of a pattern (`whole`) takes them afresh while a change from outside may hide in
// the stamps. Checking a kept listing and reading it afresh are one host operation, so that a
// sequence of DOS calls makes the same host operations whatever the timing.
const listing *READNAMES(const hostdir &dir, bool whole) {
    listing *l = nullptr;
    long ok = HOST_CALL(false, dir.drive, dir.shown, [&]() -> long {
        long long now = NOW();
        struct stat st {};
        if (DIRSTAT(dir, st) != 0) return -1;
        l = &SLOT(st);
        if (l->used && SAMEDIR(l->st, st) && now < l->trusted && (l->settled || !whole)) return 0;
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
        l.settled = false;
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
// `keep`, the entry stays open in `out`; else it is looked at without a descriptor of its own.
bool LOOKAT(const hostdir &dir, const std::string &host, bool xattrs, hostentry &out, bool keep) {
    struct stat st {};
    uint8_t bits = 0;
    hostway way;
    long fd = HOST_CALL(false, dir.drive, HOST_JOIN(dir.shown, host), [&]() -> long {
        long r = keep ? HOSTFILE_ENTRY(dir, host, st, bits, way)
                      : HOSTFILE_LOOK(dir, host, xattrs, st, bits);
        if (r < 0 && errno == EXDEV) errno = ENOENT;
        return r;
    });
    if (fd < 0) return false;
    hostfd held; // a look without a descriptor gave none
    if (keep) held = hostfd(fd);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    out.host = host;
    out.dos = DOSNAME_OF(host);
    out.st = st;
    out.attrib = ATTRIB(st, bits);
    if (keep) {
        out.fd = std::move(held);
        out.way = std::move(way);
    }
    return true;
}

bool VISIBLE(const hostdir &dir, const listing &l, uint32_t k, hostentry &out, bool keep) {
    if (!LOOKAT(dir, HOSTNAME(l, k), l.xattrs, out, keep)) return false;
    out.type = l.names[k].type;
    return true;
}

// The first name of DOS name `dos` that the DOS side has not removed, from name `k` on; NONE
// when there is none.
uint32_t PRESENT(const listing &l, uint32_t k) {
    while (k != NONE && l.names[k].gone) k = l.names[k].next;
    return k;
}

} // namespace

bool LOOK_PASSED(int err) {
    return err == ENOENT || err == ELOOP || err == ENOTDIR;
}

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
    const listing *l = READNAMES(dir, false);
    if (!l) return false;
    for (uint32_t k = PRESENT(*l, FIRSTOF(*l, name)); k != NONE;
         k = PRESENT(*l, l->names[k].next)) {
        if (VISIBLE(dir, *l, k, out, true)) return true;
        if (!LOOK_PASSED(errno)) return false;
    }
    errno = ENOENT;
    return false;
}

bool HOST_PLAINFILE(const hostdir &dir, const std::string &name, std::string &host) {
    const listing *l = READNAMES(dir, false);
    if (!l) return false;
    uint32_t k = PRESENT(*l, FIRSTOF(*l, name));
    if (k == NONE || l->names[k].type != DT_REG) {
        errno = k == NONE ? ENOENT : EAGAIN;
        return false;
    }
    host = HOSTNAME(*l, k);
    return true;
}

bool HOST_MATCHES(const hostdir &dir, const std::string &pattern, bool subdirectory,
                  hostfound &out) {
    out = hostfound{};
    bool wild = pattern.find_first_of("?*") != std::string::npos;
    const listing *l = READNAMES(dir, wild);
    if (!l) return false;
    out.dirst = l->st;
    out.xattrs = l->xattrs;
    dospattern want = DOS_PATTERN(pattern);
    auto add = [&](const char *host, size_t length) {
        out.at.push_back(uint32_t(out.text.size()));
        out.text.append(host, length + 1);
    };
    for (const char *dots : {".", ".."})
        if (subdirectory && DOS_MATCH(pattern, dots)) add(dots, std::strlen(dots));
    // Of two names that differ in case, DOS sees the first that is there for it: for each such
    // pair, which that is is looked at now.
    std::unordered_map<uint32_t, uint32_t> seen; // the first name of a DOS name -> the one seen
    // A name without wildcards matches the names of its own DOS name alone.
    for (uint32_t k = wild ? 0 : PRESENT(*l, FIRSTOF(*l, pattern)); k < l->names.size();
         k = wild ? k + 1 : PRESENT(*l, l->names[k].next)) {
        if (l->names[k].gone || !DOS_FCBMATCH(want, FCBAT(*l, k))) continue;
        if (l->names[k].first && PRESENT(*l, l->names[k].next) == NONE) {
            add(HOSTNAME(*l, k), l->names[k].length);
            continue;
        }
        uint32_t first = PRESENT(*l, l->firsts[PLACE(*l, FCBAT(*l, k))]);
        auto [at, fresh] = seen.try_emplace(first, NONE);
        for (uint32_t j = first; fresh && j != NONE; j = PRESENT(*l, l->names[j].next)) {
            hostentry e;
            if (VISIBLE(dir, *l, j, e, false)) {
                at->second = j;
                break;
            }
            if (!LOOK_PASSED(errno))
                return false; // no answer with an entry left out that may be there
        }
        if (at->second == k) add(HOSTNAME(*l, k), l->names[k].length);
    }
    return true;
}

bool HOST_FOUND(const hostdir &dir, const hostfound &found, size_t i, hostentry &out) {
    std::string host = found.text.c_str() + found.at[i];
    if (host != "." && host != "..") return LOOKAT(dir, host, found.xattrs, out, false);
    out = hostentry{host, host, found.dirst, FA_DIREC, DT_DIR, hostfd(), {}};
    return true;
}

dosunseen HOST_UNSEEN(const hostdir &dir, const std::string &name) {
    const listing *l = READNAMES(dir, false);
    if (!l) return UNSEEN_NONE;
    for (uint32_t k = PRESENT(*l, FIRSTOF(*l, name)); k != NONE; k = PRESENT(*l, l->names[k].next))
        if (dosunseen why = HOSTFILE_UNSEEN(dir, HOSTNAME(*l, k)); why != UNSEEN_NONE) return why;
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

void LISTING_ADDED(const hostdir &dir, const std::string &hostname, uint8_t type) {
    listing *l = CHANGED(dir);
    if (!l) return;
    size_t before = l->names.size();
    APPEND(*l, hostname.c_str(), hostname.size(), type);
    if (l->names.size() == before) return;
    if (2 * (l->distinct + 1) > l->firsts.size())
        INDEX(*l, l->distinct + 1);
    else
        ENTER(*l, uint32_t(l->names.size() - 1));
}

void LISTING_REMOVED(const hostdir &dir, const std::string &hostname) {
    listing *l = CHANGED(dir);
    if (!l) return;
    for (uint32_t k = PRESENT(*l, FIRSTOF(*l, DOSNAME_OF(hostname))); k != NONE;
         k = PRESENT(*l, l->names[k].next))
        if (hostname == HOSTNAME(*l, k)) {
            l->names[k].gone = true;
            return;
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
