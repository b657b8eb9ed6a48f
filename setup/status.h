// STATUS: what is installed in the game directory now, told against what installing each driver
// of the catalogue leaves. It only reads: no file, name or time stamp changes.
#pragma once
#include <cstdint>

enum : int16_t { NODRIVER = -1, UNKNOWNDRIVER = -2 };

// One of the three music names: the source its driver calls for (nullptr with no driver known)
// and "ok", "differs", "missing" (the music file is not there) or "unknown" (nothing to compare
// it with).
struct MUSICSTATE {
    const char *name, *source, *state;
};

struct INSTALLED {
    int16_t driver;         // the entry of MD that is installed, NODRIVER or UNKNOWNDRIVER
    bool drivermusic;       // HARVOX.XMI is there
    const char *titlesound; // "on", "off", "none" or "both"
    MUSICSTATE music[3];
    bool neverinstalled; // the speaker driver's by default, no file of an installation there
};

// Tells what is installed in the current directory, among the `count` entries of MD: the entry
// whose driver file holds what HARVOX.ADV holds (the speaker driver when there is no HARVOX.ADV),
// one that is installed whole before one that is not. Notes in MISSED each file that is not as
// installing that entry leaves it, and gives their number; on a game whose files were never
// installed (no active driver, no music name), none is noted but `neverinstalled`, and it gives
// 1.
int16_t INSPECT(int16_t count, INSTALLED &now);
