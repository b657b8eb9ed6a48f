// A test process killed as CTest kills one past its timeout, seen from outside: its pane's
// server, the program in the pane and the program it ran end with it.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/poll.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// The killed test: it opens a pane and runs a program, each ignoring the hangup that ending
// the server or the session sends, reports the pane's directory and the pids in `report`, and
// waits.
[[noreturn]] void HOLD_A_PANE_AND_A_PROGRAM(const tempdir &report) {
    try {
        tmuxpane pane(paneopts{.command = "sh -c \"trap '' HUP; exec sleep 600\""});
        report.write("pane.tmp", pane.work.path + " " + std::to_string(pane.pid()));
        std::filesystem::rename(report.at("pane.tmp"), report.at("pane"));
        RUN_PROGRAM(
            {.exe = "sh",
             .cwd = report.path,
             .args = {"-c", "trap '' HUP; echo $$ > run.tmp && mv run.tmp run && exec sleep 600"}});
        for (;;) pause();
    } catch (...) {
        _exit(1);
    }
}

// A child that is killed and reaped however the test ends.
struct killedchild {
    pid_t pid;
    ~killedchild() { KILL(); }
    void KILL() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

bool ANSWERS(const std::string &dir) {
    return RUN_PROGRAM({.exe = "tmux", .cwd = dir, .args = {"-S", "sock", "list-sessions"}})
               .status == 0;
}

// Gone, or a zombie: an orphan's new parent need not reap it.
bool ENDED(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    return line.compare(line.rfind(')') + 2, 1, "Z") == 0;
}

TEST(PaneWatch, AKilledTestLeavesNoServerAndNoProgramRunning) {
    if (std::string why = NO_TMUX(); !why.empty()) GTEST_SKIP() << why;
    tempdir report;
    killedchild test{fork()};
    if (test.pid == 0) HOLD_A_PANE_AND_A_PROGRAM(report);
    ASSERT_GT(test.pid, 0);
    ASSERT_TRUE(POLL([&] { return report.exists("pane") && report.exists("run"); }, 30000));
    std::string panedir;
    pid_t inpane = 0, run = std::stoi(report.read("run"));
    std::istringstream(report.read("pane")) >> panedir >> inpane;
    ASSERT_TRUE(ANSWERS(panedir));
    ASSERT_FALSE(ENDED(inpane));
    ASSERT_FALSE(ENDED(run));
    test.KILL();
    EXPECT_TRUE(POLL([&] { return !ANSWERS(panedir); }, 30000));
    EXPECT_TRUE(POLL([&] { return ENDED(inpane); }, 30000)) << "the program in the pane";
    EXPECT_TRUE(POLL([&] { return ENDED(run); }, 30000)) << "the program run";
    std::filesystem::remove_all(panedir); // the pane's own
}

} // namespace
