#include "platform/video.h"

#include "platform/memory.h"

namespace {

// BIOS data area offsets of the video state.
constexpr uint16_t BDA_MODE = 0x49;
constexpr uint16_t BDA_COLS = 0x4A;
constexpr uint16_t BDA_CURSORCOL = 0x50; // page 0; the row follows it
constexpr uint16_t BDA_CURSORROW = 0x51;
constexpr uint16_t BDA_CURSOREND = 0x60;
constexpr uint16_t BDA_CURSORSTART = 0x61;
constexpr uint16_t BDA_ROWSMINUS1 = 0x84;

} // namespace

void VIDEO_RESET() {
    pokeb(BIOS_SEG, BDA_MODE, 3);
    poke(BIOS_SEG, BDA_COLS, SCREEN_COLS);
    pokeb(BIOS_SEG, BDA_ROWSMINUS1, SCREEN_ROWS - 1);
    for (int i = 0; i < SCREEN_COLS * SCREEN_ROWS; i++) poke(VIDEO_SEG, uint16_t(i * 2), 0x0720);
    BIOS_SETCURSOR(0, 0);
    BIOS_SETCURSORSHAPE(6, 7);
    // The console takes its attribute from the screen, so it comes after the blank page.
    CONIO_RESET();
}

void BIOS_SETCURSOR(uint8_t col, uint8_t row) {
    pokeb(BIOS_SEG, BDA_CURSORCOL, col);
    pokeb(BIOS_SEG, BDA_CURSORROW, row);
}

void BIOS_GETCURSOR(uint8_t *col, uint8_t *row) {
    *col = peekb(BIOS_SEG, BDA_CURSORCOL);
    *row = peekb(BIOS_SEG, BDA_CURSORROW);
}

void BIOS_SETCURSORSHAPE(uint8_t start, uint8_t end) {
    pokeb(BIOS_SEG, BDA_CURSORSTART, start);
    pokeb(BIOS_SEG, BDA_CURSOREND, end);
}

bool BIOS_CURSORVISIBLE() {
    return (peekb(BIOS_SEG, BDA_CURSORSTART) & 0x20) == 0;
}

uint16_t SCREEN_CELL(int col, int row) {
    return peek(VIDEO_SEG, uint16_t((row * SCREEN_COLS + col) * 2));
}
