/*
 * Drives the text console calls and reads the result back from video memory, the BIOS data area
 * and gettextinfo, so that the three views have to agree. A cell is one word, glyph in the low
 * byte and attribute in the high byte. The console calls count columns and rows from 1 within the
 * active window, while SCREEN_CELL and the BIOS cursor count from 0 over the whole screen:
 * gotoxy(5, 3) in the full window is cell (4, 2). Expected numbers below change between the two.
 */
#include "textwin/conio.h"

#include "platform/bios/video.h"
#include "platform/machine/memory.h"
#include "platform/rtl/rtl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class Conio : public ::testing::Test {
  protected:
    // Tests leave windows, attributes and a zero _wscroll behind, and these outlive the fixture
    // object. Resetting before each test keeps the results independent of the order they run in.
    void SetUp() override {
        MEMORY_RESET();
        VIDEO_RESET();
        CONIO_RESET();
    }
};

uint8_t CH(int col, int row) {
    return uint8_t(SCREEN_CELL(col, row));
}
uint8_t AT(int col, int row) {
    // 0x1E58 gives 0x1E here and 0x58 from CH.
    return uint8_t(SCREEN_CELL(col, row) >> 8);
}

// Characters of a screen row (0-based), columns [from, from + n).
std::string ROWTEXT(int row, int from, int n) {
    // The bytes are kept raw, zero and values above 0x7F included, so expected strings are written
    // as bytes too.
    std::string s;
    for (int c = from; c < from + n; c++) s += char(CH(c, row));
    return s;
}

// Absolute 0-based cursor, as the BIOS reports it.
std::pair<int, int> BIOSPOS() {
    // The bytes widen to int in the pair, which lets it be compared with make_pair(9, 4).
    uint8_t col, row;
    BIOS_GETCURSOR(&col, &row);
    return {col, row};
}

// Every row gets its own letter so that a scroll shows which row went where.
void FILLROWS() {
    // Pokes video memory directly, so the cursor and the current attribute stay as they were. Row
    // 0 becomes A and row 24 becomes Y, in 0x17 rather than the reset's 0x07, so moved cells can
    // be told from newly blanked ones.
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++)
            poke(VIDEO_SEG, uint16_t((r * SCREEN_COLS + c) * 2), uint16_t(0x1700 | ('A' + r)));
}

TEST_F(Conio, ResetGivesBlankScreenWholeWindowAndBiosFields) {
    // In the BIOS data area 0x49 is the video mode, 0x4A the column count, 0x84 the last row
    // counted from 0, and 0x61 and 0x60 the cursor's first and last scan lines.
    EXPECT_EQ(peekb(BIOS_SEG, 0x49), 3);
    EXPECT_EQ(peek(BIOS_SEG, 0x4A), 80);
    EXPECT_EQ(peekb(BIOS_SEG, 0x84), 24);
    EXPECT_EQ(peekb(BIOS_SEG, 0x61), 6);
    EXPECT_EQ(peekb(BIOS_SEG, 0x60), 7);
    EXPECT_EQ(SCREEN_CELL(0, 0), 0x0720);
    EXPECT_EQ(SCREEN_CELL(79, 24), 0x0720);
    // The last cell again, now at its byte offset 2 * (24 * 80 + 79) = 3998, which ties
    // SCREEN_CELL to the memory layout.
    EXPECT_EQ(peek(VIDEO_SEG, 2 * (24 * 80 + 79)), 0x0720);

    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.wintop, 1);
    EXPECT_EQ(ti.winright, 80);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(ti.attribute, 0x07);
    EXPECT_EQ(ti.normattr, 0x07);
    EXPECT_EQ(ti.currmode, 3);
    EXPECT_EQ(ti.screenheight, 25);
    EXPECT_EQ(ti.screenwidth, 80);
    EXPECT_EQ(ti.curx, 1);
    EXPECT_EQ(ti.cury, 1);
    EXPECT_EQ(_wscroll, 1);
}

TEST_F(Conio, ResetRestoresConsoleStateChangedByEarlierUse) {
    window(10, 5, 20, 8);
    textattr(0x4E);
    _wscroll = 0;
    // Memory is not reset here: these two calls alone have to bring the console state back.
    VIDEO_RESET();
    CONIO_RESET();
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(ti.attribute, 0x07);
    EXPECT_EQ(_wscroll, 1);
}

