// The compiler runtime's directory search, on DOS's find first and find next.
#pragma once
#include <cstdint>

#include "platform/dos.h"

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
