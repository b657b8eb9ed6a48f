#include "setup/status.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "setup/catalogue.h"
#include "setup/classes.h"

namespace {

void PLANOF(int16_t entry, PLAN &plan) {
    const char *F = MD[entry].file;
    PLANINSTALL(F, ROLANDOF(F), SPEAKER(F) ? 1 : 0, plan);
}

// Whether installing MD[entry] would leave HARVOX.ADV as it is: a copy of its driver file, or
// absent for the speaker driver. A copy of any driver file, the speaker driver's too, put there
// by hand, is that driver.
bool CANDIDATE(int16_t entry, bool active, const char *&unreadable) {
    if (!active) return SPEAKER(MD[entry].file);
    sameness same = SAMEFILE(MD[entry].file, ACTIVEDRIVER);
    if (same == SOURCE_UNREADABLE && !unreadable) unreadable = MD[entry].file;
    if (same == OTHER_UNREADABLE) unreadable = ACTIVEDRIVER;
    return same == BYTES_SAME;
}

// A step that changes its name, in the words of what is not as installing leaves it.
void SAYSTEP(const PLANSTEP &s, const char *F) {
    if (s.why[0]) {
        std::fprintf(stderr, "harvox-setup: %s: %s\n", s.whose, s.why);
    } else if (!CHANGES(s)) {
    } else if (s.act == PLAN_DELETE) {
        if (s.name == MUSICDRIVER)
            std::fprintf(stderr, "harvox-setup: %s: still there: every installation removes it\n",
                         s.name);
        else
            std::fprintf(stderr, "harvox-setup: %s: still there: %s installs no driver file\n",
                         s.name, F);
    } else if (s.act == PLAN_RENAME) {
        std::fprintf(stderr, "harvox-setup: %s: the title sound is %s; %s switches it %s\n", s.name,
                     s.name == TITLEON ? "on" : "off", F, s.name == TITLEON ? "off" : "on");
    } else if (s.act == PLAN_REPLACE && s.there && s.unread) {
        std::fprintf(stderr, "harvox-setup: %s: cannot be compared with %s: it cannot be read\n",
                     s.name, s.other);
    } else if (s.act == PLAN_REPLACE && s.there) {
        std::fprintf(stderr, "harvox-setup: %s: differs from %s, which %s calls for\n", s.name,
                     s.other, F);
    } else if (s.act == PLAN_REPLACE) {
        std::fprintf(stderr, "harvox-setup: %s: missing: %s calls for a copy of %s\n", s.name, F,
                     s.other);
    }
}

// Where the game's files were never installed, one plain line says so in place of a complaint
// about each.
bool NEVERINSTALLED(const PLAN &plan) {
    for (const char *name : {MUSICNAMES.title, MUSICNAMES.launch, MUSICNAMES.game})
        if (const PLANSTEP *s = STEPOF(plan, name); s && s->there) return false;
    for (int16_t i = 0; i < plan.n; i++)
        if (plan.step[i].blocks) return false;
    return true;
}

} // namespace

const char *DRIVERMUSIC(const INSTALLED &now) {
    const PLANSTEP *s = STEPOF(now.plan, MUSICDRIVER);
    return s && s->there ? "present" : "absent";
}

const char *TITLESOUND(const INSTALLED &now) {
    bool on = now.plan.titleon, off = now.plan.titleoff;
    return on && off ? "both" : on ? "on" : off ? "off" : "none";
}

const char *MUSICSTATE(const INSTALLED &now, const char *name, const char **source) {
    const PLANSTEP *s = STEPOF(now.plan, name);
    *source = now.driver >= 0 && s ? s->source : nullptr;
    if (!*source) return "unknown";
    if (!s->there) return "missing";
    if (s->why[0] || s->unread) return "unknown";
    return s->act == PLAN_KEEP ? "ok" : "differs";
}

int16_t INSPECT(int16_t count, INSTALLED &now) {
    now.neverinstalled = false;
    bool failed;
    bool active = THERE(ACTIVEDRIVER, failed);
    if (failed) {
        // Whether there is a driver at all is not known: nothing is held against it.
        now.driver = UNKNOWNDRIVER;
        now.plan.n = 0;
        std::fprintf(stderr, "harvox-setup: %s: cannot be looked at\n", ACTIVEDRIVER);
        return 1;
    }
    int16_t first = -1;
    const char *unreadable = nullptr; // a driver file, or the active one, that could not be read
    for (int16_t i = 0; i < count; i++) {
        if (!CANDIDATE(i, active, unreadable)) continue;
        PLANOF(i, now.plan);
        now.driver = i;
        if (ALLKEPT(now.plan)) return 0;
        if (first == -1) first = i;
    }
    if (first != -1) {
        PLANOF(first, now.plan);
        now.driver = first;
        const char *F = MD[first].file;
        if (!active && NEVERINSTALLED(now.plan)) {
            now.neverinstalled = true;
            return 1;
        }
        int16_t missed = 0;
        for (int16_t i = 0; i < now.plan.n; i++) {
            const PLANSTEP &s = now.plan.step[i];
            if (!CHANGES(s) && !s.why[0]) continue;
            SAYSTEP(s, F);
            missed++;
        }
        return missed;
    }
    // No driver known: only what every installation does is told, of any entry's plan: the
    // driver music removed, nothing in the way.
    PLANOF(0, now.plan);
    now.driver = active ? UNKNOWNDRIVER : NODRIVER;
    if (!active)
        std::fprintf(stderr, "harvox-setup: %s: missing: no driver is installed\n", ACTIVEDRIVER);
    else if (unreadable == ACTIVEDRIVER)
        std::fprintf(stderr, "harvox-setup: %s: cannot be read\n", ACTIVEDRIVER);
    else if (unreadable)
        std::fprintf(stderr, "harvox-setup: %s: cannot be compared: %s cannot be read\n",
                     ACTIVEDRIVER, unreadable);
    else
        std::fprintf(stderr, "harvox-setup: %s: matches none of the drivers here\n", ACTIVEDRIVER);
    for (int16_t i = 0; i < now.plan.n; i++) {
        const PLANSTEP &s = now.plan.step[i];
        if (s.inway || (s.name == MUSICDRIVER && CHANGES(s))) SAYSTEP(s, MD[0].file);
    }
    return 1;
}
