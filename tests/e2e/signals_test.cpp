// The setup ended by a signal, in a real terminal: at the menu, at the disk-error prompt and in
// the middle of a copy. The terminal comes back as it was, the shell sees the signal's own
// status, and a file the copy had begun is named as cut short.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/poll.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

const char *const MENU = "Midi Drivers Available";
const char *const PROMPT = "A disk error has occured!";
// TONEA, whose music set is MT32: LAUNCH.XMI is copied from ZT1-MT32.XMI.
const std::vector<std::string> CHOOSE_TONEA = {"Down", "Down", "Down", "Down", "Enter"};

std::string CUT_SHORT(const std::string &name) {
    return "harvox-setup: " + name +
           ": cut short by a signal; run the setup again to install it whole";
}

// The user's screen after the end by `sig`: their earlier line, then `lines`, then nothing but
// the shell's own words for the signal.
void EXPECT_LINES_AFTER_EARLIER(const tmuxpane &pane, int sig,
                                const std::vector<std::string> &lines) {
    std::vector<std::string> rows = pane.text();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "earlier") << JOIN_ROWS(rows);
    for (size_t i = 1; i < rows.size(); i++) {
        if (i <= lines.size()) {
            EXPECT_EQ(rows[i], lines[i - 1]) << JOIN_ROWS(rows);
        } else if (!rows[i].starts_with(strsignal(sig))) {
            EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
        }
    }
}

// As the user had the terminal: its modes, the cursor shown, the status the signal's own.
void EXPECT_ENDED_BY(const tmuxpane &pane, int sig) {
    EXPECT_EQ(pane.waitexit(), 128 + sig);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_TRUE(pane.cursorvisible());
}

std::string SIGNAME(int sig) {
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? abbrev : std::to_string(sig);
}

class EveryEndingSignal : public testing::TestWithParam<int> {};

TEST_P(EveryEndingSignal, PutsTheTerminalBackAndEndsAsThatSignal) {
    int sig = GetParam();
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string before = dir.state();
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = dir.path, .before = "earlier\n"});
    ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
    ASSERT_EQ(kill(pane.pid(), sig), 0);
    EXPECT_ENDED_BY(pane, sig);
    EXPECT_LINES_AFTER_EARLIER(pane, sig, {}); // no file was being written
    EXPECT_EQ(dir.state(), before);
}

// Every signal whose default action ends a process and that a process may catch.
INSTANTIATE_TEST_SUITE_P(AtTheMenu, EveryEndingSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS,
                                         SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
                                         SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                         SIGPOLL, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX),
                         [](const testing::TestParamInfo<int> &info) {
                             return SIGNAME(info.param);
                         });

// A signal at each of the program's ioctls, as strace delivers it there, from its start (the
// terminal's modes read and changed, its size asked) to its end: the terminal comes back every
// time, also in the first milliseconds, while the modes change. The key, Esc, comes on
// standard input, so that the run past the last ioctl ends by itself.
TEST(EndingSignals, AtEachStepOfTheStartAndTheEndPutTheTerminalBack) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string before = dir.state();
    int status = 128 + SIGTERM;
    for (int when = 1; status == 128 + SIGTERM && when <= 200; when++) {
        SCOPED_TRACE("at ioctl " + std::to_string(when));
        tmuxpane pane(paneopts{.command = "printf '\\033' | strace -o /dev/null -e trace=ioctl "
                                          "-e inject=ioctl:signal=SIGTERM:when=" +
                                          std::to_string(when) + " ./harvox-setup",
                               .cwd = dir.path,
                               .before = "earlier\n"});
        status = pane.waitexit();
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
        EXPECT_TRUE(pane.cursorvisible());
        std::vector<std::string> rows = pane.text();
        EXPECT_EQ(rows.at(0), "earlier") << JOIN_ROWS(rows);
        if (status != 128 + SIGTERM) {
            // Past the last of them.
            EXPECT_EQ(status, 1);
            EXPECT_EQ(rows.at(1), "No driver selected.") << JOIN_ROWS(rows);
            EXPECT_GT(when, 5) << "the program's start makes more ioctls than that";
        }
    }
    EXPECT_NE(status, 128 + SIGTERM) << "a signal at every one of 200 ioctls";
    EXPECT_EQ(dir.state(), before);
}

