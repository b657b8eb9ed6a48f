// The compiler runtime's directory search, on DOS's find first and find next, and its path
// splitter.
#pragma once
#include <cstdint>

#include "platform/dos/dos.h"

// The DTA record, as DOS fills it.
struct ffblk {
    char ff_reserved[21]; // DOS's own state of the search
    char ff_attrib;
    uint16_t ff_ftime;
    uint16_t ff_fdate;
    uint32_t ff_fsize;
    char ff_name[13];
};

// 0 with the first match in `ffblk`, or -1 when there is none.
int findfirst(const char *pathname, ffblk *ffblk, int attrib);
// 0 with the next match, or -1 when there are no more.
int findnext(ffblk *ffblk);

// The buffers of a split path, their terminators counted.
constexpr int MAXPATH = 80;
constexpr int MAXDRIVE = 3;
constexpr int MAXDIR = 66;
constexpr int MAXFILE = 9;
constexpr int MAXEXT = 5;

// The parts fnsplit found (prefixed: the program has a DIRECTORY of its own).
enum : int {
    FN_WILDCARDS = 0x01,
    FN_EXTENSION = 0x02,
    FN_FILENAME = 0x04,
    FN_DIRECTORY = 0x08,
    FN_DRIVE = 0x10,
};

// Splits a path into its drive ("C:"), directory (up to and with the last backslash or slash),
// name and extension (from the last dot on, with it), each cut to its buffer's size; a part that
// is absent is written as "". A null buffer is not written. Gives the parts found, with
// FN_WILDCARDS when the name or the extension holds a * or a ?.
int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext);
