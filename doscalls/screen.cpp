/*
 * Draws text by storing character and attribute pairs straight into video memory, clipped to the
 * screen, while the cursor and plain line output go through the BIOS.
 */
#include <algorithm>

#include "doscalls/doscalls.h"
#include "platform/bios/video.h"

namespace {

void PUTCELL(int col, int row, uint8_t ch, uint8_t attr) {
    poke(VIDEO_SEG, uint16_t((row * SCREEN_COLS + col) * 2), uint16_t(attr << 8 | ch));
}

} // namespace

void TPRINT(int16_t XLOC, int16_t YLOC, int16_t LN, farptr STRING, uint16_t COLOR) {
    bool absent = STRING.off == 0;
    // Wider than 16 bits from here: a field as long as a long string is still cut to the row.
    int len = LN;
    // Length 0 stands for the string's own length plus one blank behind it.
    if (len == 0) {
        if (absent) return;
        len = FARLEN(STRING) + 1;
    }
    if (YLOC < 0 || YLOC >= SCREEN_ROWS || XLOC >= SCREEN_COLS || len < 0) return;
    int col = XLOC, skip = 0;
    // At column -3 a field of 10 loses its first three characters and shows 7 from column 0.
    if (col < 0) {
        skip = -col;
        len -= skip;
        if (len <= 0) return;
        col = 0;
    }
    len = std::min(len, SCREEN_COLS - col);
    // Cells past the string's end become blanks, so an absent string clears the field.
    int chars = absent ? 0 : std::clamp(int(FARLEN(STRING)) - skip, 0, len);
    for (int i = 0; i < len; i++) {
        uint8_t ch = i < chars ? peekb(STRING.seg, uint16_t(STRING.off + skip + i)) : ' ';
        PUTCELL(col + i, YLOC, ch, uint8_t(COLOR));
    }
}

void TCOLOR(uint16_t XLOC, uint16_t YLOC, uint16_t LEN, uint16_t COLOR) {
    // A run past the row's end goes on in the next row, up to the last cell.
    uint32_t from = uint32_t(YLOC) * SCREEN_COLS + XLOC;
    uint32_t to = std::min<uint32_t>(from + LEN, SCREEN_COLS * SCREEN_ROWS);
    for (uint32_t cell = from; cell < to; cell++)
        pokeb(VIDEO_SEG, uint16_t(cell * 2 + 1), uint8_t(COLOR));
}

void TEXTCURSOR(uint16_t XLOC, uint16_t YLOC) {
    BIOS_SETCURSOR(uint8_t(XLOC), uint8_t(YLOC));
}

void WRITELN(farptr STRING) {
    for (uint16_t i = 0, n = FARLEN(STRING); i < n; i++) {
        uint8_t ch = peekb(STRING.seg, uint16_t(STRING.off + i));
        BIOS_TELETYPE(ch);
        if (ch == '\n') BIOS_TELETYPE('\r');
    }
}
