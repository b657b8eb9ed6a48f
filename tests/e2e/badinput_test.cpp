// What real directories, terminals and streams bring, run as a user runs the program: each gets
// a defined outcome, the terminal comes back as it was, and no file is lost.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

#include "tests/support/dosfs.h"
#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// The length 2 is needed: built from the literal alone, the string would end at its leading zero
// and be empty. A zero byte announces an extended key, and P (80) is its code.
const std::string DOWN("\0P", 2);

// Two bytes for each press, so `DOWNS(3)` is six bytes and `DOWNS(0)` is empty, which leaves the
// menu on its first entry.
std::string DOWNS(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += DOWN;
    return s;
}

// A driver `name`: its descriptor holding `title` and its driver file holding its name.
void DRIVER(const tempdir &dir, const std::string &name, const std::string &title) {
    dir.write(name + ".ADD", title);
    // The driver file holds its own name, so reading HARVOX.ADV after a run tells which driver was
    // installed.
    dir.write(name + ".ADV", name);
}

// The keys come through standard input, not a terminal. Once they are used up the program reads
// Esc, so a run with too few keys still ends.
runresult RUN(const tempdir &dir, const std::string &keys) {
    return RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = keys});
}

// Binary bytes, a descriptor of 1 MB, a link that loops, a FIFO, a socket and a driver file that
// is a directory, beside a good driver.
struct strange {
    tempdir dir;
    strange() {
        DRIVER(dir, "GOOD", "GOOD driver\r\n");
        std::string binary;
        for (int b = 0x80; b < 0x80 + 39; b++) binary += char(b);
        DRIVER(dir, "BIN", binary + std::string("\0tail\r\n", 7));
        DRIVER(dir, "BIG", std::string(1 << 20, 'B'));
        dir.write("DIRDRV.ADD", "Directory driver\r\n");
        dir.mkdir("DIRDRV.ADV");
        dir.write("DIRDRV.ADV/INSIDE", "kept");
        std::filesystem::create_symlink("LOOP.ADD", dir.at("LOOP.ADD"));
        EXPECT_EQ(mkfifo(dir.at("FIFO.ADD").c_str(), 0644), 0);
        dir.socket("SOCK.ADD");
        dir.write("HARVOX.ADV", "old driver");
        GAME_MUSIC(dir);
        LINK_PROGRAM(dir);
    }
};

TEST(BadDescriptors, OnlyFilesAreListedAndEachShowsItsFirstLine) {
    strange g;
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = g.dir.path, .term = NOBCE});
    ASSERT_TRUE(pane.waitfor("GOOD driver")) << JOIN_ROWS(pane.text());
    std::string all = JOIN_ROWS(pane.text());
    // The blank in front and the two behind pin the width: a 40th B on either side would break the
    // match.
    EXPECT_NE(all.find(" " + std::string(39, 'B') + "  ║"), std::string::npos) << all;
    EXPECT_NE(all.find("Directory driver"), std::string::npos) << all;
    // Code page 437 from 80h: the glyphs, never the terminal's control codes.
    EXPECT_NE(all.find("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑª"), std::string::npos) << all;
    EXPECT_EQ(all.find("tail"), std::string::npos) << all;
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// Each row moves down, presses Enter and looks at what was installed. One Down lands on the
// directory driver, which gives status 6 and leaves "old driver" in place. Nine Downs give the
// same as three, so the list has four entries and the bar stops at the last.
TEST(BadDescriptors, TheListHoldsTheFourFilesAndNeverWaitsOnTheOthers) {
    // Sorted: the B's, "Directory driver", "GOOD driver", then the bytes from 80h.
    struct row {
        const char *active; // what HARVOX.ADV then holds
        int downs;
        int status;
    } rows[] = {{"BIG", 0, 0}, {"old driver", 1, 6}, {"GOOD", 2, 0}, {"BIN", 3, 0}, {"BIN", 9, 0}};
    for (const row &r : rows) {
        // Made anew for each row, since a successful run replaces HARVOX.ADV.
        strange g;
        std::string what = std::to_string(r.downs) + " times Down";
        runresult out = RUN(g.dir, DOWNS(r.downs) + "\r");
        EXPECT_EQ(out.status, r.status) << what << ": " << out.err;
        // A driver file that is a directory is as a missing one: nothing changes.
        EXPECT_EQ(g.dir.read("HARVOX.ADV"), r.active) << what;
        EXPECT_EQ(g.dir.read("DIRDRV.ADV/INSIDE"), "kept") << what;
        // `read_symlink` looks at the link itself; following it would fail on the loop.
        EXPECT_EQ(std::filesystem::read_symlink(g.dir.at("LOOP.ADD")), "LOOP.ADD") << what;
        EXPECT_TRUE(std::filesystem::is_fifo(g.dir.at("FIFO.ADD"))) << what;
        EXPECT_TRUE(std::filesystem::is_socket(g.dir.at("SOCK.ADD"))) << what;
    }
}

