// DOS's character devices behind a handle (names.h names them): each read or write gives the
// bytes moved, or -1 with errno, as the handle services take a host call's result.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/names.h"

// `name` is the device's name as the program gave it, for a critical error's report.
long DEVICE_READ(dosdevice device, const std::string &name, uint8_t *dst, uint16_t count);
long DEVICE_WRITE(dosdevice device, const std::string &name, const uint8_t *src, uint16_t count);
