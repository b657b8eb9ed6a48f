// What the terminal tests rely on in their panes: a screen is looked at when the program waits,
// a wrong one fails at that look and ends the test at the next, and what keys() and resize()
// sent is on the screen when they return.
#include <climits>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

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

TEST(TmuxPane, WhatKeysAndResizeSentIsOnTheScreenWhenTheyReturn) {
    tmuxpane pane(KEYSCREEN());
    // No wait between: the capture comes straight after the key.
    struct {
        const char *key, *shown;
    } keys[] = {{"x", "KEY 120;"}, {"Up", "KEY 328;"}, {"Escape", "KEY 27;"}, {"y", "KEY 121;"}};
    for (const auto &k : keys) {
        pane.keys({k.key});
        std::string shown = JOIN_ROWS(pane.text());
        EXPECT_NE(shown.find(k.shown), std::string::npos) << k.key << "\n" << shown;
    }
    pane.resize(100, 31); // the screen centred, 10 columns and 3 rows in
    EXPECT_EQ(pane.text().at(3).substr(0, 19), std::string(10, ' ') + "KEYSCREEN")
        << JOIN_ROWS(pane.text());
    pane.keys({"q"});
    EXPECT_EQ(pane.waitexit(), 0);
}

} // namespace