// The game's directory the user may not change: the installation's first change, the removal of
// HARVOX.XMI, meets the prompt, with no file open for writing.
TEST(EndingSignals, AtTheDiskErrorPromptPutTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(SIGNAME(sig));
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        chmod(dir.path.c_str(), 0555);
        runspec run{.exe = "./harvox-setup", .cwd = dir.path};
        if (std::string why = UNPRIVILEGED(run); !why.empty()) GTEST_SKIP() << why;
        std::string command = run.exe;
        for (const std::string &arg : run.args) command += " " + arg;
        std::string before = dir.state();
        tmuxpane pane(paneopts{.command = command, .cwd = dir.path, .before = "earlier\n"});
        ASSERT_TRUE(pane.waitfor(MENU)) << JOIN_ROWS(pane.text());
        pane.keys(CHOOSE_TONEA);
        ASSERT_TRUE(pane.waitfor(PROMPT)) << JOIN_ROWS(pane.text());
        ASSERT_EQ(kill(pane.pid(), sig), 0);
        EXPECT_ENDED_BY(pane, sig);
        EXPECT_LINES_AFTER_EARLIER(pane, sig, {});
        EXPECT_EQ(dir.state(), before);
    }
}

// The setup under strace, its writes to `file` changed by `inject`, as strace's -e inject takes it.
std::string UNDER_STRACE(const std::string &file, const std::string &inject) {
    std::string quoted = "'";
    for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "strace -o /dev/null -P " + quoted + "' -e trace=write -e inject=write:" + inject +
           " ./harvox-setup";
}

// The setup's process among the pane command's, once it runs (strace's child); -1 if it never
// does.
pid_t SETUP_IN(const tmuxpane &pane) {
    std::filesystem::path exe = std::filesystem::canonical(REACHABLE(HARVOX_EXE));
    pid_t found = -1;
    POLL(
        [&] {
            std::vector<std::string> todo{std::to_string(pane.pid())};
            while (!todo.empty()) {
                std::string proc = "/proc/" + todo.back();
                todo.pop_back();
                std::error_code ec;
                if (std::filesystem::read_symlink(proc + "/exe", ec) == exe) {
                    found = std::stoi(proc.substr(6));
                    return true;
                }
                std::ifstream children(proc + "/task/" + proc.substr(6) + "/children");
                for (std::string child; children >> child;) todo.push_back(child);
            }
            return false;
        },
        10000);
    return found;
}

// A game whose launch music is big, so that its copy takes many writes: TONEA chosen in it.
struct biglaunch {
    static constexpr size_t SIZE = size_t(40) * 65024;
    tempdir dir;
    std::string launch; // the host path of LAUNCH.XMI
    biglaunch() {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        dir.write("ZT1-MT32.XMI", std::string(SIZE, 'M'));
        launch = std::filesystem::canonical(dir.path).string() + "/LAUNCH.XMI";
    }
    off_t launchsize() const {
        struct stat st {};
        return stat(launch.c_str(), &st) == 0 ? st.st_size : -1;
    }
    // In a pane that shows the menu, with the earlier line of the user's.
    std::unique_ptr<tmuxpane> run(const std::string &command) const {
        auto pane = std::make_unique<tmuxpane>(
            paneopts{.command = command, .cwd = dir.path, .cols = 100, .before = "earlier\n"});
        EXPECT_TRUE(pane->waitfor(MENU)) << JOIN_ROWS(pane->text());
        return pane;
    }
    // The terminal back, the one line that names the cut file, what the installation did
    // before the cut and did not do after it.
    void expect_cut(const tmuxpane &pane, int sig) const {
        EXPECT_ENDED_BY(pane, sig);
        EXPECT_LINES_AFTER_EARLIER(pane, sig, {CUT_SHORT("LAUNCH.XMI")});
        EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
        EXPECT_EQ(dir.read("TITLE.XMI"), "ZTA-MT32");
        EXPECT_EQ(dir.read("ZT.XMI"), "old music");
        EXPECT_LT(launchsize(), off_t(SIZE));
    }
    // The installation gone on past LAUNCH.XMI, which holds what fitted under the limit.
    void expect_outgrown() const {
        EXPECT_EQ(launchsize(), 32768);
        EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
        EXPECT_EQ(dir.read("TITLE.XMI"), "ZTA-MT32");
        EXPECT_EQ(dir.read("ZT.XMI"), "ZT2-MT32");
    }
};

// Each write of the copy held back a tenth of a second: the signal comes while it copies.
TEST(EndingSignals, WhileItCopiesNameTheFileCutShort) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(SIGNAME(sig));
        biglaunch g;
        auto pane = g.run(UNDER_STRACE(g.launch, "delay_enter=100000"));
        pid_t setup = SETUP_IN(*pane);
        ASSERT_GT(setup, 0);
        pane->keys(CHOOSE_TONEA);
        // Its first block written over the old music.
        ASSERT_TRUE(POLL([&] { return g.launchsize() >= 65024; }, 20000)) << "no copy began";
        ASSERT_EQ(kill(setup, sig), 0);
        g.expect_cut(*pane, sig);
        EXPECT_GT(g.launchsize(), 0);
    }
}

