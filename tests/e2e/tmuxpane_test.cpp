// What the terminal tests rely on in their panes: a screen is looked at when the program waits,
// a wrong one fails at that look and ends the test at the next, and the look after keys() or
// resize() sees what they made.
#include <climits>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/runprog.h"
#include "tests/support/tmux.h"

namespace {

paneopts KEYSCREEN() {
    return paneopts{.command = HARVOX_KEYSCREEN, .term = NOBCE};
}

TEST(TmuxPane, AWrongScreenFailsAtItsFirstLookAndTheNextWaitEndsTheTest) {
    tmuxpane pane(KEYSCREEN());
    ASSERT_TRUE(pane.waitfor("KEYSCREEN")) << JOIN_ROWS(pane.text());
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The program waits for a key: no limit is waited out, however long.
        EXPECT_FALSE(pane.waitfor("not on the screen", INT_MAX));
        EXPECT_FALSE(pane.waitcells([](const tmuxpane::cellgrid &) { return true; }, INT_MAX))
            << "after a failed check";
        EXPECT_EQ(failures.size(), 1);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
}

// Why strace cannot run a program here; "" when it can.
std::string NO_STRACE() {
    runresult r = RUN_PROGRAM({.exe = "strace", .args = {"-o", "/dev/null", "true"}});
    if (r.status == 127) return "no strace here (Debian's strace)";
    if (r.status != 0) return "strace cannot trace a program here: " + r.err;
    return "";
}

TEST(TmuxPane, TheLookAfterKeysOrAResizeSeesWhatTheyMade) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    // Each read of a key held back: the screen from before the key, which waited for a key too,
    // is what a look would see, unless it waits for the program to take the key.
    paneopts o = KEYSCREEN();
    o.command = "sh -c 'exec strace -o /dev/null -P \"$(tty)\" -e trace=read "
                "-e inject=read:delay_exit=300000 " +
                o.command + "'";
    o.env = {"ASAN_OPTIONS=detect_leaks=0"}; // the leak check cannot run under a tracer
    tmuxpane pane(o);
    struct {
        const char *key, *shown;
    } keys[] = {{"x", "KEY 120;"}, {"Up", "KEY 328;"}, {"Escape", "KEY 27;"}, {"y", "KEY 121;"}};
    for (const auto &k : keys) {
        pane.keys({k.key});
        EXPECT_TRUE(pane.waitfor(k.shown)) << k.key << "\n" << JOIN_ROWS(pane.text());
    }
    // No look between: the resize returns once the screen is drawn for it.
    pane.resize(100, 31); // the screen centred, 10 columns and 3 rows in
    EXPECT_EQ(pane.text().at(3).substr(0, 19), std::string(10, ' ') + "KEYSCREEN")
        << JOIN_ROWS(pane.text());
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
}

} // namespace
