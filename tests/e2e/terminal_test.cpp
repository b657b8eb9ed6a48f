// The screen and the keys on a real terminal: programs run in a tmux pane, typed into and read
// back with their colours.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// What the console test program draws, row by row (0-based rows).
const char *const TITLE_ROW = "KEYSCREEN";
const char *const FRAME_ROW = "╔═╗║╚╝┌─┐│└┘";
const char *const CONTROL_ROW = "←[2J• END"; // ESC, bell and NUL as the PC shows them

// The palette the DOS colours take on a terminal of 8 colours.
constexpr int ANSI8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

paneopts KEYSCREEN(const std::string &term = "xterm-256color", int cols = 80, int rows = 25) {
    return paneopts{.command = HARVOX_KEYSCREEN,
                    .term = term,
                    .cols = cols,
                    .rows = rows,
                    .before = "an earlier line\n"};
}

// The colour table: row 2 + bg, column fg, in attribute bg * 16 + fg.
void EXPECT_COLOUR_TABLE(const std::vector<std::vector<panecell>> &cells, const std::string &term) {
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < 16; fg++) {
            const panecell &c = cells.at(2 + bg).at(fg);
            SCOPED_TRACE(term + " fg " + std::to_string(fg) + " bg " + std::to_string(bg));
            EXPECT_EQ(c.glyph, std::string(1, char('A' + fg)));
            if (term == "linux") {
                EXPECT_EQ(c.fg, ANSI8[fg & 7]);
                EXPECT_EQ(c.bold, (fg & 8) != 0);
                EXPECT_EQ(c.bg, ANSI8[bg]);
            } else if (term == "xterm-16color") {
                EXPECT_EQ(c.fg, ANSI8[fg & 7] + (fg & 8)) << "bright as a colour of its own";
                EXPECT_FALSE(c.bold);
                EXPECT_EQ(c.bg, ANSI8[bg]);
            } else {
                EXPECT_EQ(c.fg, VGA256[fg]);
                EXPECT_EQ(c.bg, VGA256[bg]);
            }
        }
}

class TerminalTypes : public ::testing::TestWithParam<const char *> {};

