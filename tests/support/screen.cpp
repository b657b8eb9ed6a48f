/*
 * Reads the text page cell by cell, the character in the low byte and the attribute in the high
 * byte, and converts from the 1-based coordinates of the tests to the 0-based ones of SCREEN_CELL.
 * USERPAGE and EXPECT_USERPAGE work as a pair around a run: the first returns the page that the
 * second compares with.
 */
#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include "platform/bios/video.h"
#include "platform/host/cp437.h"
#include "platform/machine/memory.h"
#include "textwin/conio.h"

namespace {

// Covers code points up to U+FFFF: U+2588 becomes E2 96 88.
void UTF8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string GLYPHS(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; x++) UTF8(s, CP437_GLYPH(uint8_t(SCREEN_CELL(x - 1, y - 1))));
    return s;
}

uint8_t ATTR(int x, int y) {
    return uint8_t(SCREEN_CELL(x - 1, y - 1) >> 8);
}

std::vector<uint16_t> PAGE() {
    std::vector<uint16_t> cells;
    for (int y = 0; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLS; x++) cells.push_back(SCREEN_CELL(x, y));
    return cells;
}

std::vector<uint16_t> USERPAGE() {
    // Covers 80 x 25 cells of two bytes. Attributes repeat after 251 cells and characters after
    // 90, so no two cells are equal and a shifted page shows up. Cell 100 gets attribute 101 and
    // character 43.
    for (int i = 0; i < 2000; i++)
        poke(VIDEO_SEG, uint16_t(i * 2), uint16_t((i % 251 + 1) << 8 | (33 + i % 90)));
    // The window comes before gotoxy, whose coordinates count from the window's corner.
    window(5, 5, 40, 12);
    textattr(0x1E);
    gotoxy(3, 4);
    _setcursortype(_NORMALCURSOR);
    return PAGE();
}

void EXPECT_USERPAGE(const std::vector<uint16_t> &before, const std::string &what) {
    std::vector<uint16_t> after = PAGE();
    // The first differing cell ends this function, so the settings below are compared only for an
    // equal page.
    for (size_t i = 0; i < after.size(); i++)
        ASSERT_EQ(after[i], before[i]) << what << " cell " << i;
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 5) << what;
    EXPECT_EQ(ti.wintop, 5) << what;
    EXPECT_EQ(ti.winright, 40) << what;
    EXPECT_EQ(ti.winbottom, 12) << what;
    EXPECT_EQ(ti.attribute, 0x1E) << what;
    EXPECT_EQ(wherex(), 3) << what;
    EXPECT_EQ(wherey(), 4) << what;
    EXPECT_TRUE(BIOS_CURSORVISIBLE()) << what;
}
