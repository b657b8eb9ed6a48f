#include "setup/status.h"

#include <cstdio>
#include <cstring>

#include "platform/rtl/io.h"
#include "setup/setzt.h"

namespace {

enum { DIFFERENT, SAME, UNREADABLE };

// Whether two files hold the same bytes, read through DOS as the installation copies them.
int SAMEFILE(const char *a, const char *b) {
    static char abuf[4096], bbuf[4096];
    int ha = _open(a, _O_RDONLY | _O_BINARY);
    int hb = ha == -1 ? -1 : _open(b, _O_RDONLY | _O_BINARY);
    int result = hb == -1 ? UNREADABLE : SAME;
    while (result == SAME) {
        int na = _read(ha, abuf, sizeof abuf), nb = _read(hb, bbuf, sizeof bbuf);
        if (na < 0 || nb < 0)
            result = UNREADABLE;
        else if (na != nb || std::memcmp(abuf, bbuf, size_t(na)) != 0)
            result = DIFFERENT;
        else if (na == 0)
            break;
    }
    if (ha != -1) _close(ha);
    if (hb != -1) _close(hb);
    return result;
}

// A file there, hidden and system files as well: the installation writes over them.
bool PRESENT(const char *name) {
    return ATTRIBUTES(name) != -1;
}

// There as the game may see it: a file, or something in a form DOS does not take.
bool SEEN(const char *name) {
    return PRESENT(name) || INTHEWAY(name);
}

// MISS with a reason made of two names.
void MISS2(const char *name, const char *format, const char *first, const char *second) {
    char why[sizeof MISSED[0].why];
    std::snprintf(why, sizeof why, format, first, second);
    MISS(name, "%s", why);
}

// The names an installation removes, replaces or renames.
const char *const TOUCHED[] = {MUSICDRIVER,      ACTIVEDRIVER,      TITLEON,        TITLEOFF,
                               MUSICNAMES.title, MUSICNAMES.launch, MUSICNAMES.game};

// What every installation leaves, whichever driver: nothing in a form DOS does not take under
// the names it touches, no old driver music, one title sound.
void COMMON(const INSTALLED &now) {
    for (const char *name : TOUCHED)
        if (const char *why = INTHEWAY(name)) MISS(name, "%s", why);
    if (now.drivermusic && !INTHEWAY(MUSICDRIVER))
        MISS(MUSICDRIVER, "still there: every installation removes it");
    if (std::strcmp(now.titlesound, "both") == 0)
        MISS(TITLEOFF, "beside %s: the title sound is both on and off", TITLEON);
}

void TITLESOUND(const char *F, const char *titlesound) {
    bool on = TITLEKEPT(F);
    if (!on && std::strcmp(titlesound, "on") == 0)
        MISS(TITLEON, "the title sound is on; %s switches it off", F);
    if (on && std::strcmp(titlesound, "off") == 0)
        MISS(TITLEOFF, "the title sound is off; %s switches it on", F);
}

const char *MUSIC(const char *name, const char *source, const char *F) {
    if (INTHEWAY(name)) return "unknown"; // said as what is in the way
    if (!PRESENT(name)) {
        MISS2(name, "missing: %s calls for a copy of %s", F, source);
        return "missing";
    }
    switch (SAMEFILE(source, name)) {
    case SAME: return "ok";
    case DIFFERENT: MISS2(name, "differs from %s, which %s calls for", source, F); return "differs";
    default:
        MISS(name,
             PRESENT(source) ? "cannot be compared: it or %s cannot be read"
                             : "cannot be compared: %s is missing",
             source);
        return "unknown";
    }
}

// Notes each file that is not as installing MD[entry] leaves it.
void COMPARE(int16_t entry, INSTALLED &now) {
    NMISSED = 0;
    now.driver = entry;
    COMMON(now);
    SOUND = entry;
    const MUSICSET &set = MUSICOF(CLASSIFY());
    const char *F = MD[entry].file;
    TITLESOUND(F, now.titlesound);
    const char *sources[3] = {set.title, set.launch, set.game};
    for (int i = 0; i < 3; i++) {
        now.music[i].source = sources[i];
        now.music[i].state = MUSIC(now.music[i].name, sources[i], F);
    }
}

// Whether installing MD[entry] would leave HARVOX.ADV as it is: a copy of its driver file, or
// absent for the speaker driver. A copy of any driver file, the speaker driver's too, put there
// by hand, is that driver.
bool CANDIDATE(int16_t entry, bool active) {
    SOUND = entry;
    CLASSIFY();
    if (!active) return BEEPER == 1;
    return SAMEFILE(MD[entry].file, ACTIVEDRIVER) == SAME;
}

// Where the game's files were never installed, one plain line says so in place of a complaint
// about each.
void NEVERINSTALLED(INSTALLED &now) {
    for (const MUSICSTATE &m : now.music)
        if (PRESENT(m.name)) return;
    for (const char *name : TOUCHED)
        if (INTHEWAY(name)) return;
    NMISSED = 0;
    now.neverinstalled = true;
}

} // namespace

int16_t INSPECT(int16_t count, INSTALLED &now) {
    UNSTARTED = false;
    now.neverinstalled = false;
    bool active = PRESENT(ACTIVEDRIVER);
    now.drivermusic = SEEN(MUSICDRIVER);
    bool on = SEEN(TITLEON), off = SEEN(TITLEOFF);
    now.titlesound = on && off ? "both" : on ? "on" : off ? "off" : "none";
    const char *names[3] = {MUSICNAMES.title, MUSICNAMES.launch, MUSICNAMES.game};
    for (int i = 0; i < 3; i++) now.music[i] = {names[i], nullptr, "unknown"};
    int16_t first = -1;
    for (int16_t i = 0; i < count; i++) {
        if (!CANDIDATE(i, active)) continue;
        COMPARE(i, now);
        if (NMISSED == 0) return 0;
        if (first == -1) first = i;
    }
    if (first != -1) {
        COMPARE(first, now);
        if (!active) NEVERINSTALLED(now);
        return now.neverinstalled ? 1 : NMISSED;
    }
    NMISSED = 0;
    now.driver = active ? UNKNOWNDRIVER : NODRIVER;
    if (!active)
        MISS(ACTIVEDRIVER, "missing: no driver is installed");
    else if (SAMEFILE(ACTIVEDRIVER, ACTIVEDRIVER) == UNREADABLE)
        MISS(ACTIVEDRIVER, "cannot be read");
    else
        MISS(ACTIVEDRIVER, "matches none of the drivers here");
    COMMON(now);
    return NMISSED;
}
