// Where a screen reader reads while the menu waits: the terminal's cursor, hidden, at the start
// of the chosen entry's title, after every key.
#include <cstdio>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// Titles of three lengths, so that each entry starts in another column than its neighbours.
std::string TITLE(int i) {
    char t[40];
    std::snprintf(t, sizeof t, "Entry %02d%s", i, i % 3 == 0 ? "" : i % 3 == 1 ? " x" : " odd");
    return t;
}

// Where the title of entry `s` starts, as "column,row" from 0, with 20 entries in the list.
std::string TITLESTART(int s) {
    int top = s < 6 ? 0 : s < 14 ? s - 6 : 7;
    return std::to_string(40 - TITLE(s).size() / 2) + "," + std::to_string(6 + s - top);
}

TEST(Reader, TheHiddenCursorStandsAtTheChosenTitleAfterEveryKey) {
    tempdir dir;
    for (int i = 0; i < 20; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "D%02d", i);
        dir.write(std::string(name) + ".ADD", TITLE(i) + "\r\n");
        dir.write(std::string(name) + ".ADV", name);
    }
    LINK_PROGRAM(dir);
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = dir.path});
    ASSERT_TRUE(pane.waitfor(TITLE(0))) << JOIN_ROWS(pane.text());
    EXPECT_TRUE(pane.waitcursor(TITLESTART(0))) << pane.cursor();
    // Down the whole list and one past its end, then back up past its start.
    std::vector<std::pair<const char *, int>> steps;
    for (int s = 1; s < 20; s++) steps.push_back({"Down", s});
    steps.push_back({"Right", 19});
    for (int s = 18; s >= 0; s--) steps.push_back({s % 2 ? "Up" : "Left", s});
    steps.push_back({"Up", 0});
    steps.push_back({"x", 0});
    for (auto [key, s] : steps) {
        pane.keys({key});
        EXPECT_TRUE(pane.waitcursor(TITLESTART(s)))
            << key << " to entry " << s << ": " << pane.cursor() << "\n"
            << JOIN_ROWS(pane.text());
        EXPECT_FALSE(pane.cursorvisible());
    }
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_TRUE(pane.cursorvisible());
}

} // namespace
