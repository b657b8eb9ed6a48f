/*
 * Starts the BIOS by resetting the screen, then the keyboard.
 */
#include "platform/bios/bios.h"

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"

void BIOS_RESET() {
    VIDEO_RESET();
    KEYBOARD_FROM(nullptr);
}
