/*
 * Turns the mouse driver's raw answers into text-cell terms, keeping no state between calls.
 */
#include "platform/bios/mouse.h"
#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"

namespace {

constexpr uint16_t LEFT = 0, WHEEL = 0xFFFF; // the driver's numbers
constexpr uint16_t CELL = 8;                 // points a text cell is wide and high

} // namespace

uint16_t MOUSEINIT() {
    uint16_t buttons;
    return MOUSE_RESET(&buttons) == 0xFFFF ? 1 : 0;
}

uint16_t MOUSECLICKS(int16_t *COL, int16_t *ROW) {
    uint16_t count, x, y;
    // Points count from 0 but cells from 1: x = 639 gives column 639 / 8 + 1 = 80.
    MOUSE_PRESSES(LEFT, &count, &x, &y);
    *COL = int16_t(x / CELL + 1);
    *ROW = int16_t(y / CELL + 1);
    return count;
}

int16_t MOUSEWHEEL() {
    uint16_t count, x, y;
    MOUSE_PRESSES(WHEEL, &count, &x, &y);
    // The count's bits are read as signed: FFFFh gives -1.
    return int16_t(count);
}

uint16_t WAITINPUT() {
    return BIOS_WAITINPUT() ? 1 : 0;
}
