// STATUS: what is installed in the game directory now: the driver recognised, held against the
// plan of installing it, which leaves the game as it is exactly when every step keeps its name.
// It only reads: no file, name or time stamp changes.
#pragma once
#include <cstdint>

#include "setup/plan.h"

enum : int16_t { NODRIVER = -1, UNKNOWNDRIVER = -2 };

struct INSTALLED {
    int16_t driver;      // the entry of MD that is installed, NODRIVER or UNKNOWNDRIVER
    PLAN plan;           // of installing it (of the first entry, for its common steps, with none)
    bool neverinstalled; // the speaker driver's by default, no file of an installation there
};

// The facts of the plan as --status tells them: "present" or "absent" for the driver music; "on",
// "off", "none" or "both" for the title sound; and for the music name `name`, the source the
// driver calls for (nullptr with none known) and "ok", "differs", "missing" or "unknown".
const char *DRIVERMUSIC(const INSTALLED &now);
const char *TITLESOUND(const INSTALLED &now);
const char *MUSICSTATE(const INSTALLED &now, const char *name, const char **source);

// Tells what is installed in the current directory, among the `count` entries of MD: the entry
// whose driver file holds what HARVOX.ADV holds (the speaker driver when there is none), one whose
// plan keeps every name before one whose plan does not. Says on standard error each name its plan
// does not keep, as a dry run would find it, and gives their number; on a game whose files were
// never installed (no active driver, no music name), `neverinstalled` and 1.
int16_t INSPECT(int16_t count, INSTALLED &now);
