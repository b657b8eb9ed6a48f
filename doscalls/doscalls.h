// DOSCALLS: small DOS and BIOS services, one call a job. The library keeps no state between
// calls, shows nothing, and reports failure only through its results.
#pragma once
#include <cstdint>

#include "platform/memory.h"

// Paths and directories. Paths are written as a drive letter, a colon, a backslash and the
// directory's names from the root, without a trailing backslash: C:\ or C:\DEMO\MUSIC.
uint16_t CURRENTPATH(farptr STRING);     // the current drive and directory; gives the length
uint16_t LOADPATH(farptr STRING);        // the directory the program was loaded from
uint16_t CHANGEDIRECTORY(farptr STRING); // 1, or 0 when DOS refuses

// Files.
uint16_t IFEXISTS(farptr FNAME); // 1 when the file can be opened for reading
uint16_t MDELETE(farptr FNAME);  // 1 when the file was deleted

// Keys: an ASCII code, or 256 plus the scan code for an extended key.
uint16_t GETKEY();

// The allocation hooks the application gives the library: a block of at least `siz` bytes at
// offset 4 of its segment, or null; and giving such a block back.
farptr MEMALLOC(int32_t siz);
void MEMFREE(farptr memory);