TEST(BadDescriptors, OfAHundredAndFiftyTheFirstHundredFoundAreListed) {
    tempdir dir;
    for (int i = 0; i < 150; i++) {
        char name[8];
        // 37 and 150 have no common factor, so each number from 0 to 149 comes up once, but out of
        // order: 0, 37, 74, 111, 148, 35. Files made in sorted order could hide a mix-up of the
        // order found and the order shown.
        std::snprintf(name, sizeof name, "D%03d", (i * 37) % 150);
        DRIVER(dir, name, std::string("Driver ") + name + "\r\n");
    }
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    // DOS finds them in the host directory's order; the menu sorts the hundred it keeps.
    std::string last;
    int found = 0;
    for (const std::string &name : HOST_ORDER(dir.path)) {
        // Keeps names such as D037.ADD, eight characters with the extension from the fifth on; the
        // driver files and the game's other files drop out.
        if (name.size() != 8 || name.substr(4) != ".ADD") continue;
        // All matches are counted, but only the first hundred can set `last`. The titles sort as
        // the names do, so the greatest name among them is the menu's last entry.
        if (found++ < 100) last = std::max(last, name.substr(0, 4));
    }
    ASSERT_EQ(found, 150);
    // 99 Downs reach the end of a hundred entries. The other 50 would move on to later drivers if
    // more were listed.
    runresult out = RUN(dir, DOWNS(149) + "\r");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(dir.read("HARVOX.ADV"), last);
}

TEST(BadDirectories, NamesWithNoDosFormAreLeftOut) {
    tempdir dir;
    DRIVER(dir, "GOOD", "GOOD driver\r\n");
    // Each sorts before GOOD, so the first entry tells whether any is listed.
    const char *const bad[] = {"My Driver", "Ü", "\xE9t\xE9", "longdrivername", "two.dots", "A+B"};
    // Each bad name gets a complete pair of files, so nothing but the name can keep it out of the
    // list.
    for (const char *name : bad) DRIVER(dir, name, "A bad one\r\n");
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    runresult out = RUN(dir, "\r");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(dir.read("HARVOX.ADV"), "GOOD");
    for (const char *name : bad) {
        EXPECT_EQ(dir.read(std::string(name) + ".ADD"), "A bad one\r\n") << name;
        EXPECT_EQ(dir.read(std::string(name) + ".ADV"), name) << name;
    }
}

