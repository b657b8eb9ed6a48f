/*
 * Reduces the BIOS keyboard status to 1 or 0 for polling.
 */
#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"

uint16_t KEYSTAT() {
    return BIOS_KEYSTATUS() ? 1 : 0;
}
