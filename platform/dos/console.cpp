// DOS's console input.
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"

uint8_t DOS_CONIN() {
    DOS_FUNCTION(0x07);
    VIDEO_SHOW(); // the user sees the screen before any wait for a key
    return KEYBOARD_READ();
}