// A directory's name in a message never sends the terminal a control: the C1 ones (80h-9Fh, to
// a terminal of 8-bit controls CSI and the rest) are shown as the C0 ones are, raw or in UTF-8
// where the locale's encoding is UTF-8, and the characters of other names stay whole.
TEST(BadDirectories, ANameInAMessageShowsItsControlsAndSendsNone) {
    struct row {
        const char *locale, *name, *shown;
    } rows[] = {
        {"C.UTF-8", "\x9b", "?"},
        {"C.UTF-8", "\xc2\x9b", "?"},
        {"C.UTF-8", "\xc2\x80-\xc2\x9f", "?-?"},
        {"C.UTF-8", "\x1b[2J", "?[2J"},
        {"C.UTF-8", "\xc5\x9b \xc2\xa0 \xe2\x80\x9b \xf0\x9f\x8e\xb5",
         "\xc5\x9b \xc2\xa0 \xe2\x80\x9b \xf0\x9f\x8e\xb5"},
        {"C.UTF-8", "\xe2\x80", "\xe2?"},
        {"C.UTF-8", "\xc5\x1b[2J", "\xc5?[2J"},
        {"C.UTF-8", "a\x80\x9b", "a??"},
        {"C.UTF-8", "\xdf\x9f\xef\x9b\x9b", "\xdf\x9f\xef\x9b\x9b"},
        {"C", "\x9b", "?"},
        {"C", "\xc2\x9b", "\xc2?"},
        {"C", "\xc5\x9b", "\xc5?"},
    };
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (utf8) freelocale(utf8);
    for (const row &k : rows) {
        if (!utf8 && std::string(k.locale) != "C") {
            std::cout << "[ SKIPPED  ] " << k.locale << ": no such locale here\n";
            continue;
        }
        runresult r = RUN_PROGRAM({.args = {"--game", std::string("/nonexistent/") + k.name},
                                   .env = {std::string("LC_ALL=") + k.locale}});
        EXPECT_EQ(r.status, 4) << k.locale << " " << k.shown;
        EXPECT_EQ(r.err,
                  "harvox-setup: /nonexistent/" + std::string(k.shown) +
                      ": no such file or directory: --game is to name the game's directory\n")
            << k.locale << " " << k.shown;
    }
}

// A game run by a user who owns nothing in its directory, the directory's mode set for the run.
struct Unprivileged : testing::Test {
    tempdir dir;
    // `dir` must be declared before this member, as its path is read while `program` is being
    // initialised.
    runspec program{.exe = "./harvox-setup", .cwd = dir.path};
    std::string before; // the directory's state before the run

    void SetUp() override {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        // A non-empty answer is the reason why the run cannot be made as another user; the test is
        // then skipped and not failed.
        if (std::string why = UNPRIVILEGED(program); !why.empty()) GTEST_SKIP() << why;
        // Taken last, after the directory is filled and the run prepared, so that a later
        // difference can only come from the run.
        before = dir.state();
    }

    // The mode holds for the run alone. It goes back to 0755 before returning, so the callers can
    // read the directory again and compare its state with `before`.
    runresult RUN_AS(mode_t mode, const std::string &keys) {
        chmod(dir.path.c_str(), mode);
        program.input = keys;
        runresult r = RUN_PROGRAM(program);
        chmod(dir.path.c_str(), 0755);
        return r;
    }
};

TEST_F(Unprivileged, ADirectoryTheUserMayNotChangeAsksAsAWriteProtectedDisk) {
    // TONEA, then the prompt: R meets the same error again, and the end of input is Esc.
    for (const std::string &answer : {std::string("\x1B"), std::string("R")}) {
        runresult r = RUN_AS(0555, DOWNS(4) + "\r" + answer);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out, "Installation terminated!\n");
        // The first change the installation makes, and what the user has to mend: as the
        // directory's owner, its write permission; as another user (root runs the program as
        // nobody), who owns it.
        std::string real = std::filesystem::canonical(dir.path).string();
        EXPECT_EQ(r.err, "harvox-setup: " + real +
                             "/HARVOX.XMI: permission denied: you may not change the directory it "
                             "lies in (" +
                             (geteuid() == 0 ? std::string("it belongs to root: run the setup as "
                                                           "root, or ask root to let you change it")
                                             : "chmod u+w " + real) +
                             ")\n");
        EXPECT_EQ(dir.state(), before);
    }
}

TEST_F(Unprivileged, ADirectoryTheUserMayNotReadHoldsNoDriversAndSaysWhy) {
    // The program in the game, or elsewhere with --game: then the game may also be one that
    // lists but cannot be searched.
    struct row {
        mode_t mode;
        bool elsewhere;
        std::vector<std::string> args;
    } rows[] = {
        {0311, false, {}},
        {0311, false, {"--list"}},
        {0311, true, {"--game", dir.path, "--status"}},
        {0644, true, {"--game", dir.path}},
        {0644, true, {"--game", dir.path, "--install", "TONEA"}},
    };
    std::string real = std::filesystem::canonical(dir.path).string();
    for (const row &w : rows) {
        runspec run{.exe = w.elsewhere ? HARVOX_EXE : "./harvox-setup",
                    .cwd = w.elsewhere ? "/" : dir.path,
                    .args = w.args};
        ASSERT_EQ(UNPRIVILEGED(run), "");
        std::string what = std::to_string(w.mode) + " " + run.exe;
        for (const std::string &arg : w.args) what += " " + arg;
        chmod(dir.path.c_str(), w.mode);
        run.input = "\r";
        runresult r = RUN_PROGRAM(run);
        chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(r.status, 2) << what << r.err;
        EXPECT_EQ(r.out, "No music drivers found.\n") << what;
        // As root, the program runs as nobody, whom the directory's owner is said to.
        EXPECT_EQ(r.err, "harvox-setup: " + real +
                             ": cannot read the directory: permission denied" +
                             (geteuid() == 0 ? " (it belongs to root)" : "") + "\n")
            << what;
        EXPECT_EQ(dir.state(), before);
    }
}

