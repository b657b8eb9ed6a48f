// The driver menu of the real program in an 80x25 terminal: the main screen, the list box and
// its bar, moved and scrolled with the arrow keys, and the way out by Esc.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/poll.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

const std::string BANNER = "HARVOX Setup - Music Driver Installation";
constexpr int BLUE = VGA256[1], GREY = VGA256[7], BLACK = VGA256[0], WHITE = VGA256[15],
              RED = VGA256[4];

// Titles of three lengths, so that centring shows; they sort in the order of their numbers.
std::string TITLE(int i) {
    char t[40];
    std::snprintf(t, sizeof t, "Entry %02d%s", i, i % 3 == 0 ? "" : i % 3 == 1 ? " x" : " odd");
    return t;
}

// A game directory with n drivers, and the program linked into it.
struct game {
    tempdir dir;
    int n;
    explicit game(int count) : n(count) {
        for (int i = 0; i < n; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "D%02d", i);
            dir.write(std::string(name) + ".ADD", TITLE(i) + "\r\n");
            dir.write(std::string(name) + ".ADV", name);
        }
        LINK_PROGRAM(dir);
    }
    paneopts pane() const {
        return paneopts{
            .command = "./harvox-setup", .cwd = dir.path, .term = NOBCE, .before = "earlier\n"};
    }
    int boxtop() const { return n >= 15 ? 6 : 13 - n / 2; }
    int boxbottom() const { return n >= 15 ? 20 : boxtop() + n + 1; }
};

// Where a string centred on column 40 starts, from 0.
size_t CENTRED(const std::string &s) {
    return 40 - s.size() / 2;
}

std::string COLOURS(const panecell &c) {
    return "fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg);
}

// What differs between the screen and the menu with entry `top` first in the list and the bar
// on list row `bar`; empty when nothing does. Rows and columns from 0.
std::string MENUDIFF(const tmuxpane::cellgrid &cells, const game &g, int top, int bar) {
    auto text = [&](int row, size_t col, const std::string &want) -> std::string {
        size_t glyphs = 0;
        for (char c : want) glyphs += (c & 0xC0) != 0x80;
        std::string got = CELLTEXT(cells.at(size_t(row)), col, glyphs);
        if (got == want) return "";
        return "row " + std::to_string(row) + ": \"" + got + "\", not \"" + want + "\"\n";
    };
    auto colour = [&](int row, int col, int fg, int bg) -> std::string {
        const panecell &c = cells.at(size_t(row)).at(size_t(col));
        if (c.fg == fg && c.bg == bg) return "";
        return "cell " + std::to_string(col) + "," + std::to_string(row) + ": " + COLOURS(c) + "\n";
    };
    std::string diff = text(0, 19, " " + BANNER + " ") + text(0, 0, "┌─") + text(0, 78, "─┐") +
                       text(2, 27, "Midi Driver Selection Menu") +
                       text(23, 28, "Press ESC to cancel DEMO.") + text(24, 0, "└─") +
                       text(24, 78, "─┘") + colour(0, 0, WHITE, BLUE) + colour(12, 5, WHITE, BLUE) +
                       colour(24, 79, WHITE, BLUE);
    int y1 = g.boxtop() - 1, y2 = g.boxbottom() - 1, rows = y2 - y1 - 1;
    diff += text(y1, 15, "╔") + text(y1, 27, " Midi Drivers Available ") + text(y1, 62, "╗") +
            text(y2, 15, "╚") + text(y2, 62, "╝") + colour(y1, 15, BLACK, GREY) +
            colour(y2, 62, BLACK, GREY);
    bool above = top > 0, below = top + rows < g.n;
    diff += text(y1, 18, above ? " MORE " : "══════") + text(y2, 18, below ? " MORE " : "══════");
    if (above) diff += colour(y1, 18, WHITE, RED);
    if (below) diff += colour(y2, 23, WHITE, RED);
    for (int j = 0; j < rows; j++) {
        std::string title = TITLE(top + j);
        std::string row(46, ' ');
        row.replace(CENTRED(title) - 16, title.size(), title);
        diff += text(y1 + 1 + j, 15, "║" + row + "║");
        for (int col : {16, 40, 61})
            diff += j == bar ? colour(y1 + 1 + j, col, WHITE, BLACK)
                             : colour(y1 + 1 + j, col, BLACK, GREY);
    }
    return diff;
}

