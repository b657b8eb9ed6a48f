// A real disk error in a terminal: the game directory on a read-only mount in a mount namespace of
// the program's own, so that the installation's first change meets a write-protected disk; and
// the kernel's own failed reads of the game directory, made by strace, for the options.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

std::string MOUNT_READONLY(const std::string &dir) {
    return "mount --bind \"" + dir + "\" \"" + dir + "\" && mount -o remount,bind,ro \"" + dir +
           "\"";
}

// Why the machine does not let a test mount a directory read-only; "" when it does.
std::string NO_READONLY_MOUNT(const std::string &dir) {
    return NO_MOUNT_NAMESPACE(MOUNT_READONLY(dir));
}

struct ReadOnlyGame : testing::Test {
    tempdir dir;
    std::string untouched;
    std::unique_ptr<tmuxpane> pane;

    void SetUp() override {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        untouched = dir.state();
        std::string why = NO_READONLY_MOUNT(dir.path);
        if (!why.empty()) GTEST_SKIP() << "skipped: " << why;
        std::string command = "unshare -m sh -c '" + MOUNT_READONLY(dir.path) + " && cd \"" +
                              dir.path + "\" && exec ./harvox-setup'";
        pane = std::make_unique<tmuxpane>(
            paneopts{.command = command, .cwd = dir.path, .term = NOBCE, .before = "earlier\n"});
        ASSERT_TRUE(pane->waitfor("TONEA driver")) << JOIN_ROWS(pane->text());
        pane->keys({"Down", "Down", "Down", "Down", "Enter"});
        ASSERT_TRUE(pane->waitfor("A disk error has occured!")) << JOIN_ROWS(pane->text());
    }