TEST_F(Conio, WindowMovesCursorToItsTopLeftAndCoordinatesAreRelative) {
    window(10, 5, 30, 12);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    EXPECT_EQ(BIOSPOS(), std::make_pair(9, 4));

    // Screen column 10 + 3 - 1 = 12 and row 5 + 2 - 1 = 6, which are 11 and 5 from 0.
    gotoxy(3, 2);
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
    EXPECT_EQ(BIOSPOS(), std::make_pair(11, 5));

    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 10);
    EXPECT_EQ(ti.wintop, 5);
    EXPECT_EQ(ti.winright, 30);
    EXPECT_EQ(ti.winbottom, 12);
    EXPECT_EQ(ti.curx, 3);
    EXPECT_EQ(ti.cury, 2);

    // A cursor the BIOS moved is what the console sees.
    BIOS_SETCURSOR(29, 11);
    // Column 29 from 0 is screen column 30, and 30 - 10 + 1 = 21; row 11 gives 12 - 5 + 1 = 8. A
    // position remembered from gotoxy would still say 3, 2.
    EXPECT_EQ(wherex(), 21);
    EXPECT_EQ(wherey(), 8);
}

TEST_F(Conio, InvalidWindowIsIgnored) {
    window(10, 5, 30, 12);
    // A valid window call homes the cursor, so it is moved away from 1, 1 first; a refused call
    // must leave it at 4, 3.
    gotoxy(4, 3);
    // The first four each break one screen limit, the next two have left past right or top past
    // bottom, and the last breaks all four limits.
    const int bad[][4] = {
        {0, 5, 30, 12},  {10, 0, 30, 12},  {10, 5, 81, 12},  {10, 5, 30, 26},
        {31, 5, 30, 12}, {10, 13, 30, 12}, {-5, -5, 90, 90},
    };
    for (const auto &w : bad) {
        window(w[0], w[1], w[2], w[3]);
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.winleft, 10) << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
        EXPECT_EQ(ti.wintop, 5);
        EXPECT_EQ(ti.winright, 30);
        EXPECT_EQ(ti.winbottom, 12);
        EXPECT_EQ(ti.curx, 4);
        EXPECT_EQ(ti.cury, 3);
    }
    // The edges themselves are allowed, as is a single cell.
    window(1, 1, 80, 25);
    // A refused call would leave the full window in place, so 80 and 25 below show that this one
    // was taken.
    window(80, 25, 80, 25);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 80);
    EXPECT_EQ(ti.wintop, 25);
}

TEST_F(Conio, GotoxyOutsideWindowIsIgnored) {
    window(10, 5, 30, 12); // 21 x 8
    gotoxy(5, 4);
    // Zero, one past each edge (22 and 9), a negative column, and 80, 25, which is on the screen
    // but outside the window.
    const int bad[][2] = {{0, 1}, {1, 0}, {22, 1}, {1, 9}, {-1, 3}, {80, 25}};
    for (const auto &p : bad) {
        gotoxy(p[0], p[1]);
        EXPECT_EQ(wherex(), 5) << p[0] << "," << p[1];
        EXPECT_EQ(wherey(), 4) << p[0] << "," << p[1];
    }
    // The far corner is still inside: 10 + 21 - 2 = 29 and 5 + 8 - 2 = 11.
    gotoxy(21, 8);
    EXPECT_EQ(BIOSPOS(), std::make_pair(29, 11));
}

TEST_F(Conio, PutchStoresGlyphWithAttributeAndAdvances) {
    textattr(0x1E);
    gotoxy(5, 3);
    EXPECT_EQ(putch('X'), 'X');
    EXPECT_EQ(SCREEN_CELL(4, 2), 0x1E58);
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 3);
}

