#include "platform/bios/mouse.h"

#include <algorithm>
#include <utility>

#include "platform/bios/video.h"

namespace {

constexpr int CELL = 8; // points a cell is wide and high
constexpr uint16_t WIDTH = SCREEN_COLS * CELL, HEIGHT = SCREEN_ROWS * CELL;
constexpr uint16_t WHEEL = 0xFFFF; // the wheel's number in functions 05h and 06h
constexpr int BUTTONS = 3;

// A button's presses or releases since the program last asked, and where the last was.
struct tally {
    uint16_t count = 0, x = 0, y = 0;
};

// The pointer as drawn on the text page: its cell, what the cell held, and what it made of it.
struct drawn {
    bool on = false;
    int col = 0, row = 0;
    uint16_t under = 0, shown = 0;
};

struct driver {
    bool present = false;
    bool asked = false; // a program reset the driver
    bool news = false;
    uint8_t down = 0; // the buttons held, bit 0 left
    uint16_t x = 0, y = 0;
    uint16_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int counter = -1; // the pointer is shown at 0
    tally presses[BUTTONS], releases[BUTTONS];
    int16_t wheel = 0;
    uint16_t wheelx = 0, wheely = 0;
};

driver MOUSE;
drawn POINTER;

void UNDRAW() {
    if (!POINTER.on) return;
    if (SCREEN_CELL(POINTER.col, POINTER.row) == POINTER.shown)
        SCREEN_PUTCELL(POINTER.col, POINTER.row, POINTER.under);
    POINTER.on = false;
}

// The text-mode pointer of a PC's driver: the cell's character in its colours inverted.
void DRAW() {
    UNDRAW();
    if (MOUSE.counter < 0) return;
    POINTER.col = MOUSE.x / CELL;
    POINTER.row = MOUSE.y / CELL;
    POINTER.under = SCREEN_CELL(POINTER.col, POINTER.row);
    POINTER.shown = uint16_t((POINTER.under & 0x77FF) ^ 0x7700);
    SCREEN_PUTCELL(POINTER.col, POINTER.row, POINTER.shown);
    POINTER.on = true;
}

void MOVETO(int x, int y) {
    MOUSE.x = uint16_t(std::clamp<int>(x, MOUSE.xmin, MOUSE.xmax));
    MOUSE.y = uint16_t(std::clamp<int>(y, MOUSE.ymin, MOUSE.ymax));
    if (MOUSE.counter == 0) DRAW();
}

void RESET() {
    UNDRAW();
    MOUSE.counter = -1;
    MOUSE.xmin = MOUSE.ymin = 0;
    MOUSE.xmax = WIDTH - 1;
    MOUSE.ymax = HEIGHT - 1;
    MOUSE.x = WIDTH / 2;
    MOUSE.y = HEIGHT / 2;
    for (int b = 0; b < BUTTONS; b++) MOUSE.presses[b] = MOUSE.releases[b] = tally{};
    MOUSE.wheel = 0;
    MOUSE.wheelx = MOUSE.wheely = 0;
}

void COUNT(tally &t) {
    t.count++;
    t.x = MOUSE.x;
    t.y = MOUSE.y;
}

uint16_t TAKE(tally *tallies, uint16_t button, uint16_t *count, uint16_t *x, uint16_t *y) {
    tally t;
    if (MOUSE.present && button < BUTTONS) std::swap(t, tallies[button]);
    *count = t.count;
    *x = t.x;
    *y = t.y;
    return MOUSE.present ? MOUSE.down : 0;
}

// A range on the virtual screen, its ends in either order.
void RANGE(uint16_t a, uint16_t b, uint16_t size, uint16_t *min, uint16_t *max) {
    if (!MOUSE.present) return;
    *min = std::min<uint16_t>(std::min(a, b), size - 1);
    *max = std::min<uint16_t>(std::max(a, b), size - 1);
    MOVETO(MOUSE.x, MOUSE.y);
}

} // namespace

void MOUSE_CONNECT(bool present) {
    UNDRAW();
    MOUSE = driver{};
    MOUSE.present = present;
    RESET();
}

void MOUSE_EVENT(const mouseevent &e) {
    if (!MOUSE.present) return;
    MOUSE.news = true;
    MOVETO(e.col * CELL, e.row * CELL);
    if (e.act == MOUSE_WHEEL) {
        MOUSE.wheel = int16_t(MOUSE.wheel + e.notches);
        MOUSE.wheelx = MOUSE.x;
        MOUSE.wheely = MOUSE.y;
    }
    if (e.act == MOUSE_PRESS && e.button < BUTTONS) {
        MOUSE.down |= uint8_t(1 << e.button);
        COUNT(MOUSE.presses[e.button]);
    }
    // A release counts for a button that was down.
    for (int b = 0; b < BUTTONS && e.act == MOUSE_RELEASE; b++) {
        uint8_t bit = uint8_t(1 << b);
        if ((e.button != b && e.button != MOUSE_ALLBUTTONS) || !(MOUSE.down & bit)) continue;
        MOUSE.down &= uint8_t(~bit);
        COUNT(MOUSE.releases[b]);
    }
}

bool MOUSE_ASKED() {
    return MOUSE.asked;
}

bool MOUSE_NEWS() {
    return std::exchange(MOUSE.news, false);
}

uint16_t MOUSE_RESET(uint16_t *buttons) {
    *buttons = MOUSE.present ? BUTTONS : 0;
    if (!MOUSE.present) return 0;
    RESET();
    MOUSE.asked = true;
    return 0xFFFF;
}

void MOUSE_SHOW() {
    if (!MOUSE.present || MOUSE.counter == 0) return;
    if (++MOUSE.counter == 0) DRAW();
}

void MOUSE_HIDE() {
    if (!MOUSE.present) return;
    MOUSE.counter--;
    UNDRAW();
}

uint16_t MOUSE_STATUS(uint16_t *x, uint16_t *y) {
    *x = MOUSE.present ? MOUSE.x : 0;
    *y = MOUSE.present ? MOUSE.y : 0;
    return MOUSE.present ? MOUSE.down : 0;
}

void MOUSE_SETPOS(uint16_t x, uint16_t y) {
    if (MOUSE.present) MOVETO(x, y);
}

uint16_t MOUSE_PRESSES(uint16_t button, uint16_t *count, uint16_t *x, uint16_t *y) {
    if (button != WHEEL || !MOUSE.present) return TAKE(MOUSE.presses, button, count, x, y);
    *count = uint16_t(std::exchange(MOUSE.wheel, int16_t(0)));
    *x = MOUSE.wheelx;
    *y = MOUSE.wheely;
    return MOUSE.down;
}

uint16_t MOUSE_RELEASES(uint16_t button, uint16_t *count, uint16_t *x, uint16_t *y) {
    return TAKE(MOUSE.releases, button, count, x, y);
}

void MOUSE_XRANGE(uint16_t min, uint16_t max) {
    RANGE(min, max, WIDTH, &MOUSE.xmin, &MOUSE.xmax);
}

void MOUSE_YRANGE(uint16_t min, uint16_t max) {
    RANGE(min, max, HEIGHT, &MOUSE.ymin, &MOUSE.ymax);
}