TEST_P(TerminalTypes, ShowTheScreenCellForCellAndGiveTheKeysTheirCodes) {
    std::string term = GetParam();
    if (std::system(("infocmp " + term + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "the terminal database has no " << term << " (Debian's ncurses-term)";
    tmuxpane pane(KEYSCREEN(term));
    ASSERT_TRUE(pane.waitfor(TITLE_ROW)) << JOIN_ROWS(pane.text());
    std::vector<std::vector<panecell>> cells = pane.cells();
    ASSERT_GE(cells.size(), 25u);
    EXPECT_EQ(CELLTEXT(cells[0], 0, 9), TITLE_ROW);
    EXPECT_EQ(CELLTEXT(cells[11], 0, 12), FRAME_ROW);
    EXPECT_EQ(CELLTEXT(cells[12], 0, 9), CONTROL_ROW);
    EXPECT_COLOUR_TABLE(cells, term);
    // Where the terminal erases in the current colour, blanks are erased, and a capture does
    // not show erased cells; elsewhere every blank is sent with its colour.
    if (term == NOBCE) {
        ASSERT_EQ(cells[24].size(), 80u);
        EXPECT_EQ(cells[24][79].bg, VGA256[1]) << "the last cell, cleared in white on blue";
    }

    struct {
        const char *key;
        int code;
    } keys[] = {{"Up", 328},    {"Down", 336}, {"Left", 331},     {"Right", 333}, {"Enter", 13},
                {"Escape", 27}, {"IC", 338},   {"Home", 327},     {"End", 335},   {"F1", 315},
                {"C-c", 3},     {"C-z", 26},   {"PageDown", 337}, {"F10", 324},   {"x", 120}};
    for (const auto &k : keys) {
        pane.keys({k.key});
        EXPECT_TRUE(pane.waitfor("KEY " + std::to_string(k.code) + ";", 5000))
            << k.key << "\n"
            << JOIN_ROWS(pane.text());
    }
    // The cursor stands where the BIOS cursor is, shown or hidden as the program set it.
    EXPECT_EQ(pane.cursor(), "4,21");
    EXPECT_TRUE(pane.cursorvisible());
    pane.keys({"h"});
    ASSERT_TRUE(pane.waitfor("KEY 104;"));
    EXPECT_FALSE(pane.cursorvisible());
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_TRUE(pane.cursorvisible()) << "and shown again on the user's screen";
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalTypes,
                         ::testing::Values("xterm-256color", "screen-256color", "xterm-16color",
                                           "linux"));

TEST(Terminal, WithoutColourShowsAttributesAsAMonochromeDisplay) {
    paneopts o = KEYSCREEN();
    o.env = {"NO_COLOR=1"};
    tmuxpane pane(o);
    ASSERT_TRUE(pane.waitfor(TITLE_ROW));
    std::vector<std::vector<panecell>> cells = pane.cells();
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < 16; fg++) {
            const panecell &c = cells.at(2 + bg).at(fg);
            SCOPED_TRACE("fg " + std::to_string(fg) + " bg " + std::to_string(bg));
            EXPECT_EQ(c.fg, -1);
            EXPECT_EQ(c.bg, -1);
            EXPECT_EQ(c.bold, (fg & 8) != 0);
            EXPECT_EQ(c.reverse, bg == 7);
        }
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
}

TEST(Terminal, WithoutUnicodeFramesAreDrawnWithTheLineDrawingSet) {
    paneopts o = KEYSCREEN();
    o.env = {"LC_ALL=C"};
    tmuxpane pane(o);
    ASSERT_TRUE(pane.waitfor(TITLE_ROW));
    std::vector<std::string> rows = pane.text();
    // A capture shows line-drawing characters as the letters that select them: the double
    // frame's corners and lines come as the single ones.
    EXPECT_EQ(rows.at(11), "lqkxmjlqkxmj");
    EXPECT_EQ(rows.at(12), "?[2J? END") << "glyphs beyond ASCII as ?, and still no control byte";
    // B0h to E0h: the shades as the checkerboard, each line glyph as the one of its arms, each
    // block (DBh to DFh) as the block (# where the set has none), and the glyph after them as ?.
    EXPECT_EQ(rows.at(14), "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl#####?");
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
}

TEST(Terminal, TheOutcomeLineFollowsTheUsersEarlierLinesAndTheModesComeBack) {
    tempdir game;
    std::filesystem::copy_file(HARVOX_EXE, game.at("harvox-setup"));
    tmuxpane pane(
        {.command = "./harvox-setup", .cwd = game.path, .before = "line one\nline two\n"});
    EXPECT_EQ(pane.waitexit(), 2);
    std::vector<std::string> rows = pane.text();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "line one");
    EXPECT_EQ(rows[1], "line two");
    EXPECT_EQ(rows[2], "No music drivers found.");
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_TRUE(pane.cursorvisible());
}

TEST(Terminal, ASignalWhileWaitingForAKeyPutsTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
        SCOPED_TRACE(sig);
        paneopts o = KEYSCREEN();
        // A sanitizer would take the fault signals for faults of its own to report.
        o.env = {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};
        tmuxpane pane(o);
        ASSERT_TRUE(pane.waitfor(TITLE_ROW));
        ASSERT_EQ(kill(pane.pid(), sig), 0);
        EXPECT_EQ(pane.waitexit(), 128 + sig);
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
        std::vector<std::string> rows = pane.text();
        EXPECT_EQ(rows.at(0), "an earlier line") << JOIN_ROWS(rows);
        EXPECT_TRUE(pane.cursorvisible());
    }
}