TEST_F(Conio, ControlBytesOtherThanCrLfAreGlyphs) {
    gotoxy(1, 1);
    const unsigned char bytes[] = {0x1B, '[', '2', 'J', 7, 8, 9, 0, 0xFF};
    // 0xFF has to come back as 255, not as -1.
    for (unsigned char b : bytes) EXPECT_EQ(putch(b), b);
    for (int i = 0; i < int(sizeof bytes); i++) {
        EXPECT_EQ(CH(i, 0), bytes[i]) << i;
        EXPECT_EQ(AT(i, 0), 0x07) << i;
    }
    EXPECT_EQ(wherex(), int(sizeof bytes) + 1);
    EXPECT_EQ(wherey(), 1);
    // Nothing was cleared by the escape sequence.
    FILLROWS();
    gotoxy(1, 2);
    cputs("\x1b[2J\a");
    // The sixth glyph is the B from FILLROWS, so exactly five bytes were stored.
    EXPECT_EQ(ROWTEXT(1, 0, 6), std::string("\x1b[2J\aB"));
    EXPECT_EQ(CH(0, 0), 'A');
    EXPECT_EQ(CH(0, 24), 'Y');
}

TEST_F(Conio, CarriageReturnGoesToWindowLeftOnly) {
    window(10, 5, 30, 12);
    gotoxy(7, 3);
    putch('\r');
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
    // Where the cursor stood before the carriage return: column 10 + 7 - 2 = 15, row 5 + 3 - 2 =
    // 6.
    EXPECT_EQ(CH(15, 6), ' '); // nothing written
    putch('\n');
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 4);
}

TEST_F(Conio, LineFeedKeepsColumn) {
    gotoxy(7, 3);
    putch('\n');
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 4);
}

TEST_F(Conio, WrapAtRightEdgeOfWindow) {
    window(10, 5, 14, 8); // 5 wide
    // Five characters fill the row, f and g go to the next one, and the cursor ends in column 3.
    cputs("abcdefg");
    EXPECT_EQ(ROWTEXT(4, 9, 5), "abcde");
    EXPECT_EQ(ROWTEXT(5, 9, 2), "fg");
    EXPECT_EQ(CH(14, 4), ' '); // right of the window untouched
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(Conio, LineFeedAtBottomScrollsOnlyTheWindow) {
    FILLROWS();
    window(10, 5, 14, 8); // rows 4..7 (0-based), columns 9..13
    textattr(0x4F);
    // Row 4 is the window's last, so the line feed has nowhere to go and the cursor keeps its
    // place while the text moves.
    gotoxy(2, 4);
    putch('\n');
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 4);
    for (int r = 4; r < 7; r++)
        for (int c = 9; c <= 13; c++) {
            // Row 4 held E and now shows F, with the attribute it was written in.
            EXPECT_EQ(CH(c, r), 'A' + r + 1) << c << "," << r;
            EXPECT_EQ(AT(c, r), 0x17);
        }
    // The freed row is blanked in the current attribute, 0x4F, not in that of the old text.
    for (int c = 9; c <= 13; c++) EXPECT_EQ(SCREEN_CELL(c, 7), 0x4F20) << c;
    // Cells outside the window keep their row's letter.
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++) {
            if (r >= 4 && r <= 7 && c >= 9 && c <= 13) continue;
            // ASSERT stops at the first wrong cell; EXPECT could report nearly 2000 of them.
            ASSERT_EQ(SCREEN_CELL(c, r), 0x1700 | ('A' + r)) << c << "," << r;
        }
}

TEST_F(Conio, LastCellScrollsWhenWscrollIsOne) {
    FILLROWS();
    gotoxy(80, 25);
    putch('Z');
    EXPECT_EQ(CH(0, 0), 'B');
    EXPECT_EQ(CH(79, 23), 'Z'); // the written cell moved up with the rest
    // The new bottom row has the current attribute 0x07, not the 0x17 of the rows above it.
    EXPECT_EQ(SCREEN_CELL(0, 24), 0x0720);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 25);
}

TEST_F(Conio, LastCellDoesNotScrollWhenWscrollIsZero) {
    FILLROWS();
    _wscroll = 0;
    gotoxy(80, 25);
    putch('Z');
    EXPECT_EQ(CH(0, 0), 'A');
    EXPECT_EQ(CH(0, 24), 'Y');
    // Z (0x5A) stays in the corner. The cursor still wraps to column 1, so the next character
    // would go over the start of the bottom row.
    EXPECT_EQ(SCREEN_CELL(79, 24), 0x075A);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 25);
}

