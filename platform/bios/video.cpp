/*
 * Keeps the text page and the cursor in the machine's memory, reached through peek and poke.
 * Teletype output reads the cursor there, changes the page, and stores the cursor last through
 * BIOS_SETCURSOR, which also drops any place named for a screen reader. The host's callbacks stay
 * outside that memory, and VIDEO_RESET leaves them installed. Writing a cell does not repaint;
 * VIDEO_SHOW asks the host for that.
 */
#include "platform/bios/video.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/memory.h"

namespace {

videohost HOST;

// The place named for a screen reader, while the cursor has not moved since.
bool READERNAMED = false;
uint8_t READERCOL = 0, READERROW = 0;

// BIOS data area offsets of the video state.
constexpr uint16_t BDA_MODE = 0x49;
constexpr uint16_t BDA_COLS = 0x4A;
constexpr uint16_t BDA_CURSORCOL = 0x50; // page 0; the row follows it
constexpr uint16_t BDA_CURSORROW = 0x51;
constexpr uint16_t BDA_CURSOREND = 0x60;
constexpr uint16_t BDA_CURSORSTART = 0x61;
constexpr uint16_t BDA_ROWSMINUS1 = 0x84;

constexpr uint16_t ROWBYTES = SCREEN_COLS * 2;

// Two bytes a cell, row by row: column 79 of row 24 is at (24 * 80 + 79) * 2 = 3998. Nothing is
// checked here, so callers must stay within the page.
uint16_t CELLOFF(int col, int row) {
    return uint16_t((row * SCREEN_COLS + col) * 2);
}

// The whole page one row up; the bottom row blank in `attr`.
void SCROLLPAGE(uint8_t attr) {
    uint8_t *page = FARADDR(VIDEO_SEG, 0);
    // The two areas overlap, 3840 bytes moving down by 160 addresses, so this must be memmove.
    std::memmove(page, page + ROWBYTES, size_t(ROWBYTES) * (SCREEN_ROWS - 1));
    for (int col = 0; col < SCREEN_COLS; col++)
        poke(VIDEO_SEG, CELLOFF(col, SCREEN_ROWS - 1), uint16_t(attr << 8 | ' '));
}

} // namespace

void VIDEO_RESET() {
    pokeb(BIOS_SEG, BDA_MODE, 3);
    poke(BIOS_SEG, BDA_COLS, SCREEN_COLS);
    pokeb(BIOS_SEG, BDA_ROWSMINUS1, SCREEN_ROWS - 1);
    for (int i = 0; i < SCREEN_COLS * SCREEN_ROWS; i++) poke(VIDEO_SEG, uint16_t(i * 2), 0x0720);
    BIOS_SETCURSOR(0, 0);
    BIOS_SETCURSORSHAPE(6, 7);
}

void VIDEO_HOST(const videohost &host) {
    HOST = host;
}

void VIDEO_SHOW() {
    if (HOST.showscreen) HOST.showscreen();
}

void BIOS_SETCURSOR(uint8_t col, uint8_t row) {
    READERNAMED = false;
    pokeb(BIOS_SEG, BDA_CURSORCOL, col);
    pokeb(BIOS_SEG, BDA_CURSORROW, row);
}

void BIOS_GETCURSOR(uint8_t *col, uint8_t *row) {
    *col = peekb(BIOS_SEG, BDA_CURSORCOL);
    *row = peekb(BIOS_SEG, BDA_CURSORROW);
}

void VIDEO_SETREADER(uint8_t col, uint8_t row) {
    READERNAMED = true;
    READERCOL = col;
    READERROW = row;
}

void VIDEO_READER(uint8_t *col, uint8_t *row) {
    BIOS_GETCURSOR(col, row);
    if (!READERNAMED || BIOS_CURSORVISIBLE()) return;
    *col = READERCOL;
    *row = READERROW;
}

void BIOS_TELETYPE(uint8_t ch) {
    if (ch == '\a') {
        if (HOST.ringbell) HOST.ringbell();
        // Leaves before the cursor is stored, so a place named for the reader outlasts a bell.
        return;
    }
    uint8_t c, r;
    BIOS_GETCURSOR(&c, &r);
    // Keeps CELLOFF within the page: a stored column of 200 becomes 79.
    int col = std::min<int>(c, SCREEN_COLS - 1), row = std::min<int>(r, SCREEN_ROWS - 1);
    switch (ch) {
    case '\r': col = 0; break;
    case '\n': row++; break;
    case '\b': col = std::max(col - 1, 0); break;
    default:
        pokeb(VIDEO_SEG, CELLOFF(col, row), ch);
        if (++col == SCREEN_COLS) {
            col = 0;
            row++;
        }
    }
    if (row == SCREEN_ROWS) {
        row--;
        // The attribute is read before the page moves: after a character at column 79 of row 24,
        // it comes from column 0 of row 24.
        SCROLLPAGE(uint8_t(SCREEN_CELL(col, row) >> 8));
    }
    BIOS_SETCURSOR(uint8_t(col), uint8_t(row));
}

void BIOS_SETCURSORSHAPE(uint8_t start, uint8_t end) {
    pokeb(BIOS_SEG, BDA_CURSORSTART, start);
    pokeb(BIOS_SEG, BDA_CURSOREND, end);
}

bool BIOS_CURSORVISIBLE() {
    return (peekb(BIOS_SEG, BDA_CURSORSTART) & 0x20) == 0;
}

uint16_t SCREEN_CELL(int col, int row) {
    return peek(VIDEO_SEG, CELLOFF(col, row));
}

void SCREEN_PUTCELL(int col, int row, uint16_t cell) {
    poke(VIDEO_SEG, CELLOFF(col, row), cell);
}
