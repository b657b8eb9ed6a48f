#include "setup/plan.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "setup/catalogue.h"
#include "setup/classes.h"

const char *const PLANWORDS[4] = {"keep", "delete", "replace", "rename"};

namespace {

// What a look at a name finds there: nothing, a file DOS sees, something in a form DOS does not
// take, or no answer.
enum lookstate : uint8_t { LOOK_ABSENT, LOOK_FILE, LOOK_INTHEWAY, LOOK_FAILED };
struct look {
    lookstate state;
    uint8_t attrib;
    const char *what; // in the way or failed: in the player's words
};

// A search's errors for a name that is not there.
bool NOTFOUND(int error) {
    return error == DOSERR_NOFILE || error == DOSERR_NOMOREFILES || error == DOSERR_NOPATH;
}

look FAILEDLOOK(int error) {
    return {LOOK_FAILED, 0,
            error == DOSERR_ACCESS ? "the system refuses to show it"
                                   : "the disk could not be read"};
}

look LOOKAT(const char *name) {
    ffblk fb;
    if (findfirst(name, &fb, FA_HIDDEN | FA_SYSTEM | FA_DIREC) == 0) {
        auto attrib = static_cast<uint8_t>(fb.ff_attrib);
        if (attrib & FA_DIREC) return {LOOK_INTHEWAY, attrib, "is a directory"};
        return {LOOK_FILE, attrib, nullptr};
    }
    if (!NOTFOUND(_doserrno)) return FAILEDLOOK(_doserrno);
    switch (DOS_UNSEEN(FARNAME(name))) {
    case UNSEEN_LINKOUT: return {LOOK_INTHEWAY, 0, "is a link out of the game directory"};
    case UNSEEN_SPECIAL: return {LOOK_INTHEWAY, 0, "is no file but a FIFO, a socket or a device"};
    case UNSEEN_DANGLING: return {LOOK_INTHEWAY, 0, "is a link that leads nowhere"};
    case UNSEEN_LOOP: return {LOOK_INTHEWAY, 0, "is a link that leads round in a loop"};
    case UNSEEN_NONE: break;
    }
    return {LOOK_ABSENT, 0, nullptr};
}

PLANSTEP &ADD(PLAN &p, planact act, const char *name, const char *other, const look &at) {
    PLANSTEP &s = p.step[p.n++];
    s = PLANSTEP{};
    s.act = act;
    s.name = s.whose = name;
    s.other = other;
    s.there = at.state != LOOK_ABSENT;
    s.attrib = at.attrib;
    return s;
}

// Notes what is in the way at `name`, or that it could not be looked at: either keeps the
// installation from starting. Gives whether there was anything to note.
bool WAYNOTE(PLANSTEP &s, const look &at, const char *name) {
    if (at.state == LOOK_INTHEWAY) NOTE(s, "%s: remove it", at.what, true);
    s.inway = s.inway || at.state == LOOK_INTHEWAY;
    if (at.state == LOOK_FAILED) NOTE(s, "cannot be looked at: %s", at.what, true);
    if (s.why[0]) s.whose = name;
    return s.why[0] != 0;
}

// Why the copy's search, of ordinary files only, does not find `source`, in the player's words;
// nullptr when it does. `failed` for a look that had no answer.
const char *UNFOUND(const char *source, bool &failed) {
    static char why[96];
    ffblk fb;
    failed = false;
    if (findfirst(source, &fb, 0) == 0) return nullptr;
    look at = NOTFOUND(_doserrno) ? LOOKAT(source) : FAILEDLOOK(_doserrno);
    // An ordinary file the second look finds is there: the first missed it on its way.
    if (at.state == LOOK_FILE && !(at.attrib & (FA_HIDDEN | FA_SYSTEM))) return nullptr;
    failed = at.state == LOOK_FAILED;
    const char *what = at.state == LOOK_ABSENT   ? "is missing"
                       : at.state != LOOK_FILE   ? at.what
                       : (at.attrib & FA_SYSTEM) ? "is marked as a system file"
                                                 : "is marked hidden";
    std::snprintf(why, sizeof why, failed ? "%s cannot be looked at: %s" : "%s %s", source, what);
    return why;
}

void NOTEUNREADABLE(PLANSTEP &s, const char *source, int error) {
    char what[96];
    std::snprintf(what, sizeof what, "%s cannot be read: %s", source, READFAILURE(error));
    NOTE(s, "not installed: %s", what, true);
}

uint32_t SIZEOF(int handle) {
    dosret end = DOS_SEEK(uint16_t(handle), 2, 0);
    DOS_SEEK(uint16_t(handle), 0, 0);
    return end.cf ? 0xFFFFFFFF : uint32_t(end.dx) << 16 | end.ax;
}

// Reads of 64 KiB, the DOS side's largest in two.
uint8_t ABUF[65536], BBUF[65536];

// Whether the file `name` holds the bytes of the source open under `source`, in one pass that
// stops at the first difference; a source whose sizes differ is still read once, so that one
// that cannot be read is known. `name` nullptr: nothing to compare with.
sameness SAMEBYTES(int source, const char *name) {
    int other = name ? _open(name, _O_RDONLY | _O_BINARY) : -1;
    bool alike = other != -1 && SIZEOF(source) == SIZEOF(other);
    sameness result = alike ? BYTES_SAME : name && other == -1 ? OTHER_UNREADABLE : BYTES_DIFFER;
    for (;;) {
        int na = _read(source, ABUF, sizeof ABUF);
        if (na < 0) {
            result = SOURCE_UNREADABLE;
            break;
        }
        if (!alike) break;
        int nb = _read(other, BBUF, sizeof BBUF);
        if (nb != na || std::memcmp(ABUF, BBUF, size_t(na)) != 0) {
            result = nb < 0 ? OTHER_UNREADABLE : BYTES_DIFFER;
            break;
        }
        if (na == 0) break;
    }
    if (other != -1) _close(other);
    return result;
}

// The step that leaves `name` a copy of `source`: a replace, or a keep where it holds the bytes
// already. Without a source the copy finds, the active driver is not installed at all; a music
// name keeps what it holds, as the copy leaves it.
void COPYSTEP(PLAN &p, const char *name, const char *source, bool music) {
    look at = LOOKAT(name);
    PLANSTEP &s = ADD(p, PLAN_REPLACE, name, source, at);
    s.source = source;
    if (WAYNOTE(s, at, name)) return;
    bool failed;
    if (const char *why = UNFOUND(source, failed)) {
        NOTE(s, "not installed: %s", why, failed || !music);
        if (music) s.act = PLAN_KEEP;
        return;
    }
    int handle = _open(source, _O_RDONLY | _O_BINARY);
    if (handle == -1) {
        NOTEUNREADABLE(s, source, _doserrno);
    } else if (DOS_OVERSIZE(uint16_t(handle))) {
        NOTE(s, "not installed: %s is too big for DOS", source, true);
    } else {
        sameness same = SAMEBYTES(handle, at.state == LOOK_FILE ? name : nullptr);
        if (same == BYTES_SAME) s.act = PLAN_KEEP;
        s.unread = same == OTHER_UNREADABLE;
        if (same == SOURCE_UNREADABLE) NOTEUNREADABLE(s, source, _doserrno);
    }
    if (handle != -1) _close(handle);
}

// The active driver: a copy of F; gone for the speaker driver, which installs none; as it is when
// F is its own name, which deleting first would lose.
void DRIVERSTEP(PLAN &p, const char *F, int16_t beeper) {
    if (!SAMENAME(F, ACTIVEDRIVER) && beeper == 0) return COPYSTEP(p, ACTIVEDRIVER, F, false);
    look at = LOOKAT(ACTIVEDRIVER);
    PLANSTEP &s = ADD(p, beeper != 0 ? PLAN_DELETE : PLAN_KEEP, ACTIVEDRIVER, nullptr, at);
    if (WAYNOTE(s, at, ACTIVEDRIVER) || beeper != 0) return;
    bool failed;
    if (const char *why = UNFOUND(F, failed)) NOTE(s, "not installed: %s", why, true);
}

// The title sound goes back on before each decision, and off again unless the driver keeps it:
// of the two renames, what is left.
void TITLESTEP(PLAN &p, bool on) {
    look son = LOOKAT(TITLEON), soff = LOOKAT(TITLEOFF);
    p.titleon = son.state != LOOK_ABSENT;
    p.titleoff = soff.state != LOOK_ABSENT;
    const char *want = on ? TITLEON : TITLEOFF, *other = on ? TITLEOFF : TITLEON;
    const look &lw = on ? son : soff, &lo = on ? soff : son;
    PLANSTEP &s = ADD(p, PLAN_RENAME, other, want, lo);
    if (lo.state == LOOK_ABSENT) {
        if (lw.state != LOOK_ABSENT) ADD(p, PLAN_KEEP, want, nullptr, lw);
        return;
    }
    if (WAYNOTE(s, lo, other) || WAYNOTE(s, lw, want) || lw.state == LOOK_ABSENT) return;
    // Taken, the new name keeps the file from it.
    s.act = PLAN_KEEP;
    s.other = nullptr;
    NOTE(s, "not renamed to %s, which is there too", want);
}

// The refusal of the host in the player's words.
const char *REFUSAL(const dospermit &permit) {
    static char why[96];
    switch (permit.why) {
    case REFUSED_IMMUTABLE: return "cannot be changed (immutable): chattr -i lifts it";
    case REFUSED_MOUNTED: return "cannot be changed: a file system is mounted on it";
    case REFUSED_LINK: return "is a symbolic link, which nothing is written through: remove it";
    case REFUSED_OWNER: std::snprintf(why, sizeof why, "belongs to %s", permit.owner); return why;
    case REFUSED_DENIED: return "cannot be written: the system refuses it";
    case REFUSED_FAILED: return "cannot be changed: the disk did not answer";
    case REFUSED_NONE: break;
    }
    return nullptr;
}

// What a step needs of the host: a file written in place needs its own write access; a name
// made, removed or renamed, its directory's, and nothing mounted on it. The active driver is
// made anew: a copy over it would write into its other links.
uint8_t NEEDS(const PLANSTEP &s) {
    if (s.act == PLAN_REPLACE && s.there && s.name != ACTIVEDRIVER) return PERMIT_CONTENTS;
    return PERMIT_ENTRY;
}

} // namespace