    void REMOUNT_WRITABLE() const {
        // Its root kept (-r): entering the namespace alone would leave a chroot.
        std::string command = "nsenter -t " + std::to_string(pane->pid()) +
                              " -m -r mount -o remount,bind,rw \"" + dir.path + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

// The prompt as the user sees it: a red window of 52 x 7 cells in the middle of the screen, its
// single frame and its three lines in bright white; the cursor hidden, the terminal's at the start
// of the first line, where a screen reader reads.
void EXPECT_PROMPT(const tmuxpane &pane) {
    EXPECT_TRUE(pane.waitcursor("28,10")) << pane.cursor();
    EXPECT_FALSE(pane.cursorvisible());
    tmuxpane::cellgrid cells = pane.cells();
    const int left = 14, top = 9, right = 65, bottom = 15; // 0-based
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            const panecell &c = cells.at(size_t(y)).at(size_t(x));
            EXPECT_EQ(c.bg, VGA256[4]) << "at " << x << "," << y;
            if (c.glyph != " ") {
                EXPECT_EQ(c.fg, VGA256[15]) << "at " << x << "," << y;
            }
        }
    EXPECT_NE(cells.at(size_t(top)).at(size_t(left - 1)).bg, VGA256[4]);
    std::string frame = "┌";
    for (int i = 0; i < 50; i++) frame += "─";
    EXPECT_EQ(CELLTEXT(cells[top], left, 52), frame + "┐");
    EXPECT_EQ(CELLTEXT(cells[bottom], left, 1), "└");
    EXPECT_EQ(CELLTEXT(cells[bottom], right, 1), "┘");
    struct line {
        int y;
        std::string text;
    } lines[] = {{10, "A disk error has occured!"},
                 {11, ""},
                 {12, ""},
                 {13, "Press 'R' to retry."},
                 {14, "Press ESC to terminate Install Program."}};
    for (const line &l : lines) {
        EXPECT_EQ(CELLTEXT(cells[size_t(l.y)], left, 1), "│");
        EXPECT_EQ(CELLTEXT(cells[size_t(l.y)], right, 1), "│");
        std::string inside(50, ' ');
        inside.replace(size_t(40 - int(l.text.size()) / 2 - (left + 1)), l.text.size(), l.text);
        EXPECT_EQ(CELLTEXT(cells[size_t(l.y)], left + 1, 50), inside) << "row " << l.y;
    }
}

TEST_F(ReadOnlyGame, RetryOnceTheDiskIsWritableCompletesTheInstallation) {
    EXPECT_PROMPT(*pane);
    // Other keys only draw the prompt again.
    pane->keys({"Enter", "x"});
    EXPECT_EQ(pane->waitexit(300), -1);
    ASSERT_TRUE(pane->waitfor("A disk error has occured!")) << JOIN_ROWS(pane->text());
    EXPECT_PROMPT(*pane);
    REMOUNT_WRITABLE();
    pane->keys({"r"});
    EXPECT_EQ(pane->waitexit(), 0);
    EXPECT_INSTALLED(dir, "TONEA", false, "MT32", "retried once writable");
    std::vector<std::string> rows = pane->text();
    EXPECT_EQ(rows.at(0), "earlier");
    for (size_t i = 1; i < rows.size(); i++) EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
    EXPECT_EQ(pane->stty_after(), pane->stty_before());
}

TEST_F(ReadOnlyGame, EscEndsTheProgramWithItsLastLineOnTheUsersScreen) {
    pane->keys({"Escape"});
    EXPECT_EQ(pane->waitexit(), 3);
    EXPECT_EQ(dir.state(), untouched);
    // The line names the game's directory, which may be longer than the terminal is wide.
    std::vector<std::string> rows = pane->lines();
    EXPECT_EQ(rows.at(0), "earlier");
    EXPECT_EQ(rows.at(1), "Installation terminated!");
    // The first change the installation makes, and the host's words for what stopped it.
    EXPECT_EQ(rows.at(2), "harvox-setup: " + dir.at("HARVOX.XMI") + ": read-only file system");
    for (size_t i = 3; i < rows.size(); i++) EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
    EXPECT_EQ(pane->stty_after(), pane->stty_before());
}

// With no one to answer the prompt, --install answers it with Terminate, and says so.
TEST(ReadOnlyMount, InstallByNameTerminatesAtADiskError) {
    tempdir dir;
    GAME_FILL(dir);
    std::string before = dir.state();
    if (std::string why = NO_READONLY_MOUNT(dir.path); !why.empty()) GTEST_SKIP() << why;
    std::string command =
        MOUNT_READONLY(dir.path) + " && exec \"$0\" --game \"$1\" --install TONEA";
    runresult r = RUN_PROGRAM({.exe = "unshare",
                               .args = {"-m", "sh", "-c", command, HARVOX_EXE, dir.path},
                               .env = {"TERM="}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Installation terminated!\n");
    EXPECT_EQ(r.err, "harvox-setup: " + dir.at("HARVOX.XMI") +
                         ": read-only file system\n"
                         "harvox-setup: --install answers a disk error with Terminate, as nobody "
                         "is there to press R: mend the fault and run it again\n");
    EXPECT_EQ(dir.state(), before);
}

// With nobody to press R, --list, --status and a dry run answer a disk error reading the game
// directory, or a descriptor, with Terminate, the fault named: never "No music drivers found.".
TEST(FailedRead, OfTheCatalogueEndsAnOptionWithTheFaultNamed) {
    if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
    tempdir dir;
    GAME_FILL(dir);
    std::string real = std::filesystem::canonical(dir.path);
    struct row {
        std::vector<std::string> options;
        const char *call;
        std::string path, out;
    } rows[] = {
        {{"--list"}, "getdents64", real, ""},
        {{"--status"}, "getdents64", real, ""},
        {{"--list"}, "read", real + "/TONEA.ADD", ""},
        // The prompt's own Terminate, as for --install.
        {{"--dry-run", "--install", "TONEA"}, "getdents64", real, "Installation terminated!\n"}};
    for (const row &r : rows) {
        std::string option = r.options.back() == "TONEA" ? "--install" : r.options[0];
        SCOPED_TRACE(option + " " + r.call);
        std::vector<std::string> args = {"-o",       "/dev/null",
                                         "-P",       r.path,
                                         "-e",       std::string("trace=") + r.call,
                                         "-e",       std::string("inject=") + r.call + ":error=EIO",
                                         HARVOX_EXE, "--game",
                                         dir.path};
        args.insert(args.end(), r.options.begin(), r.options.end());
        runresult out = RUN_PROGRAM(
            {.exe = "strace", .args = args, .env = {"ASAN_OPTIONS=detect_leaks=0", "TERM="}});
        EXPECT_EQ(out.status, 3);
        EXPECT_EQ(out.out, r.out);
        EXPECT_EQ(out.err, "harvox-setup: " + r.path +
                               ": input/output error\nharvox-setup: " + option +
                               " answers a disk error with Terminate, as nobody is there to press "
                               "R: mend the fault and run it again\n");
    }
}

} // namespace
