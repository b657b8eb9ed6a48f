// The driver catalogue: the drivers present in the current directory, each a driver file beside
// its one-line descriptor, sorted by the descriptors' texts.
#pragma once
#include <cstdint>

// One driver of the catalogue: the text its descriptor holds and its driver file's name.
struct MIDIDRIVERS {
    char title[41];
    char file[13];
};

constexpr int MAXDRIVERS = 100;
extern MIDIDRIVERS MD[MAXDRIVERS];

extern int16_t SOUND; // index in MD of the chosen driver; -1 after a cancel

// Scans the current directory's descriptors into MD, sorted by title; gives their count.
int16_t GETSOUNDFILES();
int SORTCMP(const void *a, const void *b);
// Whether the last scan found nothing because the directory could not be read whole (DOS's
// access denied at find first or find next: one the user may not read), not because it holds no
// descriptor.
bool SCANDENIED();

// The catalogue where nobody can answer the disk-error prompt (--list, --status): GETSOUNDFILES
// in the program's directory, which it leaves current. A disk error there, and in what the
// caller reads after it, is answered with Terminate, so that the fault is named
// (TERMINATING_FAULT) and status 3 given, rather than a catalogue short of an entry or none.
int16_t CATALOGUE();

// Whether two DOS names are one, letter case aside.
bool SAMENAME(const char *a, const char *b);

// The entry of MD that a script's word names: a driver file, in any case and with or without
// ".ADV"; only when none is so named, a number as --list prints it; -1 for none.
int16_t ENTRYNAMED(const char *word, int16_t count);
