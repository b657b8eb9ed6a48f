#include "platform/bios/bios.h"

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/bios/video.h"

void BIOS_RESET() {
    MOUSE_CONNECT(false); // first: a pointer it drew goes with the old screen
    VIDEO_RESET();
    KEYBOARD_FROM(nullptr);
}
