// Framed windows, centred text and cleared rectangles, cell for cell on the text page, and the
// console state each operation leaves.
#include "textwin/window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios/video.h"
#include "platform/machine/memory.h"
#include "platform/rtl/rtl.h"
#include "tests/support/screen.h"

namespace {

struct Window : testing::Test {
    // The active window, the attribute and _wscroll are global, and some tests here end with
    // _wscroll at 0 in a small window.
    void SetUp() override {
        MEMORY_RESET();
        VIDEO_RESET();
        CONIO_RESET();
    }
};

// Takes a string, not a char, because a line glyph such as ─ is several bytes in UTF-8. With n at
// 0 the result is empty.
std::string REPEAT(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Every cell of the rectangle has the attribute.
void EXPECT_FILLED(int x1, int y1, int x2, int y2, uint8_t attr) {
    // Corners are 1-based and included. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) ASSERT_EQ(ATTR(x, y), attr) << x << "," << y;
}

// text_info has no place for _wscroll, so it is kept beside it to compare the whole state at once.
struct state {
    text_info ti;
    int wscroll;
};

state NOW() {
    state s{{}, _wscroll};
    gettextinfo(&s.ti);
    return s;
}

// Leaves out the mode, the screen size and the start-up attribute. The cursor is relative to the
// window, so it names the same screen cell only because the window edges are compared too.
void EXPECT_SAME(const state &a, const state &b) {
    EXPECT_EQ(a.ti.winleft, b.ti.winleft);
    EXPECT_EQ(a.ti.wintop, b.ti.wintop);
    EXPECT_EQ(a.ti.winright, b.ti.winright);
    EXPECT_EQ(a.ti.winbottom, b.ti.winbottom);
    EXPECT_EQ(a.ti.attribute, b.ti.attribute);
    EXPECT_EQ(a.ti.curx, b.ti.curx);
    EXPECT_EQ(a.ti.cury, b.ti.cury);
    EXPECT_EQ(a.wscroll, b.wscroll);
}

// A state no operation would leave by chance: a small window, an odd attribute, the cursor
// inside the window, _wscroll off.
state ODDSTATE() {
    // The window comes first, since setting it homes the cursor. 4, 3 is then column 33, row 10 of
    // the screen.
    window(30, 8, 50, 12);
    textattr(0x5A);
    gotoxy(4, 3);
    _wscroll = 0;
    return NOW();
}

TEST_F(Window, TheMainScreenIsFramedToItsLastCellWithoutAScroll) {
    NEWWINDOW(1, 1, 80, 25, 1, 15, "HARVOX Setup", 0);
    // The title has 12 characters, so its leading blank goes to 1 + 40 - 6 - 1 = 34, behind the
    // corner and 32 line cells.
    EXPECT_EQ(GLYPHS(1), "┌" + REPEAT("─", 32) + " HARVOX Setup " + REPEAT("─", 32) + "┐");
    for (int y = 2; y <= 24; y++) EXPECT_EQ(GLYPHS(y), "│" + std::string(78, ' ') + "│") << y;
    EXPECT_EQ(GLYPHS(25), "└" + REPEAT("─", 78) + "┘");
    // Background 1 * 16 + foreground 15. The corner at 80, 25 is covered too, and a scroll would
    // have moved the top edge checked above.
    EXPECT_FILLED(1, 1, 80, 25, 0x1F);
    state s = NOW();
    EXPECT_EQ(s.ti.winleft, 1);
    EXPECT_EQ(s.ti.wintop, 1);
    EXPECT_EQ(s.ti.winright, 80);
    EXPECT_EQ(s.ti.winbottom, 25);
    EXPECT_EQ(s.ti.attribute, 0x1F);
    EXPECT_EQ(s.wscroll, 1);
    // Behind the title's trailing blank, the last character written.
    EXPECT_EQ(s.ti.curx, 48);
    EXPECT_EQ(s.ti.cury, 1);
}

TEST_F(Window, AnyTwoOppositeCornersDrawTheSameWindow) {
    NEWWINDOW(16, 6, 63, 20, 7, 0, "Midi Drivers Available", 1);
    // The page is compared as whole words, attributes included, with the window drawn from ordered
    // corners.
    std::vector<uint16_t> expected = PAGE();
    const int corners[][4] = {{63, 20, 16, 6}, {63, 6, 16, 20}, {16, 20, 63, 6}};
    for (const auto &c : corners) {
        // Without the reset, the window already on the page would let a call that drew nothing
        // pass.
        VIDEO_RESET();
        CONIO_RESET();
        NEWWINDOW(c[0], c[1], c[2], c[3], 7, 0, "Midi Drivers Available", 1);
        EXPECT_EQ(PAGE(), expected) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

TEST_F(Window, TheListBoxTitleStandsBetweenTwoBlanksInTheMiddleOfTheTopEdge) {
    NEWWINDOW(16, 6, 63, 9, 7, 0, "Midi Drivers Available", 1);
    // The window is 48 wide and the title 22, so the leading blank is at 16 + 24 - 11 - 1 = 28 and
    // the title fills 29 to 50.
    EXPECT_EQ(GLYPHS(6, 16, 63),
              "╔" + REPEAT("═", 11) + " Midi Drivers Available " + REPEAT("═", 11) + "╗");
    EXPECT_EQ(GLYPHS(6, 28, 28), " ");
    EXPECT_EQ(GLYPHS(6, 29, 50), "Midi Drivers Available");
    EXPECT_EQ(GLYPHS(6, 51, 51), " ");
    EXPECT_EQ(GLYPHS(7, 16, 63), "║" + std::string(46, ' ') + "║");
    EXPECT_EQ(GLYPHS(9, 16, 63), "╚" + REPEAT("═", 46) + "╝");
    EXPECT_FILLED(16, 6, 63, 9, 0x70);
    // Nothing outside the rectangle.
    EXPECT_EQ(ATTR(15, 6), 0x07);
    EXPECT_EQ(ATTR(64, 9), 0x07);
    EXPECT_EQ(ATTR(16, 10), 0x07);
}

TEST_F(Window, TitlesAreCutAndPlacedByTheWindowsWidth) {
    // Most rows use x1 = 10 and x2 = 21, so w = 12 and at most 6 characters are kept. For ABC the
    // leading blank is at 10 + 6 - 1 - 1 = 14, which leaves three line cells on the left and two
    // on the right.
    struct row {
        int x1, x2;
        const char *title;
        std::string top;
    } rows[] = {
        // Six columns or fewer, or no title: an unbroken edge.
        {10, 15, "Title", "┌────┐"},
        {10, 20, "", "┌" + REPEAT("─", 9) + "┐"},
        // Seven columns: the first character alone, in x1 + 2 to x1 + 4.
        {10, 16, "Xyz", "┌─ X ─┐"},
        // w - 6 characters or more keep the first w - 6, from x1 + 2 to x2 - 2.
        {10, 21, "ABCDEFGHIJ", "┌─ ABCDEF ─┐"},
        {10, 21, "ABCDEF", "┌─ ABCDEF ─┐"},
        // An odd length leaves the extra line on the right.
        {10, 21, "ABC", "┌─── ABC ──┐"},
        {10, 21, "AB", "┌─── AB ───┐"},
        // One short of the most, and a title of one character.
        {10, 21, "ABCDE", "┌── ABCDE ─┐"},
        {10, 21, "X", "┌──── X ───┐"},
    };
    for (const row &r : rows) {
        VIDEO_RESET();
        CONIO_RESET();
        NEWWINDOW(r.x1, 5, r.x2, 8, 4, 15, r.title, 0);
        EXPECT_EQ(GLYPHS(5, r.x1, r.x2), r.top) << "\"" << r.title << "\" " << r.x1 << "-" << r.x2;
    }
}

TEST_F(Window, TwoColumnsHaveCornersOnlyAndTwoRowsHaveNoSides) {
    // With x2 = x1 + 1 the edge has no cells between its corners, and the two vertical lines
    // touch.
    NEWWINDOW(10, 5, 11, 8, 1, 15, "", 1);
    EXPECT_EQ(GLYPHS(5, 10, 11), "╔╗");
    EXPECT_EQ(GLYPHS(6, 10, 11), "║║");
    EXPECT_EQ(GLYPHS(7, 10, 11), "║║");
    EXPECT_EQ(GLYPHS(8, 10, 11), "╚╝");
    // With y2 = y1 + 1 no row lies between the edges, so the bottom edge follows the top one
    // directly.
    NEWWINDOW(20, 5, 25, 6, 1, 15, "", 0);
    EXPECT_EQ(GLYPHS(5, 20, 25), "┌────┐");
    EXPECT_EQ(GLYPHS(6, 20, 25), "└────┘");
    EXPECT_EQ(GLYPHS(7, 20, 25), "      ");
}

TEST_F(Window, AThinRectangleDrawsNothingAndChangesNoState) {
    // One column, then one row.
    const int corners[][4] = {{10, 5, 10, 9}, {10, 5, 20, 5}};
    for (const auto &c : corners) {
        VIDEO_RESET();
        CONIO_RESET();
        std::vector<uint16_t> page = PAGE();
        // _wscroll is 0 here and BOX would set it to 1, so finding it unchanged shows that
        // NEWWINDOW returned before calling BOX.
        state before = ODDSTATE();
        NEWWINDOW(c[0], c[1], c[2], c[3], 4, 15, "Title", 0);
        EXPECT_EQ(PAGE(), page);
        EXPECT_SAME(NOW(), before);
    }
}

TEST_F(Window, BoxDrawsInTheCurrentAttributeAndLeavesWscrollOn) {
    textattr(0x2E);
    // Set to 0 so that the 1 found afterwards must come from BOX.
    _wscroll = 0;
    BOX(3, 3, 6, 5, 1);
    EXPECT_EQ(GLYPHS(3, 3, 6), "╔══╗");
    EXPECT_EQ(GLYPHS(4, 3, 6), "║  ║");
    EXPECT_EQ(ATTR(3, 3), 0x2E);
    // The inside is not touched.
    EXPECT_EQ(ATTR(4, 4), 0x07);
    EXPECT_EQ(NOW().ti.attribute, 0x2E);
    EXPECT_EQ(_wscroll, 1);
    _wscroll = 0;
    std::vector<uint16_t> page = PAGE();
    // A single column draws nothing, yet _wscroll is still switched on, unlike with NEWWINDOW.
    BOX(3, 3, 3, 9, 0);
    EXPECT_EQ(PAGE(), page);
    EXPECT_EQ(_wscroll, 1);
}

TEST_F(Window, CenteredStringsOfEvenAndOddLength) {
    textattr(0x1F);
    gotoxy(40, 3);
    // 26 characters around column 40 start at 40 - 13 + 1 = 28 and end at 53, which leaves the
    // cursor in 54.
    CENTERSTRING("Midi Driver Selection Menu");
    EXPECT_EQ(GLYPHS(3, 28, 53), "Midi Driver Selection Menu");
    EXPECT_EQ(GLYPHS(3, 27, 27) + GLYPHS(3, 54, 54), "  ");
    EXPECT_EQ(wherex(), 54);
    gotoxy(40, 24);
    // 25 characters: half is rounded down to 12, so the start is 40 - 12 + 1 = 29 and the end is
    // again 53.
    CENTERSTRING("Press ESC to cancel DEMO.");
    EXPECT_EQ(GLYPHS(24, 29, 53), "Press ESC to cancel DEMO.");
    EXPECT_EQ(GLYPHS(24, 28, 28) + GLYPHS(24, 54, 54), "  ");
    EXPECT_EQ(ATTR(29, 24), 0x1F);
    EXPECT_EQ(NOW().ti.attribute, 0x1F);
}

TEST_F(Window, ClearBoxBlanksInItsColoursAndPutsTheConsoleStateBack) {
    // Fills the page with X in 0x2E, because on a blank page cleared cells would look the same as
    // untouched ones.
    for (int x = 1; x <= 80; x++)
        for (int y = 1; y <= 25; y++) poke(VIDEO_SEG, uint16_t(((y - 1) * 80 + x - 1) * 2), 0x2E58);
    state before = ODDSTATE();
    CLEARBOX(16, 6, 63, 20, 1, 15);
    EXPECT_EQ(GLYPHS(6, 16, 63), std::string(48, ' '));
    EXPECT_EQ(GLYPHS(20, 16, 63), std::string(48, ' '));
    EXPECT_FILLED(16, 6, 63, 20, 0x1F);
    // The cells just above, below, left and right of the rectangle.
    EXPECT_EQ(GLYPHS(5, 16, 16) + GLYPHS(21, 16, 16) + GLYPHS(6, 15, 15) + GLYPHS(6, 64, 64),
              "XXXX");
    // _wscroll was 0 before and has to be 0 still: clearing, unlike drawing a box, does not switch
    // it on.
    EXPECT_SAME(NOW(), before);
}

TEST_F(Window, PutTextInfoPutsTheCursorBackOnItsScreenCell) {
    window(10, 5, 40, 12);
    textattr(0x4F);
    gotoxy(7, 3);
    text_info ti;
    gettextinfo(&ti);
    // Window, attribute and cursor all change here, so each value checked below must come from
    // PUTTEXTINFO.
    window(1, 1, 80, 25);
    textattr(0x07);
    gotoxy(70, 20);
    PUTTEXTINFO(&ti);
    uint8_t col, row;
    BIOS_GETCURSOR(&col, &row);
    // 10 + 7 - 2 = 15 and 5 + 3 - 2 = 6; without the window put back first, 7, 3 would be another
    // cell.
    EXPECT_EQ(col, 15); // column 16, row 7 of the screen, from 0
    EXPECT_EQ(row, 6);
    EXPECT_EQ(NOW().ti.attribute, 0x4F);
    EXPECT_EQ(NOW().ti.winright, 40);
}

} // namespace