TEST(Terminal, AnEndFromInsideDosLeavesTheProgramsLastLineOnTheUsersScreen) {
    tmuxpane pane(KEYSCREEN());
    ASSERT_TRUE(pane.waitfor(TITLE_ROW));
    pane.keys({"t"});
    EXPECT_EQ(pane.waitexit(), 3);
    std::vector<std::string> rows = pane.text();
    EXPECT_EQ(rows.at(0), "an earlier line");
    EXPECT_EQ(rows.at(1), "Ended from inside DOS.") << JOIN_ROWS(rows);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

TEST(Terminal, KeysFromStandardInputWithTheScreenOnTheTerminal) {
    tempdir gate;
    std::string go = gate.at("go");
    paneopts o = KEYSCREEN();
    // The Up key as DOS reads it from a file, then "q" once the test has seen the screen.
    o.command = "sh -c \"printf '\\\\000H'; while [ ! -e " + go +
                " ]; do sleep 0.05; done; "
                "printf q\" | " +
                o.command;
    tmuxpane pane(o);
    EXPECT_TRUE(pane.waitfor("KEY 328;")) << JOIN_ROWS(pane.text());
    gate.write("go", "");
    EXPECT_EQ(pane.waitexit(), 0);
    EXPECT_TRUE(pane.waitfor("keyscreen done"));
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

TEST(Terminal, ASmallerTerminalShowsWhatFitsAndANoticeThenRepaintsWhenResized) {
    tmuxpane pane(KEYSCREEN(NOBCE, 60, 20));
    ASSERT_TRUE(pane.waitfor("The screen needs at least 80x24; this terminal is 60x20."))
        << JOIN_ROWS(pane.text());
    std::vector<std::string> rows = pane.text();
    EXPECT_EQ(rows.at(0).substr(0, 9), TITLE_ROW);
    EXPECT_EQ(rows.at(12).substr(0, std::strlen(CONTROL_ROW)), CONTROL_ROW);
    pane.resize(80, 25);
    ASSERT_TRUE(pane.waitfor("╔═╗")); // still there after the repaint
    EXPECT_TRUE(pane.waitfor("KEYSCREEN"));
    auto whole = [](const tmuxpane::cellgrid &cells) {
        return cells.size() >= 25 && cells[24].size() == 80 && cells[24][0].glyph == " " &&
               cells[24][0].bg == VGA256[1];
    };
    EXPECT_TRUE(pane.waitcells(whole)) << JOIN_ROWS(pane.text());
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// LINES and COLUMNS that name more than the terminal has, or more than any has (ncurses would
// keep every cell of them), give way to the terminal's own size: the screen is centred in the
// 100x30 pane, at row 2 and column 10. Those within it are taken, as a user may keep the
// program to a part of the terminal. Without a size of its own (0x0), the bound of 1000 decides.
TEST(Terminal, SizesFromTheEnvironmentBeyondTheTerminalGiveWayToItsOwn) {
    struct {
        const char *lines, *columns;
        bool sized; // the terminal tells its size
        int row, col;
    } cases[] = {
        {"5000", "5000", true, 2, 10}, {"10000", "10000", true, 2, 10},
        {"32768", "80", true, 2, 10},  {"40", "100", true, 2, 10},
        {"30", "0x100", true, 2, 10},  {"24", "80", true, 0, 0},
        {"1001", "80", false, 0, 0},   {"25", "1001", false, 0, 0},
        {"25", "1000", false, -1, -1}, // taken: centred in 1000 columns, off the pane
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.lines) + "x" + c.columns + (c.sized ? "" : ", no size"));
        paneopts o = KEYSCREEN("xterm-256color", 100, 30);
        o.env = {std::string("LINES=") + c.lines, std::string("COLUMNS=") + c.columns};
        if (!c.sized) o.command = "sh -c 'stty rows 0 cols 0 && exec " + o.command + "'";
        tmuxpane pane(o);
        if (c.row < 0) {
            ASSERT_TRUE(pane.waitcells([](const tmuxpane::cellgrid &) { return true; }));
            EXPECT_FALSE(pane.text().at(0).starts_with(TITLE_ROW)) << JOIN_ROWS(pane.text());
        } else {
            ASSERT_TRUE(pane.waitfor(TITLE_ROW)) << JOIN_ROWS(pane.text());
            std::vector<std::string> rows = pane.text();
            ASSERT_GT(rows.size(), size_t(c.row));
            EXPECT_EQ(rows[size_t(c.row)], std::string(size_t(c.col), ' ') + TITLE_ROW)
                << JOIN_ROWS(rows);
        }
        pane.keys({"q"});
        EXPECT_EQ(pane.waitexit(), 0);
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
    }
}

// What the program sends a terminal of its own from its start to its end, given `keys` once it
// first waits for one; a program stuck for 10 s is killed.
std::string SENT(const std::string &command, const std::string &keys) {
    int master = -1, said[2];
    if (pipe(said) != 0) return "no pipe";
    winsize ws{25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("HARVOX_TEST_READY_FD", std::to_string(said[1]).c_str(), 1);
        execl(command.c_str(), command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(said[1]);
    std::string out;
    bool given = false;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    for (ssize_t n; poll(&p, 1, 10000) == 1 && (n = read(master, buf, sizeof buf)) > 0;) {
        out.append(buf, size_t(n));
        if (!given && out.find("harvox-ready 1") != std::string::npos)
            given = write(master, keys.data(), keys.size()) == ssize_t(keys.size());
    }
    kill(pid, SIGKILL);
    close(master);
    close(said[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

TEST(Terminal, TheScreenComesOnTheAlternateScreenLeavingTheUsersScreenAndColoursAlone) {
    std::string out = SENT(HARVOX_KEYSCREEN, "q");
    size_t enter = out.find("\x1b[?1049h"), shown = out.find(TITLE_ROW),
           leave = out.find("\x1b[?1049l");
    ASSERT_NE(shown, std::string::npos) << out;
    EXPECT_LT(enter, shown) << out;
    EXPECT_NE(leave, std::string::npos) << out;
    EXPECT_GT(leave, shown) << "the user's screen shown while the program's is drawn\n" << out;
    EXPECT_EQ(out.find("\x1b]104"), std::string::npos) << "the terminal's palette reset\n" << out;
}

} // namespace