TEST(BadStreams, ClosedOrFullStandardStreams) {
    struct row {
        const char *redirect, *what;
        int status;
        const char *out, *err;
    } rows[] = {
        {"<&-", "standard input closed", 1, "No driver selected.\n", ""},
        {"</dev/null >&-", "standard output closed", 1, "",
         "harvox-setup: cannot write to standard output: Bad file descriptor\n"},
        {"</dev/null >/dev/full", "standard output full", 1, "",
         "harvox-setup: cannot write to standard output: No space left on device\n"},
        {"</dev/null 2>&-", "standard error closed", 1, "No driver selected.\n", ""},
    };
    for (const row &r : rows) {
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        std::string before = dir.state();
        runresult out =
            RUN_PROGRAM({.exe = "sh",
                         .cwd = dir.path,
                         .args = {"-c", std::string("exec ./harvox-setup ") + r.redirect}});
        EXPECT_EQ(out.status, r.status) << r.what;
        EXPECT_EQ(out.out, r.out) << r.what;
        EXPECT_EQ(out.err, r.err) << r.what;
        // A file opened while descriptor 1 or 2 is closed may be given that number and then
        // receive the messages; an unchanged directory shows that none did.
        EXPECT_EQ(dir.state(), before) << r.what;
    }
}

TEST(BadStreams, StandardOutputClosedInATerminalIsNotTakenForTheTerminal) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Only standard output is closed; the pane's terminal is still standard input, and the menu
    // has to appear on it.
    tmuxpane pane(paneopts{.command = "./harvox-setup >&-", .cwd = dir.path});
    ASSERT_TRUE(pane.waitfor("Midi Drivers Available")) << JOIN_ROWS(pane.text());
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(pane.text().at(0),
              "harvox-setup: cannot write to standard output: Bad file descriptor")
        << JOIN_ROWS(pane.text());
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// Whether the terminal database here holds the type `term`.
bool KNOWN_TERMINAL(const std::string &term) {
    return RUN_PROGRAM({.exe = "infocmp", .args = {term}}).status == 0;
}

