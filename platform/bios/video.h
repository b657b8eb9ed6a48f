// The BIOS video state of the colour text page: the screen is the page at B800:0000,
// the cursor of page 0 and its shape live in the BIOS data area, as on a PC.
#pragma once
#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// Mode 3, a blank screen in attribute 07h, the cursor at the top left with its normal shape.
void VIDEO_RESET();

// Where the host shows the screen: `showscreen` brings its view up to date with the text page and
// the cursor, `ringbell` rings the bell with the next update (from any thread). The host sets them
// before it boots the machine; left empty, the screen is kept in memory only.
struct videohost {
    void (*showscreen)() = nullptr;
    void (*ringbell)() = nullptr;
};
void VIDEO_HOST(const videohost &host);

// The host's view brought up to date with the screen, where there is one.
void VIDEO_SHOW();

// Interrupt 10h, function 02h and 03h: the cursor of page 0, columns and rows from 0.
void BIOS_SETCURSOR(uint8_t col, uint8_t row);
void BIOS_GETCURSOR(uint8_t *col, uint8_t *row);

// Where a screen reader reads, which on a PC is the cursor: a program that hides its cursor may
// name another place (columns and rows from 0), which holds until the cursor next moves.
// VIDEO_READER gives that place, or the cursor's while it is shown or no place is named.
void VIDEO_SETREADER(uint8_t col, uint8_t row);
void VIDEO_READER(uint8_t *col, uint8_t *row);

// Interrupt 10h, function 0Eh, the teletype output on page 0: the byte written at the cursor,
// which moves on, to the next row after the last column. Carriage return, line feed and
// backspace move the cursor instead, and bell rings the terminal's bell; the screen scrolls up
// when the cursor passes the bottom row, the new row blank in the attribute of the cell under
// the cursor. Text mode keeps each cell's attribute, so the BIOS's colour argument, which counts
// only in graphics modes, is not taken. A cursor outside the screen is first brought back onto
// its last column or row.
void BIOS_TELETYPE(uint8_t ch);

// Interrupt 10h, function 01h: the cursor's start and end scan lines; a start line with
// bit 5 set hides the cursor.
void BIOS_SETCURSORSHAPE(uint8_t start, uint8_t end);
bool BIOS_CURSORVISIBLE();

// One cell of the text page: character in the low byte, attribute in the high byte.
uint16_t SCREEN_CELL(int col, int row);
void SCREEN_PUTCELL(int col, int row, uint16_t cell);
