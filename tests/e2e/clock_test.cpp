// The example program on the library's screen, keyboard and timer services, run as a user
// runs it.
#include <ctime>
#include <gtest/gtest.h>
#include <regex>

#include "tests/support/runprog.h"
#include "tests/support/tmux.h"

namespace {

// The seconds since midnight of a time written as HH:MM:SS.
int SECONDS_OF(const std::string &hms) {
    return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 +
           std::stoi(hms.substr(6, 2));
}

int SECONDS_NOW() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

// Polling the keyboard status, or waiting in GETKEY: the terminal follows the screen either way.
class ClockModes : public testing::TestWithParam<const char *> {};

TEST_P(ClockModes, RunsOnTheTerminalWhileItWaitsForAKey) {
    tmuxpane pane({.command = std::string(CLOCK_EXE) + GetParam(),
                   .before = "an earlier line\n",
                   .moving = true});
    // The handler draws, and the terminal follows while the program polls for a key.
    ASSERT_TRUE(pane.waitfor("Running for  00:00:01.")) << JOIN_ROWS(pane.text());
    ASSERT_TRUE(pane.waitfor("Running for  00:00:02.")) << JOIN_ROWS(pane.text());
    std::vector<std::string> rows = pane.text();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0], " Clock");
    EXPECT_EQ(rows[24], " Press any key to stop.");
    std::smatch day;
    ASSERT_TRUE(
        std::regex_match(rows[10], day, std::regex(" {28}Time of day  (\\d\\d:\\d\\d:\\d\\d)")))
        << rows[10];
    // The BIOS's ticks still come through the program's handler: the time of day is the host's.
    int off = (SECONDS_OF(day[1]) - SECONDS_NOW() + 86400) % 86400;
    EXPECT_LE(std::min(off, 86400 - off), 3) << day[1];
    EXPECT_FALSE(pane.cursorvisible()) << "the cursor stands below the screen";

    pane.keys({"Up"});
    EXPECT_EQ(pane.waitexit(), 0);
    rows = pane.text();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "an earlier line");
    EXPECT_TRUE(std::regex_match(rows[1], std::regex("Stopped after 00:00:0[2-9]\\.\\d\\d\\.")))
        << rows[1];
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_TRUE(pane.cursorvisible());
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockModes, testing::Values("", " /W"));

TEST(Clock, StopsAtOnceWhenTheInputHasEnded) {
    runresult r = RUN_PROGRAM({.exe = CLOCK_EXE});
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Stopped after 00:00:00\\.\\d\\d\\.\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace
