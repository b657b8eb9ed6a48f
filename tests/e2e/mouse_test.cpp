// The mouse in a real terminal: the reports written into the pane as a terminal sends them
// (tmux's send-keys -H passes their bytes to the program as they are, whatever mouse mode the
// pane asked for), beside a second pane given the keys that do the same, whose screen the first
// must show cell for cell. The terminal's mouse modes are read from tmux's pane formats.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

const char *const MENU = "Midi Drivers Available";

// A game of `n` drivers D00 to D(n-1), titled "Entry NN" in that order, the program linked in.
struct game {
    tempdir dir;
    explicit game(int n) {
        for (int i = 0; i < n; i++) {
            char name[16], title[32]; // room for any int, as the compiler sees it
            std::snprintf(name, sizeof name, "D%02d", i);
            std::snprintf(title, sizeof title, "Entry %02d\r\n", i);
            dir.write(std::string(name) + ".ADD", title);
            dir.write(std::string(name) + ".ADV", name);
        }
        GAME_MUSIC(dir);
        LINK_PROGRAM(dir);
    }
};

// A report of button code `b` at the terminal's cell (x, y), from 1, pressed or let go.
std::string SGR(int b, int x, int y, bool press = true) {
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(x) + ";" + std::to_string(y) +
           (press ? "M" : "m");
}

std::string CLICK(int x, int y, int b = 0) {
    return SGR(b, x, y) + SGR(b, x, y, false);
}

bool SAMECELLS(const tmuxpane::cellgrid &a, const tmuxpane::cellgrid &b) {
    if (a.size() != b.size()) return false;
    for (size_t y = 0; y < a.size(); y++)
        for (size_t x = 0; x < a[y].size() && x < b[y].size(); x++) {
            const panecell &p = a[y][x], &q = b[y][x];
            if (p.glyph != q.glyph || p.fg != q.fg || p.bg != q.bg || p.bold != q.bold ||
                p.reverse != q.reverse)
                return false;
        }
    return true;
}

// The menu of 20 entries in two panes of one size: `mouse` takes the reports, `keys` the keys.
struct twopanes {
    int cols, rows, left, top; // the screen's place in the terminal
    game g1{20}, g2{20};
    tmuxpane mouse, keys;
    int s = 0, first = 0; // the selection and the first visible entry, as the keys leave them

    twopanes(int c, int r)
        : cols(c), rows(r), left((c - 80) / 2), top((r - 25) / 2),
          mouse(paneopts{.command = "./harvox-setup",
                         .cwd = g1.dir.path,
                         .term = NOBCE,
                         .cols = c,
                         .rows = r}),
          keys(paneopts{.command = "./harvox-setup",
                        .cwd = g2.dir.path,
                        .term = NOBCE,
                        .cols = c,
                        .rows = r}) {}

    // The terminal's cell of the screen's (x, y), from 1.
    int X(int x) const { return left + x; }
    int Y(int y) const { return top + y; }

    // The keys' pane moved by `n` entries (down when positive), as the selector moves.
    void MOVE(int n) {
        for (; n > 0; n--) keys.keys({"Down"});
        for (; n < 0; n++) keys.keys({"Up"});
    }
    void PLACE(int to) {
        MOVE(to - s);
        s = to;
        first = s < 6 ? 0 : s < 14 ? s - 6 : 7;
    }

    // Both panes show the same, cell for cell, and the cursor stands in the same place.
    void EXPECT_SAME(const std::string &what) {
        SCOPED_TRACE(what);
        tmuxpane::cellgrid want;
        ASSERT_TRUE(keys.waitcells([&](const tmuxpane::cellgrid &c) {
            want = c;
            return true;
        }));
        EXPECT_TRUE(mouse.waitcells([&](const tmuxpane::cellgrid &c) {
            return SAMECELLS(c, want);
        })) << JOIN_ROWS(mouse.text())
            << "keys:\n"
            << JOIN_ROWS(keys.text());
        EXPECT_EQ(mouse.cursor(), keys.cursor());
    }
};

class Mouse : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Mouse, ClicksAndTheWheelEndInTheScreensOfTheirKeys) {
    twopanes p(GetParam().first, GetParam().second);
    ASSERT_TRUE(p.mouse.waitfor(MENU)) << JOIN_ROWS(p.mouse.text());
    EXPECT_EQ(p.mouse.format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "111");
    for (int i = 0; i < 10; i++) p.mouse.keys({"Down"});
    p.PLACE(10);
    p.EXPECT_SAME("scrolled by keys");
    // A click on each row of the list, in turn: the list rows are 7 to 19 of the screen.
    for (int j = 0; j < 13; j++) {
        int entry = p.first + j;
        ASSERT_NE(entry, p.s) << "a click on the bar would choose it";
        p.mouse.sends(CLICK(p.X(17 + j * 3), p.Y(7 + j)));
        p.PLACE(entry);
        p.EXPECT_SAME("a click on row " + std::to_string(j) + ", entry " + std::to_string(entry));
    }
    // Elsewhere a click does nothing: the frame of the list, the main window's, the heading, the
    // list's rows with the other buttons, and outside the screen.
    std::vector<std::string> elsewhere = {
        CLICK(p.X(16), p.Y(10)),    CLICK(p.X(63), p.Y(10)),    CLICK(p.X(40), p.Y(6)),
        CLICK(p.X(40), p.Y(20)),    CLICK(p.X(1), p.Y(1)),      CLICK(p.X(40), p.Y(3)),
        CLICK(p.X(40), p.Y(12), 2), CLICK(p.X(40), p.Y(12), 1), SGR(0, p.X(40), p.Y(12), false),
        SGR(32, p.X(40), p.Y(9)),   SGR(3, p.X(40), p.Y(9))};
    if (p.left > 0)
        for (std::string outside :
             {CLICK(p.X(0), p.Y(12)), CLICK(p.X(81), p.Y(12)), CLICK(p.X(40), p.Y(0)),
              CLICK(p.X(40), p.Y(26)), SGR(64, p.X(0), p.Y(12)), SGR(64, p.X(40), p.Y(26))})
            elsewhere.push_back(outside);
    for (const std::string &report : elsewhere) p.mouse.sends(report);
    p.EXPECT_SAME("clicks elsewhere");
    // The wheel up to the first entry and past it, then down from the last and past it.
    while (p.s > 0) {
        p.mouse.sends(SGR(64, p.X(40), p.Y(12)));
        p.PLACE(p.s - 1);
    }
    p.mouse.sends(SGR(64, p.X(2), p.Y(24)));
    p.keys.keys({"Up"});
    p.EXPECT_SAME("the wheel up at the first entry");
    for (int i = 0; i < 19; i++) p.mouse.keys({"Down"});
    p.PLACE(19);
    p.mouse.sends(SGR(65, p.X(40), p.Y(12)));
    p.keys.keys({"Down"});
    p.EXPECT_SAME("the wheel down at the last entry");
    for (int b : {65 | 16, 64 | 4, 64}) p.mouse.sends(SGR(b, p.X(40), p.Y(12))); // Control, Shift
    p.PLACE(17);
    p.EXPECT_SAME("the wheel up from the last entry");
    // A click on the bar is Enter on its entry.
    p.mouse.sends(CLICK(p.X(62), p.Y(7 + 17 - p.first)));
    p.keys.keys({"Enter"});
    EXPECT_EQ(p.mouse.waitexit(), 0);
    EXPECT_EQ(p.keys.waitexit(), 0);
    EXPECT_EQ(p.g1.dir.read("HARVOX.ADV"), "D17");
    EXPECT_EQ(p.g2.dir.read("HARVOX.ADV"), "D17");
    EXPECT_EQ(p.mouse.format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
}

// A double click on an entry not under the bar chooses it, though its first click scrolled
// another entry under the pointer.
TEST_P(Mouse, ADoubleClickChoosesTheEntryClickedFirst) {
    twopanes p(GetParam().first, GetParam().second);
    ASSERT_TRUE(p.mouse.waitfor(MENU)) << JOIN_ROWS(p.mouse.text());
    p.mouse.sends(CLICK(p.X(40), p.Y(19)) + CLICK(p.X(40), p.Y(19)));
    p.PLACE(12);
    p.keys.keys({"Enter"});
    EXPECT_EQ(p.mouse.waitexit(), 0);
    EXPECT_EQ(p.keys.waitexit(), 0);
    EXPECT_EQ(p.g1.dir.read("HARVOX.ADV"), "D12");
    EXPECT_EQ(p.g2.dir.read("HARVOX.ADV"), "D12");
    EXPECT_EQ(p.mouse.text(), p.keys.text());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Mouse, testing::Values(std::pair{80, 25}, std::pair{120, 40}),
                         [](const auto &info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

std::string MODES(const tmuxpane &pane) {
    return pane.format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}");
}

// The reports are on while the menu waits and off again at every end: Enter, Esc, a signal.
TEST(MouseModes, OnWhileTheMenuWaitsOffAtEveryEnd) {
    struct {
        const char *end;
        int status;
    } ends[] = {{"Enter", 0}, {"Escape", 1}, {"TERM", 128 + SIGTERM}, {"HUP", 128 + SIGHUP}};
    for (const auto &e : ends) {
        SCOPED_TRACE(e.end);
        game g(3);
        tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = g.dir.path});
        ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
        EXPECT_EQ(MODES(pane), "111");
        if (e.status > 128)
            ASSERT_EQ(kill(pane.pid(), e.status - 128), 0);
        else
            pane.keys({e.end});
        EXPECT_EQ(pane.waitexit(), e.status);
        EXPECT_EQ(MODES(pane), "000");
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
    }
}

// At the disk-error prompt a click does nothing: the prompt stays for its keys, and Terminate
// switches the reports off with the rest.
TEST(MouseModes, TheDiskErrorPromptTakesNoClickAndTerminateEndsTheReports) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    chmod(dir.path.c_str(), 0555); // the installation's first change meets the prompt
    runspec run{.exe = "./harvox-setup", .cwd = dir.path};
    if (std::string why = UNPRIVILEGED(run); !why.empty()) GTEST_SKIP() << why;
    std::string command = run.exe;
    for (const std::string &arg : run.args) command += " " + arg;
    tmuxpane pane(paneopts{.command = command, .cwd = dir.path});
    ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.waitfor("A disk error has occured!")) << JOIN_ROWS(pane.text());
    std::vector<std::string> before = pane.text();
    EXPECT_EQ(MODES(pane), "111");
    // The prompt's rows, its window's frame and the screen around it; none is a key.
    for (int y : {10, 11, 14, 15, 16, 20})
        pane.sends(CLICK(40, y) + CLICK(40, y) + SGR(64, 40, y) + SGR(65, 40, y));
    ASSERT_TRUE(pane.waitfor("Press 'R' to retry."));
    EXPECT_EQ(pane.text(), before);
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 3);
    EXPECT_EQ(MODES(pane), "000");
    chmod(dir.path.c_str(), 0755);
}

// A terminal reports a mouse when its terminfo entry says how (kmous), or when its name says
// it is an xterm, whose mouse modes the program sends.
TEST(MouseModes, ATerminalWithAMouseByItsEntryOrItsName) {
    tempdir terminfo;
    terminfo.write("src", "xterm-nomouse|an xterm whose entry has no kmous,\n\tkmous@, "
                          "use=xterm-256color,\nplain-nomouse|no mouse,\n\tkmous@, "
                          "use=xterm-256color,\nplain-mouse|a mouse,\n\tuse=xterm-256color,\n");
    runresult tic = RUN_PROGRAM({.exe = "tic", .args = {"-o", terminfo.path, terminfo.at("src")}});
    if (tic.status != 0) GTEST_SKIP() << "tic cannot make a terminfo entry: " << tic.err;
    struct {
        const char *term, *modes;
    } terms[] = {{"xterm-nomouse", "111"}, {"plain-nomouse", "000"}, {"plain-mouse", "111"}};
    for (const auto &t : terms) {
        SCOPED_TRACE(t.term);
        game g(3);
        tmuxpane pane(paneopts{.command = "./harvox-setup",
                               .cwd = g.dir.path,
                               .term = t.term,
                               .env = {"TERMINFO=" + terminfo.path}});
        ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
        EXPECT_EQ(MODES(pane), t.modes);
        pane.keys({"Escape"});
        EXPECT_EQ(pane.waitexit(), 1);
    }
}

// --no-mouse leaves the terminal's mouse to it, and so do keys from a pipe and a program that
// never asks its driver for the mouse; a report that comes all the same is no key.
TEST(MouseModes, NoMouseAndKeysFromAPipeLeaveTheTerminalsMouseAlone) {
    {
        tmuxpane pane(paneopts{.command = HARVOX_KEYSCREEN});
        ASSERT_TRUE(pane.waitfor("KEYSCREEN")) << JOIN_ROWS(pane.text());
        EXPECT_EQ(MODES(pane), "000");
        pane.sends(CLICK(3, 3) + SGR(64, 3, 3));
        ASSERT_TRUE(pane.waitfor("KEYSCREEN"));
        for (const std::string &row : pane.text())
            EXPECT_EQ(row.find("KEY "), std::string::npos) << row; // no key was read
        pane.keys({"q"});
        EXPECT_EQ(pane.waitexit(), 0);
    }
    {
        game g(3);
        tmuxpane pane(paneopts{.command = "./harvox-setup --no-mouse", .cwd = g.dir.path});
        ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
        EXPECT_EQ(MODES(pane), "000");
        std::vector<std::string> before = pane.text();
        pane.sends(CLICK(40, 13) + CLICK(40, 13) + SGR(65, 40, 13));
        ASSERT_TRUE(pane.waitfor(MENU));
        EXPECT_EQ(pane.text(), before);
        pane.keys({"Escape"});
        EXPECT_EQ(pane.waitexit(), 1);
        EXPECT_EQ(MODES(pane), "000");
    }
    game g(3);
    std::string fifo = g.dir.at("keys");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tmuxpane pane(paneopts{.command = "./harvox-setup < keys", .cwd = g.dir.path});
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
    EXPECT_EQ(MODES(pane), "000");
    ASSERT_EQ(write(fd, "\x1b", 1), 1);
    close(fd);
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(MODES(pane), "000");
}

} // namespace