TEST_F(Conio, WscrollZeroWrapsToSameRow) {
    window(10, 5, 14, 8);
    _wscroll = 0;
    gotoxy(4, 2);
    // x and y take columns 4 and 5, then z wraps to column 1 of the same row. With _wscroll at 0
    // the wrap stays on its row even above the bottom one.
    cputs("xyz");
    EXPECT_EQ(ROWTEXT(5, 9, 5), "z  xy");
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 2);
    // A line feed still moves down and scrolls.
    gotoxy(1, 4);
    putch('q');
    putch('\n');
    // q was written in screen row 7 (from 0) and the line feed scrolled it to row 6.
    EXPECT_EQ(CH(9, 6), 'q');
    EXPECT_EQ(wherey(), 4);
}

TEST_F(Conio, ClrscrFillsWindowInCurrentAttribute) {
    FILLROWS();
    window(3, 2, 6, 4);
    gotoxy(3, 3);
    textattr(0x2A);
    clrscr();
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++) {
            // Window 3, 2 to 6, 4 counted from 0, both ends included.
            bool inside = r >= 1 && r <= 3 && c >= 2 && c <= 5;
            ASSERT_EQ(SCREEN_CELL(c, r), inside ? 0x2A20 : (0x1700 | ('A' + r))) << c << "," << r;
        }
}

TEST_F(Conio, AttributeBitRules) {
    // The steps run in order, each on the attribute the one before left. textcolor replaces bits
    // 0-3 and 7, textbackground bits 4-6: from 0x1E, textcolor(0x8C) keeps 0x10 and gives 0x9C.
    struct step {
        void (*op)(int);
        int arg;
        int want;
    } steps[] = {
        {textattr, 0x00, 0x00},       {textcolor, 0x0E, 0x0E},
        {textbackground, 0x01, 0x1E}, {textcolor, 0x8C, 0x9C}, // blink bit kept with the foreground
        {textcolor, 0x7F, 0x1F},      // bits 4-6 of a colour do not reach the background
        {textbackground, 0x0F, 0x7F}, // only 3 background bits
        {textbackground, 0x00, 0x0F}, {textattr, 0xCB, 0xCB},
        {textbackground, 0x02, 0xAB}, // blink bit survives a background change
        {textcolor, 0x03, 0x23},
    };
    for (const auto &s : steps) {
        s.op(s.arg);
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.attribute, s.want) << "arg " << s.arg;
        // The start-up attribute must not follow the current one.
        EXPECT_EQ(ti.normattr, 0x07);
    }
    putch('k');
    EXPECT_EQ(SCREEN_CELL(0, 0), 0x236B);
}

