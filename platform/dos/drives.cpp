#include "platform/dos/drives.h"

#include <cerrno>
#include <vector>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"

namespace {

std::string ROOTS[NDRIVES]; // as mapped; "" for a drive not mapped
hosttree TREES[NDRIVES];
std::string CWDS[NDRIVES];
int CURDRIVE = 0;

} // namespace

void DRIVES_RESET() {
    for (int i = 0; i < NDRIVES; i++) {
        ROOTS[i].clear();
        TREES[i] = hosttree{};
        CWDS[i].clear();
    }
    CURDRIVE = 0;
    HOSTFILE_RESET();
}

void DRIVE_MAP(int drive, const std::string &hostroot, int held) {
    ROOTS[drive] = hostroot;
    HOSTFILE_TREE(hostroot, TREES[drive], held);
    CWDS[drive].clear();
}

bool DRIVE_MAPPED(int drive) {
    return drive >= 0 && drive < NDRIVES && !ROOTS[drive].empty();
}
const std::string &DRIVE_ROOT(int drive) {
    return ROOTS[drive];
}

int CURRENT_DRIVE() {
    return CURDRIVE;
}
void SET_CURRENT_DRIVE(int drive) {
    CURDRIVE = drive;
}
const std::string &DRIVE_CWD(int drive) {
    return CWDS[drive];
}
void SET_DRIVE_CWD(int drive, const std::string &dir) {
    CWDS[drive] = dir;
}

long DRIVE_LOCK(int drive, bool exclusive, bool wait) {
    hosttree &tree = TREES[drive];
    if (HOSTFILE_LOCK(tree, exclusive, wait) != 0) return -1;
    if (exclusive)
        HOSTFILE_CLEAR_MADE(hostdir{drive, &tree, {}, tree.root.fd, ROOTS[drive], tree.st});
    return 0;
}

namespace {

bool SEPARATOR(char c) {
    return c == '\\' || c == '/';
}

// The names between separators, "" where two stand together.
std::vector<std::string> SPLIT(const std::string &s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && !SEPARATOR(s[i])) continue;
        parts.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

// The directory `e` of `at`, held from the descriptor its look-up opened, at the end of the way
// its links led. The root of a drive, this one's or another's, starts the way afresh: its links
// keep to that drive's tree.
hostdir ENTER(const hostdir &at, hostentry &e) {
    hostdir next{at.drive, at.tree, std::move(e.way), -1, HOST_JOIN(at.shown, e.host), e.st};
    next.way.push_back(std::make_shared<const hostfd>(std::move(e.fd)));
    next.fd = next.way.back()->fd;
    for (const hosttree &t : TREES)
        if (t.root.fd >= 0 && HOSTFILE_SAME(t.st, next.st)) {
            next.tree = &t;
            next.way.clear();
            next.fd = t.root.fd;
        }
    return next;
}

// The path's drive, taken off its front: the current one, or the letter it begins with. Gives 0,
// or path not found for a drive not mapped or a network name, \\SERVER\SHARE, which names no
// drive of ours.
uint16_t DRIVE_OF(std::string &p, int &drive) {
    drive = CURDRIVE;
    bool lettered = p.size() >= 2 && p[1] == ':';
    if (lettered) {
        char letter = DOS_UPPER(p[0]);
        if (letter < 'A' || letter > 'Z') return DOSERR_NOPATH;
        drive = letter - 'A';
        p.erase(0, 2);
    }
    if (!DRIVE_MAPPED(drive)) return DOSERR_NOPATH;
    if (!lettered && p.size() >= 2 && SEPARATOR(p[0]) && SEPARATOR(p[1])) return DOSERR_NOPATH;
    return 0;
}

// A path's directories from the drive's root and its last name, in DOS form, as DOS reads
// them: `dotted` when it ends in . or .., naming the last of `dirs` itself. Gives 0, or the DOS
// error of the first name from the left DOS cannot take, or of a path above the root.
uint16_t NAMES_OF(const std::string &p, int drive, lastname last, std::vector<std::string> &dirs,
                  std::string &name, bool &dotted) {
    uint16_t badlast = last == LAST_FILE ? DOSERR_NOFILE : DOSERR_NOPATH;
    if (p.empty()) return badlast; // no name at all, nor a directory
    if (!SEPARATOR(p[0]) && !CWDS[drive].empty()) dirs = SPLIT(CWDS[drive]);
    std::vector<std::string> parts = SPLIT(p);
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string &c = parts[i];
        bool end = i + 1 == parts.size();
        // Repeated backslashes stand for one, as DOS skips them; a trailing one names the
        // directory itself.
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (dirs.empty()) return DOSERR_NOPATH; // no path leaves the drive's root
            dirs.pop_back();
            continue;
        }
        // A name DOS cannot take before a separator is a malformed path; at the end, what the
        // service makes of it.
        std::string dosname = DOS_COMPONENT(c, last == LAST_PATTERN && end);
        if (dosname.empty()) return end ? badlast : uint16_t(DOSERR_NOPATH);
        if (end)
            name = dosname;
        else
            dirs.push_back(dosname);
    }
    dotted = parts.back() == "." || parts.back() == "..";
    return 0;
}

// The directories `dirs` of the drive of `out`, each looked up in the one before and held from
// the descriptor its look-up opened, into `out`; the one before the last into `parent`.
uint16_t HOLD(const std::vector<std::string> &dirs, dospath &out, hostdir &parent) {
    const hosttree &tree = TREES[out.drive];
    if (tree.root.fd < 0) return DOSERR_NOPATH; // the root was not there when mapped
    out.host = hostdir{out.drive, &tree, {}, tree.root.fd, ROOTS[out.drive], tree.st};
    out.dir.clear();
    for (const std::string &d : dirs) {
        hostentry e;
        if (!HOST_LOOKUP(out.host, d, e) || !S_ISDIR(e.st.st_mode))
            return errno == EFAIL24 ? DOSERR_FAIL24 : DOSERR_NOPATH;
        parent = out.host;
        out.host = ENTER(parent, e);
        out.dir += (out.dir.empty() ? "" : "\\") + d;
    }
    return 0;
}

} // namespace

uint16_t DOS_RESOLVE(const char *path, lastname last, dospath &out) {
    std::string p = path;
    int drive = 0;
    std::vector<std::string> dirs;
    std::string name;
    bool dotted = false;
    if (uint16_t err = DRIVE_OF(p, drive)) return err;
    if (uint16_t err = NAMES_OF(p, drive, last, dirs, name, dotted)) return err;
    out.drive = drive;
    hostdir parent;
    if (uint16_t err = HOLD(dirs, out, parent)) return err;
    out.name = name;
    // A path that ends in . or .. names that directory, an entry of its parent, as DOS
    // resolves it; the root is no entry.
    if (dotted && !dirs.empty()) {
        out.name = dirs.back();
        out.host = parent;
        size_t cut = out.dir.rfind('\\');
        out.dir.resize(cut == std::string::npos ? 0 : cut);
    }
    return 0;
}
