// SETZT: the install program's own flow, its driver catalogue and the allocation hooks it
// gives the library.
#pragma once
#include <cstdint>

// One driver of the catalogue: the text its descriptor holds and its driver file's name.
struct MIDIDRIVERS {
    char title[41];
    char file[13];
};

constexpr int MAXDRIVERS = 100;
extern MIDIDRIVERS MD[MAXDRIVERS];

extern int16_t SOUND;   // index in MD of the chosen driver; -1 after a cancel
extern int16_t ABORTED; // 1 when the user cancelled

// Scans the current directory's descriptors into MD, sorted by title; gives their count.
int16_t GETSOUNDFILES();
int SORTCMP(const void *a, const void *b);

// The whole run; gives the exit status: 0 installed, 1 no driver selected, 2 none found.
int MAIN();
