// WINDOW: framed text windows on the console.
#pragma once
#include <cstdint>

#include "textwin/conio.h"

// Fills the rectangle between two opposite corners (screen coordinates, any order) in background
// `bc` and foreground `fc`, frames it with frame type `bdchar` (0 single line, 1 double line) and
// writes `title` into the middle of the top edge. Leaves the whole screen as the active window
// and the window's colours as the current attribute. A rectangle one cell thin draws nothing.
void NEWWINDOW(int x1, int y1, int x2, int y2, int bc, int fc, const char *title, uint8_t bdchar);

// The frame alone, between two opposite corners relative to the active window, in the current
// attribute. Leaves _wscroll at 1.
void BOX(int x1, int y1, int x2, int y2, int type);

// Writes `str` centred on the cursor's column.
void CENTERSTRING(const char *str);
// The column where `str` centred on column x starts.
int CENTERX(int x, const char *str);

// Blanks the rectangle (x1, y1)-(x2, y2), screen coordinates, in `bc` and `fc`; the active
// window, the attribute and the cursor stay as they were.
void CLEARBOX(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t bc, uint8_t fc);

// Puts back the active window, the attribute and the cursor recorded in `ti`.
void PUTTEXTINFO(const text_info *ti);
