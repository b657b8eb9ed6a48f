// The mouse driver of interrupt 33h, loaded as DOS users had one, in the 80x25 text mode: a
// virtual screen of 640x200 points, a cell 8 points wide and 8 high, so that a position is a
// cell's column x 8 and row x 8. The host gives it what its mouse does; a program asks it
// through the services below, one a function.
#pragma once
#include <cstdint>

constexpr uint8_t MOUSE_ALLBUTTONS = 3;

// What the host's mouse did, at a cell of the screen (columns and rows from 0).
enum mouseact : uint8_t { MOUSE_PRESS, MOUSE_RELEASE, MOUSE_MOVE, MOUSE_WHEEL };
struct mouseevent {
    mouseact act = MOUSE_MOVE;
    uint8_t button = 0; // pressed or released: 0 left, 1 right, 2 middle, as the driver counts,
                        // or MOUSE_ALLBUTTONS released: every button held
    int8_t notches = 0; // the wheel's turn: towards the user positive
    int col = 0, row = 0;
};

// The host has a mouse behind the driver, or none (BIOS_RESET leaves none): the driver as
// after its reset, every button up.
void MOUSE_CONNECT(bool present);

// The mouse did `e`: the pointer moves to its cell, kept within the range, and a press, a
// release or a turn of the wheel is counted.
void MOUSE_EVENT(const mouseevent &e);

// Whether a program has reset the driver since the mouse was connected, as a program that means
// to use the mouse does first.
bool MOUSE_ASKED();

// Whether the mouse did anything since the last call; the call takes the news.
bool MOUSE_NEWS();

// Function 00h, reset and presence: FFFFh with the count of buttons in `buttons` when a mouse
// is there, 0 when none. The pointer hidden (its counter at -1) in the screen's middle, the range
// the whole screen, the counts 0. With no mouse, every other service does nothing and gives 0.
uint16_t MOUSE_RESET(uint16_t *buttons);

// Functions 01h and 02h: the pointer shown once the counter comes back to 0 (it goes no higher),
// and hidden by every hide. A shown pointer is its cell in inverse colours; hiding or moving it
// gives the cell back, unless the program wrote there meanwhile.
void MOUSE_SHOW();
void MOUSE_HIDE();

// Function 03h: the buttons down (bit 0 left, 1 right, 2 middle) and the position.
uint16_t MOUSE_STATUS(uint16_t *x, uint16_t *y);

// Function 04h: the pointer to (x, y), kept within the range.
void MOUSE_SETPOS(uint16_t x, uint16_t y);

// Functions 05h and 06h: the buttons down, and for `button` its presses (or releases) since the
// last call, which starts them again from 0, and the position of the last. Button FFFFh is the
// wheel, whose notches since the last call come signed in `count`, towards the user positive.
uint16_t MOUSE_PRESSES(uint16_t button, uint16_t *count, uint16_t *x, uint16_t *y);
uint16_t MOUSE_RELEASES(uint16_t button, uint16_t *count, uint16_t *x, uint16_t *y);

// Functions 07h and 08h: the pointer's horizontal and vertical range, the ends taken in either
// order; the pointer is brought into it at once.
void MOUSE_XRANGE(uint16_t min, uint16_t max);
void MOUSE_YRANGE(uint16_t min, uint16_t max);