// Keys the program did not read are the program's, not the shell's that comes after it, whether
// a signal ends the copy or the installation ends as it should.
TEST(EndingSignals, KeysTypedWhileItCopiesDoNotSpillIntoTheShell) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    for (bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "ended by SIGTERM" : "installed");
        biglaunch g;
        auto pane = g.run("sh -c \"" + UNDER_STRACE(g.launch, "delay_enter=100000") +
                          "; stty -icanon min 0 time 3; echo left:\\$(head -c 16)\"");
        pid_t setup = SETUP_IN(*pane);
        ASSERT_GT(setup, 0);
        pane->keys(CHOOSE_TONEA);
        ASSERT_TRUE(POLL([&] { return g.launchsize() >= 65024; }, 20000)) << "no copy began";
        pane->burst({"x", "y", "z"}); // not read: the program copies
        // The keys wait in the terminal, unread, as the copy goes on.
        int tty = open(("/proc/" + std::to_string(setup) + "/fd/0").c_str(), O_RDONLY | O_NOCTTY);
        ASSERT_GE(tty, 0);
        int waiting = 0;
        EXPECT_TRUE(
            POLL([&] { return ioctl(tty, FIONREAD, &waiting) == 0 && waiting >= 3; }, 10000));
        close(tty);
        if (signalled) {
            ASSERT_EQ(kill(setup, SIGTERM), 0);
        }
        ASSERT_TRUE(pane->waitfor("left:", 60000)) << JOIN_ROWS(pane->text());
        std::vector<std::string> rows = pane->text();
        EXPECT_NE(std::find(rows.begin(), rows.end(), "left:"), rows.end()) << JOIN_ROWS(rows);
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "left:xyz"), rows.end()) << JOIN_ROWS(rows);
        if (!signalled) {
            EXPECT_EQ(g.launchsize(), off_t(biglaunch::SIZE)) << "installed whole";
        }
    }
}

// The copy stopped at the prompt by a write fault, its file open for writing and still empty.
TEST(EndingSignals, AtThePromptOfACopyNameTheFileCutShort) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    biglaunch g;
    auto pane = g.run(UNDER_STRACE(g.launch, "error=EIO"));
    pid_t setup = SETUP_IN(*pane);
    ASSERT_GT(setup, 0);
    pane->keys(CHOOSE_TONEA);
    ASSERT_TRUE(pane->waitfor(PROMPT)) << JOIN_ROWS(pane->text());
    ASSERT_EQ(kill(setup, SIGTERM), 0);
    g.expect_cut(*pane, SIGTERM);
    EXPECT_EQ(g.launchsize(), 0);
}

// LAUNCH.XMI stopped by a limit of 64 blocks on a file's size (sh's blocks are of 512 bytes):
// said as that, not as a full disk, with the limit and the way to lift it.
const std::string OUTGROWN_LINES =
    "harvox-setup: LAUNCH.XMI: not installed whole: it reached the limit on a file's size\n"
    "harvox-setup: LAUNCH.XMI: the limit on a file's size is 32768 bytes (ulimit -f): lift it "
    "(ulimit -f unlimited), then run the setup again";

// The kernel's own signal, when a write would pass the user's limit on the size of a file, ends
// nothing: that file is named with the limit, the installation goes on, and the next setup
// will meet the limit again unless it is lifted. The same signal sent by another process ends
// the program (EveryEndingSignal).
TEST(EndingSignals, AFileThatOutgrowsTheSizeLimitIsNamedWithTheLimit) {
    biglaunch g;
    auto pane = g.run("sh -c 'ulimit -f 64 && exec ./harvox-setup'");
    pane->keys(CHOOSE_TONEA);
    EXPECT_EQ(pane->waitexit(), 6);
    EXPECT_EQ(pane->stty_after(), pane->stty_before());
    EXPECT_TRUE(pane->cursorvisible());
    std::vector<std::string> lines = pane->lines();
    ASSERT_GE(lines.size(), 4u) << JOIN_ROWS(lines);
    EXPECT_EQ(lines[1], "Installation incomplete!");
    EXPECT_EQ(lines[2] + "\n" + lines[3], OUTGROWN_LINES);
    g.expect_outgrown();
    // A script's installation says the same.
    biglaunch s;
    runresult out =
        RUN_PROGRAM({.exe = "sh",
                     .cwd = s.dir.path,
                     .args = {"-c", "ulimit -f 64 && exec ./harvox-setup --install TONEA"}});
    EXPECT_EQ(out.status, 6) << out.err;
    EXPECT_EQ(out.err, OUTGROWN_LINES + "\n");
    s.expect_outgrown();
}

} // namespace