TEST(BadTerminals, ATerminalThatCannotShowTheMenuIsRefusedUnlessTheKeysAreScripted) {
    tempdir dir, printer;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // A type the database knows that can show no screen at all: a printing terminal.
    bool hardcopy = RUN_PROGRAM({.exe = "tic",
                                 .args = {"-o", printer.path, "-"},
                                 .input = "printer|a printing terminal,\n\thc, cols#80, "
                                          "cr=\\r, cud1=\\n, bel=^G,\n"})
                        .status == 0;
    std::string before = dir.state();
    const std::string notindb = " is not in the terminal database (Debian's package ";
    struct {
        std::string term, wrong;
    } cases[] = {
        {"", "TERM is not set"},
        {"dumb", "the terminal type TERM=dumb cannot place the cursor"},
        {"no-such-terminal", "the terminal type TERM=no-such-terminal" + notindb +
                                 "ncurses-term adds most terminals to it)"},
        {"foot", "the terminal type TERM=foot" + notindb + "foot-terminfo adds it)"},
        {"foot-nosuch", "the terminal type TERM=foot-nosuch" + notindb + "foot-terminfo adds it)"},
        {"kitty", "the terminal type TERM=kitty" + notindb + "kitty-terminfo adds it)"},
        {"kitty-nosuch",
         "the terminal type TERM=kitty-nosuch" + notindb + "kitty-terminfo adds it)"},
        {"xterm-kitty", "the terminal type TERM=xterm-kitty" + notindb + "kitty-terminfo adds it)"},
        {"printer", "the terminal type TERM=printer cannot show a screen"},
    };
    for (const auto &[term, wrong] : cases) {
        SCOPED_TRACE(term);
        // foot and kitty once their packages are there; the made-up names stand for them.
        bool runs =
            term == "printer" ? hardcopy : term.empty() || term == "dumb" || !KNOWN_TERMINAL(term);
        if (!runs) {
            RecordProperty("not refused here", term);
            continue;
        }
        std::string env =
            !term.empty() ? "env TERMINFO=" + printer.path + " TERM=" + term : "env -u TERM";
        // Wide enough for the line whole: a blank where a row wraps is not captured.
        tmuxpane pane(paneopts{.command = env + " ./harvox-setup", .cwd = dir.path, .cols = 400});
        EXPECT_EQ(pane.waitexit(), 5);
        std::string line = "harvox-setup: " + wrong +
                           ", so the menu cannot be shown: set TERM to the terminal's type "
                           "(TERM=xterm-256color works for terminals that speak xterm's "
                           "language), or send the keys on standard input";
        EXPECT_EQ(pane.text().at(0), line) << JOIN_ROWS(pane.text());
        EXPECT_EQ(pane.stty_after(), pane.stty_before());

        tmuxpane scripted(
            paneopts{.command = "printf '\\033' | " + env + " ./harvox-setup", .cwd = dir.path});
        EXPECT_EQ(scripted.waitexit(), 1);
        EXPECT_EQ(scripted.text().at(0), "No driver selected.") << JOIN_ROWS(scripted.text());
        EXPECT_EQ(scripted.stty_after(), scripted.stty_before());
    }
    EXPECT_EQ(dir.state(), before);
}

TEST(BadTerminals, ASmallTerminalShowsWhatFitsUntilItGrows) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = dir.path, .cols = 20, .rows = 5});
    // Only the beginning of the message fits into 20 columns, so the wait is for that much of it.
    ASSERT_TRUE(pane.waitfor("The screen needs at")) << JOIN_ROWS(pane.text());
    EXPECT_EQ(pane.text().at(0), "┌──────────────────") << JOIN_ROWS(pane.text());
    pane.resize(80, 25);
    ASSERT_TRUE(pane.waitfor("Midi Drivers Available")) << JOIN_ROWS(pane.text());
    std::vector<std::string> rows = pane.text();
    // The corner takes three bytes in UTF-8, hence `substr(0, 3)` for one character. Row 24 is the
    // last of the 25, so the whole frame is there after the resize.
    EXPECT_EQ(rows.at(24).substr(0, 3), "└");
    EXPECT_NE(rows.at(0).find(" HARVOX Setup - Music Driver Installation "), std::string::npos)
        << JOIN_ROWS(rows);
    pane.keys({"Escape"});
    EXPECT_EQ(pane.waitexit(), 1);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

TEST(BadTerminals, ResizeSignalsDuringAScrollLoseNoKey) {
    tempdir dir;
    for (int i = 0; i < 20; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "D%02d", i);
        DRIVER(dir, name, std::string("Driver ") + name + "\r\n");
    }
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = dir.path});
    ASSERT_TRUE(pane.waitfor("Driver D00")) << JOIN_ROWS(pane.text());
    int pid = pane.pid();
    // Stopped and joined should a wait below end the test.
    std::jthread storm([pid](const std::stop_token &stop) {
        while (!stop.stop_requested()) {
            // The signal comes about every half millisecond and so keeps interrupting the program
            // while it waits for keys or draws.
            kill(pid, SIGWINCH);
            usleep(500);
        }
    });
    for (int i = 0; i < 19; i++) pane.keys({"Down"});
    EXPECT_TRUE(pane.waitfor("Driver D19")) << JOIN_ROWS(pane.text());
    pane.keys({"Enter"});
    EXPECT_EQ(pane.waitexit(), 0);
    storm.request_stop();
    storm.join();
    // 19 Downs lead from D00 to D19, the last of the twenty; a single lost key would have
    // installed D18.
    EXPECT_EQ(dir.read("HARVOX.ADV"), "D19");
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

} // namespace
