// Where the 80x25 screen stands on terminals of other sizes: centred on larger ones, whole but
// for its bottom frame on 24 rows, cut with a notice on smaller ones, and placed anew on a resize.
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// Compares the screen cell by cell between terminals of different sizes. menu::reference captures
// the whole screen at 80x25, and each menu test then opens a pane of another size and expects that
// picture at a given offset. EXPECT_PLACED polls until PLACEDIFF finds no difference, because
// drawing and resizing take time. The cursor test uses a separate key-echoing program instead of
// the menu.
const char *const NOTICE = "The screen needs at least 80x24";

// Colours and attributes count as well as the glyph, so the right text in the wrong colours is a
// difference.
bool SAMECELL(const panecell &a, const panecell &b) {
    return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
           a.blink == b.blink && a.reverse == b.reverse;
}

// What differs between `rows` rows of the screen `want` and the pane's cells from (left, top),
// and around them a blank in the terminal's own colours; empty when nothing does.
std::string PLACEDIFF(const tmuxpane::cellgrid &got, const tmuxpane::cellgrid &want, int left,
                      int top, int rows) {
    std::string diff;
    for (int y = 0; y < int(got.size()); y++)
        for (int x = 0; x < int(got[size_t(y)].size()); x++) {
            // Turns a pane position into a screen position: with left 60 and top 17, pane cell
            // 60,17 is the screen's 0,0 and 139,41 its 79,24. Cells outside that range must be
            // blank, which also catches remains of an earlier placement.
            int sy = y - top, sx = x - left;
            bool inside = sy >= 0 && sy < rows && sx >= 0 && sx < 80;
            panecell expect = inside ? want.at(size_t(sy)).at(size_t(sx)) : panecell{};
            if (!SAMECELL(got[size_t(y)][size_t(x)], expect))
                diff += "cell " + std::to_string(x) + "," + std::to_string(y) + ": \"" +
                        got[size_t(y)][size_t(x)].glyph + "\", not \"" + expect.glyph + "\"\n";
        }
    return diff;
}

// The menu of a game, in a pane of `cols` x `rows`.
struct menu {
    tempdir dir;
    // The panes run in this directory, so a menu has to be declared before them: it is then
    // destroyed after them.
    menu() {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
    }
    paneopts pane(int cols, int rows) const {
        return paneopts{.command = "./harvox-setup",
                        .cwd = dir.path,
                        .term = NOBCE,
                        .cols = cols,
                        .rows = rows};
    }
    // The whole screen as an 80x25 terminal shows it.
    tmuxpane::cellgrid reference() const {
        // `this->` is needed because the new variable, already in scope in its own initializer,
        // hides the method of the same name.
        tmuxpane pane(this->pane(80, 25));
        EXPECT_TRUE(pane.waitfor("Press ESC to cancel DEMO.")) << JOIN_ROWS(pane.text());
        // Both texts are awaited before the cells are read, lest a half-drawn screen become the
        // reference.
        EXPECT_TRUE(pane.waitfor("TONEA driver")) << JOIN_ROWS(pane.text());
        return pane.cells();
    }
};

void EXPECT_PLACED(const tmuxpane &pane, const tmuxpane::cellgrid &want, int left, int top,
                   int rows) {
    if (pane.waitcells(
            [&](const auto &got) { return PLACEDIFF(got, want, left, top, rows).empty(); }))
        return;
    // The difference is worked out again from the pane's present cells, since the wait only says
    // whether a match came.
    ADD_FAILURE() << "at " << left << "," << top << "\n"
                  << PLACEDIFF(pane.cells(), want, left, top, rows) << JOIN_ROWS(pane.text());
}

TEST(Placement, TwentyFourRowsShowAllButTheBottomFrameWithoutANotice) {
    menu m;
    tmuxpane::cellgrid whole = m.reference();
    tmuxpane pane(m.pane(80, 24));
    // Only the first 24 of the reference's 25 rows are compared; the last one, the bottom frame,
    // has no room.
    EXPECT_PLACED(pane, whole, 0, 0, 24);
    std::string shown = JOIN_ROWS(pane.text());
    EXPECT_EQ(shown.find(NOTICE), std::string::npos) << shown;
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
}

TEST(Placement, ATerminalSmallerInEitherDirectionShowsWhatFitsOverANotice) {
    menu m;
    tmuxpane::cellgrid whole = m.reference();
    // Each size is one short in a single direction: 79 columns with enough rows, then 23 rows with
    // enough columns.
    for (auto [cols, rows] : {std::pair{79, 24}, std::pair{80, 23}}) {
        std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        SCOPED_TRACE(size);
        tmuxpane pane(m.pane(cols, rows));
        std::string notice = std::string(NOTICE) + "; this terminal is " + size + ".";
        ASSERT_TRUE(pane.waitfor(notice)) << JOIN_ROWS(pane.text());
        EXPECT_EQ(pane.text().at(size_t(rows - 1)), notice);
        tmuxpane::cellgrid cells = pane.cells();
        // The notice takes the last row, so the rows above it are compared, 23 of 24 and 22 of 23,
        // from the screen's top left corner.
        for (int y = 0; y < rows - 1; y++)
            for (int x = 0; x < cols; x++)
                ASSERT_TRUE(SAMECELL(cells[size_t(y)][size_t(x)], whole[size_t(y)][size_t(x)]))
                    << "cell " << x << "," << y << "\n"
                    << JOIN_ROWS(pane.text());
        pane.keys({"Escape"});
        EXPECT_EQ(pane.waitexit(), 1);
    }
}

TEST(Placement, ALargerTerminalCentresTheScreenAndAResizePlacesItAnew) {
    menu m;
    tmuxpane::cellgrid whole = m.reference();
    tmuxpane pane(m.pane(200, 60));
    EXPECT_PLACED(pane, whole, 60, 17, 25);
    pane.resize(80, 25);
    EXPECT_PLACED(pane, whole, 0, 0, 25);
    pane.resize(120, 40);
    EXPECT_PLACED(pane, whole, 20, 7, 25);
    pane.resize(80, 25);
    EXPECT_PLACED(pane, whole, 0, 0, 25);
    // One dimension at a time.
    pane.resize(80, 41);
    EXPECT_PLACED(pane, whole, 0, 8, 25);
    pane.resize(120, 41);
    EXPECT_PLACED(pane, whole, 20, 8, 25);
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
}

TEST(Placement, TheCursorMovesWithTheCentredScreen) {
    tmuxpane pane(paneopts{.command = HARVOX_KEYSCREEN, .cols = 120, .rows = 40});
    ASSERT_TRUE(pane.waitfor("KEYSCREEN")) << JOIN_ROWS(pane.text());
    pane.keys({"x"});
    ASSERT_TRUE(pane.waitfor("KEY 120;"));
    // The 80x25 screen starts at 20,7 here, so this is its row 19, column 0. The cursor at 4,21 on
    // the screen is likewise at 24,28 in the terminal.
    EXPECT_EQ(pane.text().at(7 + 19).substr(20, 8), "KEY 120;");
    EXPECT_EQ(pane.cursor(), "24,28") << "4,21 on the screen";
    EXPECT_TRUE(pane.cursorvisible());
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
}

} // namespace
