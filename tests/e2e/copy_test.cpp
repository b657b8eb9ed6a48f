// The example program on DOS's devices, run as a user runs it: CON shows what it is given, NUL
// takes it and keeps nothing.
#include <gtest/gtest.h>

#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

runresult COPY(const tempdir &dir, std::vector<std::string> args) {
    return RUN_PROGRAM({.exe = COPY_EXE, .cwd = dir.path, .args = std::move(args)});
}

TEST(Copy, WritesToConAndNul) {
    tempdir dir;
    dir.write("note.txt", "first line\r\nsecond\tline\r\n");
    dir.mkdir("sub");
    std::string before = dir.state();
    const std::string usage = "usage: copy SOURCE TARGET   (either may be a device: CON, NUL)\n";
    struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } runs[] = {
        {{"NOTE.TXT", "CON"}, 0, "first line\nsecond  line\n"}, // the screen it leaves
        {{"note.txt", "sub\\con.txt"}, 0, "first line\nsecond  line\n"},
        {{"NOTE.TXT", "NUL"}, 0, ""},
        {{"NOTE.TXT", "SUB\\NUL.TXT"}, 0, ""},
        {{"NUL", "CON"}, 0, ""},
        {{"NOSUCH.TXT", "NUL"}, 1, "", "copy: NOSUCH.TXT: no such file, or it cannot be read\n"},
        {{"NOTE.TXT", "NOSUCH\\NUL"}, 2, "", "copy: NOSUCH\\NUL: cannot be written\n"},
        {{}, 1, "", usage},
        {{"NOTE.TXT"}, 1, "", usage},
    };
    for (const auto &r : runs) {
        runresult got = COPY(dir, r.args);
        std::string what;
        for (const std::string &a : r.args) what += a + " ";
        EXPECT_EQ(got.status, r.status) << what;
        EXPECT_EQ(got.out, r.out) << what;
        EXPECT_EQ(got.err, r.err) << what;
    }
    EXPECT_EQ(dir.state(), before) << "no host file named after a device";
    EXPECT_EQ(COPY(dir, {"NOTE.TXT", "COPY.TXT"}).status, 0);
    EXPECT_EQ(dir.read("COPY.TXT"), dir.read("note.txt"));
}

// The screen a program leaves follows the user's lines from its first written row to its last,
// the blank rows between kept and the blanks at the ends of rows cut.
TEST(Copy, TheScreenItLeavesKeepsTheBlankRowsBetweenItsLines) {
    tempdir dir;
    struct {
        const char *text, *shown;
    } notes[] = {
        {"\r\n\r\n  indented  \r\n\r\nnext\r\n\r\n\r\nlast\r\n\r\n",
         "  indented\n\nnext\n\n\nlast\n"},
        {"\r\n\r\n", ""},
    };
    for (const auto &n : notes) {
        dir.write("NOTE.TXT", n.text);
        runresult got = COPY(dir, {"NOTE.TXT", "CON"});
        EXPECT_EQ(got.status, 0) << n.text;
        EXPECT_EQ(got.out, n.shown) << n.text;
    }
}

// A bell byte shown through CON rings the terminal's bell, and only then.
TEST(Copy, ABellShownOnATerminalRingsIt) {
    tempdir dir;
    struct {
        const char *text, *shown;
        const char *rung;
    } notes[] = {{"quiet\r\n", "quiet", "0"}, {"ring\a\r\n", "ring", "1"}};
    for (const auto &n : notes) {
        dir.write("NOTE.TXT", n.text);
        tmuxpane pane({.command = std::string(COPY_EXE) + " NOTE.TXT CON", .cwd = dir.path});
        EXPECT_EQ(pane.waitexit(), 0) << n.shown;
        // The text left on the screen comes after the bell in what the terminal was sent.
        ASSERT_TRUE(pane.waitfor(n.shown)) << JOIN_ROWS(pane.text());
        EXPECT_EQ(pane.format("#{window_bell_flag}"), n.rung) << n.shown;
    }
}

} // namespace
