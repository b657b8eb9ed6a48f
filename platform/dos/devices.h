// DOS's character devices behind a handle (names.h names them): each read or write gives the
// bytes moved, or -1 with errno, as the handle services take a host call's result.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/names.h"

// `name` is the device's name as the program gave it, for a critical error's report.
long DEVICE_READ(dosdevice device, const std::string &name, uint8_t *dst, uint16_t count);
long DEVICE_WRITE(dosdevice device, const std::string &name, const uint8_t *src, uint16_t count);

// CON as DOS's console device gives it: a read takes a line typed with echo and editing, and
// hands it out, CR and LF at its end, over as many reads as ask for it; once the input has
// ended, what was typed and then nothing. A write goes to the screen through the teletype,
// tabs spread to the next multiple of 8 columns.
long CON_READ(uint8_t *dst, uint16_t count);
void CON_WRITE(const uint8_t *src, uint16_t count);
