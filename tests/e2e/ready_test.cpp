// The switch that tells the terminal tests when the program waits for a key: lines on the pipe
// it names, and nothing anywhere else, whatever it names.
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

// The program run by a shell that first opens descriptor 5 as `redirect` says.
runresult RUN_WITH(const tempdir &dir, const std::string &value, const std::string &redirect) {
    return RUN_PROGRAM({.exe = "/bin/sh",
                        .cwd = dir.path,
                        .args = {"-c", "exec ./harvox-setup " + redirect},
                        .env = {"HARVOX_TEST_READY_FD=" + value}});
}

TEST(ReadySwitch, APipeItInheritedHearsWhenTheKeysStartAndWhenItEnds) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Descriptor 5 is what standard output was, and the outcome goes elsewhere; the keys have
    // ended from the start, so that no wait for one comes between.
    runresult r = RUN_WITH(dir, "5", "5>&1 >/dev/null </dev/null");
    EXPECT_EQ(r.out, "start file\nend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

TEST(ReadySwitch, APipeWhoseReaderHasGoneCostsTheLinesNotTheProgram) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Descriptor 5 is a pipe whose reader has ended before the program starts.
    runresult r = RUN_PROGRAM({.exe = "bash",
                               .cwd = dir.path,
                               .args = {"-c", "exec 5> >(:); wait $!; exec ./harvox-setup"},
                               .env = {"HARVOX_TEST_READY_FD=5"}});
    EXPECT_EQ(r.out, "No driver selected.\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST(ReadySwitch, WhatIsNoPipeOfItsOwnIsNeverWrittenTo) {
    struct row {
        const char *value, *redirect;
    } rows[] = {
        {"5", "5>>TONEA.ADD"}, // a game file: it stays as it was
        {"0", ""},             // the standard streams are the user's
        {"1", ""},
        {"2", ""},
        {"5x", "5>&1 >/dev/null"},
        {"", "5>&1 >/dev/null"},
        {"-5", "5>&1 >/dev/null"},
        {"99999999999999999999", "5>&1 >/dev/null"},
        {"7", "5>&1 >/dev/null"}, // not open at the start
    };
    for (const row &w : rows) {
        SCOPED_TRACE(std::string("HARVOX_TEST_READY_FD=") + w.value + " " + w.redirect);
        tempdir dir, keys;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        // Down, then Enter: CARDA installed. The keys' file is open for writing too, as a
        // terminal is, so that a line sent to it would show.
        const std::string choice("\0P\r", 3);
        keys.write("KEYS", choice);
        runresult r = RUN_WITH(dir, w.value, std::string(w.redirect) + " 0<>" + keys.at("KEYS"));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_INSTALLED(dir, "CARDA", true, "HARV", "installed as without the switch");
        EXPECT_EQ(dir.read("TONEA.ADD"), "TONEA driver\r\n");
        EXPECT_EQ(keys.read("KEYS"), choice);
    }
}

} // namespace