farptr FARNAME(const char *name) {
    static farptr scratch = FARDATA(13);
    std::snprintf(reinterpret_cast<char *>(FARADDR(scratch)), 13, "%s", name);
    return scratch;
}

const char *READFAILURE(int error) {
    return error == DOSERR_ACCESS ? "the system refuses to read it" : "the disk failed to read it";
}

bool CHANGES(const PLANSTEP &s) {
    return s.act == PLAN_REPLACE || (s.act != PLAN_KEEP && s.there);
}

void NOTE(PLANSTEP &s, const char *format, const char *what, bool blocks) {
    std::snprintf(s.why, sizeof s.why, format, what);
    s.blocks = s.blocks || blocks;
}

void PLANINSTALL(const char *F, int16_t Roland, int16_t beeper, PLAN &plan) {
    plan.F = F;
    plan.n = 0;
    plan.unstarted = false;
    // Every installation deletes the driver music.
    look at = LOOKAT(MUSICDRIVER);
    WAYNOTE(ADD(plan, PLAN_DELETE, MUSICDRIVER, nullptr, at), at, MUSICDRIVER);
    DRIVERSTEP(plan, F, beeper);
    TITLESTEP(plan, TITLEKEPT(F));
    const MUSICSET &set = MUSICOF(Roland);
    COPYSTEP(plan, MUSICNAMES.title, set.title, true);
    COPYSTEP(plan, MUSICNAMES.launch, set.launch, true);
    COPYSTEP(plan, MUSICNAMES.game, set.game, true);
}