void EXPECT_MENU(const tmuxpane &pane, const game &g, int top, int bar) {
    if (pane.waitcells([&](const auto &cells) { return MENUDIFF(cells, g, top, bar).empty(); }))
        return;
    ADD_FAILURE() << "top " << top << " bar " << bar << "\n"
                  << MENUDIFF(pane.cells(), g, top, bar) << JOIN_ROWS(pane.text());
}

TEST(Menu, ListBoxesOfEverySizeAndTheirEnds) {
    for (int n : {1, 5, 14, 15}) {
        SCOPED_TRACE(std::to_string(n) + " drivers");
        game g(n);
        tmuxpane pane(g.pane());
        int rows = n >= 15 ? 13 : n;
        EXPECT_MENU(pane, g, 0, 0);
        // Up on the first entry and letters change nothing; Down then moves by one.
        pane.keys({"Up", "Left", "a", "Z", "Space", "Tab", "Home", "PageDown", "F1", "Down"});
        EXPECT_MENU(pane, g, 0, n > 1 ? 1 : 0);
        for (int i = 1; i < n; i++) pane.keys({"Right"});
        EXPECT_MENU(pane, g, n - rows, rows - 1);
        // Down on the last entry changes nothing: Up then moves back by one.
        pane.keys({"Down", "Up"});
        EXPECT_MENU(pane, g, n - rows, rows > 1 ? rows - 2 : 0);
        pane.keys({"Escape"});
        EXPECT_EQ(pane.waitexit(), 1);
    }
}

TEST(Menu, TwentyEntriesScrollOneRowAtATime) {
    game g(20);
    tmuxpane pane(g.pane());
    EXPECT_MENU(pane, g, 0, 0);
    // The bar walks down to row 6, the list moves beneath it seven times, then the bar walks on.
    int scrolls = 0, top = 0;
    for (int s = 1; s <= 19; s++) {
        pane.keys({"Down"});
        int newtop = s < 6 ? 0 : s < 14 ? s - 6 : 7;
        scrolls += newtop != top;
        top = newtop;
        EXPECT_MENU(pane, g, top, s - top);
    }
    EXPECT_EQ(scrolls, 7);
    pane.keys({"Down"});
    pane.keys({"Up"});
    EXPECT_MENU(pane, g, 7, 11);
    // Back up the list: it scrolls down once the bar is back in row 6.
    for (int s = 17; s >= 0; s--) {
        pane.keys({"Up"});
        top = s < 6 ? 0 : s < 14 ? s - 6 : 7;
        EXPECT_MENU(pane, g, top, s - top);
    }
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
}