TEST_F(Conio, GettextPuttextRoundTrip) {
    FILLROWS();
    // Row 3, column 5 from 0 is the second cell of the second row of the rectangle copied below. A
    // row there takes 3 * 2 = 6 bytes, hence offset 6 + 2.
    poke(VIDEO_SEG, 2 * (3 * 80 + 5), 0x4E21);
    uint8_t buf[3 * 4 * 2];
    ASSERT_EQ(gettext(5, 3, 7, 6, buf), 1);
    // Row by row, char then attribute.
    EXPECT_EQ(buf[0], 'C');
    EXPECT_EQ(buf[1], 0x17);
    EXPECT_EQ(buf[6 + 2], '!');
    EXPECT_EQ(buf[6 + 3], 0x4E);
    EXPECT_EQ(buf[sizeof buf - 2], 'F');

    ASSERT_EQ(puttext(70, 20, 72, 23, buf), 1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(SCREEN_CELL(69 + c, 19 + r), SCREEN_CELL(4 + c, 2 + r)) << c << "," << r;
    // The neighbours left, right and below keep their row letters, so the copy did not spill over.
    EXPECT_EQ(SCREEN_CELL(68, 19), 0x1700 | 'T');
    EXPECT_EQ(SCREEN_CELL(72, 19), 0x1700 | 'T');
    EXPECT_EQ(SCREEN_CELL(69, 23), 0x1700 | 'X');

    uint8_t whole[80 * 25 * 2];
    ASSERT_EQ(gettext(1, 1, 80, 25, whole), 1);
    EXPECT_EQ(whole[sizeof whole - 2], 'Y');
}

TEST_F(Conio, GettextPuttextRejectBadRectangles) {
    const int bad[][4] = {
        {0, 1, 3, 3}, {1, 0, 3, 3}, {1, 1, 81, 3}, {1, 1, 3, 26}, {4, 1, 3, 3}, {1, 4, 3, 3},
    };
    // Large enough for every rectangle in the list, so one wrongly accepted shows up as a failed
    // check and not as a write past the array.
    uint8_t buf[81 * 26 * 2];
    for (const auto &b : bad) {
        for (auto &x : buf) x = 0xAA;
        EXPECT_EQ(gettext(b[0], b[1], b[2], b[3], buf), 0);
        EXPECT_EQ(buf[0], 0xAA);
        for (auto &x : buf) x = 0x55;
        EXPECT_EQ(puttext(b[0], b[1], b[2], b[3], buf), 0);
        // The page must still be blank: no 0x55 from the refused puttext reached it.
        for (int r = 0; r < SCREEN_ROWS; r++)
            for (int c = 0; c < SCREEN_COLS; c++) ASSERT_EQ(SCREEN_CELL(c, r), 0x0720);
    }
}

TEST_F(Conio, CursorShape) {
    EXPECT_TRUE(BIOS_CURSORVISIBLE());
    _setcursortype(_NOCURSOR);
    EXPECT_FALSE(BIOS_CURSORVISIBLE());
    // Bit 5 of the first scan line is what hides the cursor.
    EXPECT_EQ(peekb(BIOS_SEG, 0x61), 0x20);
    _setcursortype(_SOLIDCURSOR);
    EXPECT_TRUE(BIOS_CURSORVISIBLE());
    EXPECT_EQ(peekb(BIOS_SEG, 0x61), 0);
    EXPECT_EQ(peekb(BIOS_SEG, 0x60), 7);
    // Hidden again first, so the next check shows that the normal shape itself brings the cursor
    // back.
    _setcursortype(_NOCURSOR);
    _setcursortype(_NORMALCURSOR);
    EXPECT_TRUE(BIOS_CURSORVISIBLE());
    EXPECT_EQ(peekb(BIOS_SEG, 0x61), 6);
    EXPECT_EQ(peekb(BIOS_SEG, 0x60), 7);
}

TEST_F(Conio, CputsReturnsLastCharacter) {
    EXPECT_EQ(cputs(""), 0);
    EXPECT_EQ(wherex(), 1);
    // The last byte is returned unsigned: 0xE9 is 233, where a signed char would give -23.
    EXPECT_EQ(cputs("ab\xe9"), 0xE9);
    EXPECT_EQ(cputs("line\r\n"), '\n');
    EXPECT_EQ(ROWTEXT(0, 0, 7), "ab\xe9line");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(Conio, CprintfFormatsAndCountsBytes) {
    EXPECT_EQ(cprintf("%s=%03d|%-4x|%c", "n", 7, 0xab, '!'), 12);
    // The thirteenth cell is still blank, so the twelve bytes counted are all that was written.
    EXPECT_EQ(ROWTEXT(0, 0, 13), "n=007|ab  |! ");
    EXPECT_EQ(wherex(), 13);
    EXPECT_EQ(cprintf("%s", ""), 0);
    EXPECT_EQ(wherex(), 13);
}

TEST_F(Conio, CprintfTruncatesLongOutputSafely) {
    std::string big(10000, 'x');
    _wscroll = 0; // keep everything on one row so the count is what shows
    // The exact limit is left open, and the cursor is checked against the count returned: if n
    // were 1001, it would stand in column 1001 % 80 + 1 = 42.
    int n = cprintf("%s", big.c_str());
    EXPECT_GT(n, 1000);
    EXPECT_LT(n, 10000);
    EXPECT_EQ(wherex(), n % 80 + 1);
    EXPECT_EQ(CH(0, 0), 'x');
    EXPECT_EQ(CH(0, 1), ' ');
}

} // namespace