void JUDGE(PLAN &plan) {
    for (int16_t i = 0; i < plan.n; i++) {
        PLANSTEP &s = plan.step[i];
        if (CHANGES(s) && !s.why[0]) {
            // Read-only keeps a file's contents, not its name: a rename goes ahead.
            if (s.act != PLAN_RENAME && s.there && (s.attrib & FA_RDONLY)) {
                NOTE(s, s.act == PLAN_DELETE ? "not removed: %s" : "not installed: %s",
                     "the file is read-only", true);
                s.readonly = true;
            } else if (const char *why = REFUSAL(DOS_PERMITS(FARNAME(s.name), NEEDS(s)))) {
                NOTE(s, "%s", why, true);
            }
        }
        plan.unstarted = plan.unstarted || s.blocks;
    }
}

int16_t MISSEDIN(const PLAN &plan) {
    int16_t n = 0;
    for (int16_t i = 0; i < plan.n; i++) n = int16_t(n + (plan.step[i].why[0] ? 1 : 0));
    return n;
}

bool READONLYIN(const PLAN &plan) {
    for (int16_t i = 0; i < plan.n; i++)
        if (plan.step[i].readonly) return true;
    return false;
}

void SAYMISSED(const PLAN &plan) {
    for (int16_t i = 0; i < plan.n; i++)
        if (plan.step[i].why[0])
            std::fprintf(stderr, "harvox-setup: %s: %s\n", plan.step[i].whose, plan.step[i].why);
    if (plan.unstarted) std::fprintf(stderr, "harvox-setup: no file was changed\n");
}

bool ALLKEPT(const PLAN &plan) {
    for (int16_t i = 0; i < plan.n; i++)
        if (CHANGES(plan.step[i]) || plan.step[i].why[0]) return false;
    return true;
}

const PLANSTEP *STEPOF(const PLAN &plan, const char *name) {
    for (int16_t i = 0; i < plan.n; i++)
        if (plan.step[i].name == name) return &plan.step[i];
    return nullptr;
}

bool THERE(const char *name, bool &failed) {
    look at = LOOKAT(name);
    failed = at.state == LOOK_FAILED;
    return at.state == LOOK_FILE;
}

sameness SAMEFILE(const char *a, const char *b) {
    int handle = _open(a, _O_RDONLY | _O_BINARY);
    if (handle == -1) return SOURCE_UNREADABLE;
    sameness same = SAMEBYTES(handle, b);
    _close(handle);
    return same;
}
