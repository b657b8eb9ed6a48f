// The driver classes: which driver files form a class, the music set each class calls for, and
// the title sound's rule; and the fixed names of the installed state.
#pragma once
#include <cstdint>

extern int16_t BEEPER; // 1 when the chosen driver is the speaker driver

// The class of the chosen driver MD[SOUND], by its file name: gives `Roland` (0 none, 1 the MT32
// class, 2 the SCC1 class) and sets BEEPER.
int16_t CLASSIFY();
// The same rules for any driver file F: its `Roland`, and whether it is the speaker driver.
int16_t ROLANDOF(const char *F);
bool SPEAKER(const char *F);
// Whether the driver file F keeps the title sound switched on.
bool TITLEKEPT(const char *F);

// The fixed names of the installed state.
extern const char *const ACTIVEDRIVER; // HARVOX.ADV
extern const char *const MUSICDRIVER;  // HARVOX.XMI, removed by every installation
extern const char *const TITLEON;      // ZTTITLE.SND
extern const char *const TITLEOFF;     // ZTTITLE.HLD

// The sources of the title, launch and game music, and the names they are copied to.
struct MUSICSET {
    const char *title, *launch, *game;
};
extern const MUSICSET MUSICNAMES;
// The music set of a driver class (`Roland` as CLASSIFY gives it).
const MUSICSET &MUSICOF(int16_t Roland);