TEST(Menu, EscLeavesEveryFileAsItWasAndSaysNoDriverWasSelected) {
    game g(5);
    g.dir.write("HARVOX.ADV", "active");
    g.dir.write("ZTTITLE.SND", "sound");
    for (const char *m : {"TITLE.XMI", "ZTA-HARV.XMI", "ZT1-HARV.XMI", "ZT2-HARV.XMI"})
        g.dir.write(m, m);
    std::string before = g.dir.state();
    tmuxpane pane(g.pane());
    EXPECT_MENU(pane, g, 0, 0);
    pane.keys({"Down", "Down", "Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(g.dir.state(), before);
    std::vector<std::string> rows = pane.text();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "earlier");
    EXPECT_EQ(rows[1], "No driver selected.");
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

TEST(Menu, ControlBytesInATitleShowAsGlyphsUpToItsNul) {
    game g(0);
    g.dir.write("EVIL.ADD", std::string("Bad\x1b[2J\x07 X\0hidden\r\n", 19));
    g.dir.write("EVIL.ADV", "x");
    tmuxpane pane(g.pane());
    ASSERT_TRUE(pane.waitfor("Midi Drivers Available")) << JOIN_ROWS(pane.text());
    // One entry: its row is the list box's only one, row 14; ten bytes, centred.
    EXPECT_EQ(CELLTEXT(pane.cells().at(13), 40 - 10 / 2, 10), "Bad←[2J• X")
        << JOIN_ROWS(pane.text());
    std::string screen = JOIN_ROWS(pane.text());
    EXPECT_EQ(screen.find("hidden"), std::string::npos) << screen;
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(pane.text().at(0), "earlier");
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

TEST(Menu, TheDemoCommandShowsTheMenuOfTheBundledGame) {
    tempdir stage; // not the checkout's build/, which the tests leave alone
    std::string demo = std::string(HARVOX_SOURCE_DIR) + "/examples/demo";
    tmuxpane pane(paneopts{.command = demo,
                           .env = {std::string("HARVOX_DEMO_EXE=") + HARVOX_EXE,
                                   "HARVOX_DEMO_DIR=" + stage.at("game")}});
    ASSERT_TRUE(pane.waitfor("Midi Drivers Available")) << JOIN_ROWS(pane.text());
    EXPECT_TRUE(pane.waitfor("PC speaker (beeps only)"));
    EXPECT_TRUE(pane.waitfor("Press ESC to cancel DEMO."));
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_TRUE(stage.exists("game/harvox-setup"));
}

// The demo run without keys in the directory `game`: Esc at once.
runresult RUN_DEMO(const std::string &game) {
    return RUN_PROGRAM(
        {.exe = std::string(HARVOX_SOURCE_DIR) + "/examples/demo",
         .env = {std::string("HARVOX_DEMO_EXE=") + HARVOX_EXE, "HARVOX_DEMO_DIR=" + game}});
}

// The demo stages its game only where it deletes nothing of the user's.
TEST(Menu, TheDemoEmptiesOnlyADirectoryItMade) {
    struct row {
        const char *what;
        void (*before)(const tempdir &stage); // lays out stage/game, or not
        bool refused;
    } rows[] = {
        {"a new directory", [](const tempdir &) {}, false},
        {"an empty directory", [](const tempdir &s) { s.mkdir("game"); }, false},
        {"a link to an empty directory",
         [](const tempdir &s) {
             s.mkdir("empty");
             std::filesystem::create_symlink(s.at("empty"), s.at("game"));
         },
         false},
        {"the user's files",
         [](const tempdir &s) {
             s.mkdir("game");
             s.write("game/notes.txt", "the user's");
         },
         true},
        {"the user's hidden files only",
         [](const tempdir &s) {
             s.mkdir("game");
             s.write("game/.notes", "the user's");
         },
         true},
        {"a link to the user's files",
         [](const tempdir &s) {
             s.mkdir("mine");
             s.write("mine/notes.txt", "the user's");
             std::filesystem::create_symlink(s.at("mine"), s.at("game"));
         },
         true},
        {"a file of the user's", [](const tempdir &s) { s.write("game", "the user's"); }, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tempdir stage;
        r.before(stage);
        std::string before = stage.state();
        runresult run = RUN_DEMO(stage.at("game"));
        if (r.refused) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("examples/demo: " + stage.at("game") + " "), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("name a new or empty directory in HARVOX_DEMO_DIR"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(stage.state(), before);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "No driver selected.\n");
        EXPECT_TRUE(stage.exists("game/TONEA.ADD"));
        // Made by the demo now: staged afresh the next time, what the user left there gone.
        stage.write("game/TONEA.ADD", "changed");
        stage.write("game/LEFT.TXT", "left over");
        EXPECT_EQ(RUN_DEMO(stage.at("game")).status, 1);
        EXPECT_FALSE(stage.exists("game/LEFT.TXT"));
        std::ifstream source(std::string(HARVOX_SOURCE_DIR) + "/examples/game/TONEA.ADD");
        std::string tonea((std::istreambuf_iterator<char>(source)), {});
        EXPECT_EQ(stage.read("game/TONEA.ADD"), tonea);
    }
}

// Over a slow link the rest of an arrow key's sequence comes late: once Esc [ has come, the
// program waits for the rest longer than the Esc delay, and the key moves the bar.
TEST(Menu, AnArrowKeyWhoseBytesComeApartStillMovesTheBar) {
    game g(3);
    tmuxpane pane(g.pane());
    EXPECT_MENU(pane, g, 0, 0);
    long long before = pane.bytesread();
    if (before < 0) GTEST_SKIP() << "the system does not tell what a process has read";
    pane.burst({"Escape", "["});
    ASSERT_TRUE(POLL([&] { return pane.bytesread() >= before + 2; }, 10000))
        << "the program never read Esc [";
    EXPECT_EQ(pane.waitexit(150), -1) << "Esc [ was taken for Esc";
    pane.keys({"B"});
    EXPECT_MENU(pane, g, 0, 1);
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
}

} // namespace
