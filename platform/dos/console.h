// DOS's console device, CON: the keyboard and the screen behind a handle (devices.h).
#pragma once
#include <cstdint>

// CON as DOS's console device gives it: a read takes a line typed with echo and editing, and
// hands it out, CR and LF at its end, over as many reads as ask for it; once the input has
// ended, what was typed and then nothing. A write goes to the screen through the teletype,
// tabs spread to the next multiple of 8 columns.
long CON_READ(uint8_t *dst, uint16_t count);
void CON_WRITE(const uint8_t *src, uint16_t count);
