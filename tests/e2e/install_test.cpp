// Installing a driver with the real program: chosen in the menu with keys on standard input, and
// once in a terminal; what each choice leaves in the game directory, also on a file system of
// whole-second time stamps.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/dosfs.h"
#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// The program run in the game directory `dir`: down to the entry at `index` of the menu, then
// Enter.
runresult CHOOSE(const tempdir &dir, int index) {
    std::string keys;
    for (int i = 0; i < index; i++) keys += std::string("\0P", 2);
    return RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = keys + "\r"});
}

runresult CHOOSE(const tempdir &dir, const std::string &driver) {
    int index = 0;
    while (GAME_DRIVERS[index] != driver) index++;
    return CHOOSE(dir, index);
}

// A game directory as an installation finds it, with the program linked into it.
struct game {
    tempdir dir;
    game() {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
    }
    runresult choose(int index) const { return CHOOSE(dir, index); }
    runresult choose(const std::string &driver) const { return CHOOSE(dir, driver); }
};

void EXPECT_SILENT_SUCCESS(const runresult &r, const std::string &what) {
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "") << what;
}

TEST(Installing, EachDriverClassLeavesItsState) {
    for (const gamechoice &r : GAME_CHOICES) {
        game g;
        EXPECT_SILENT_SUCCESS(g.choose(r.driver), r.driver);
        EXPECT_INSTALLED(g.dir, r.active, r.titleon, r.set, r.driver);
    }
}

TEST(Installing, TheCopiesKeepTheirSourcesTimeStamps) {
    game g;
    struct timespec old[2] = {{315532800 + 86400 * 400, 0}, {315532800 + 86400 * 400, 0}};
    utimensat(AT_FDCWD, g.dir.at("TONEA.ADV").c_str(), old, 0);
    utimensat(AT_FDCWD, g.dir.at("ZT2-MT32.XMI").c_str(), old, 0);
    EXPECT_SILENT_SUCCESS(g.choose("TONEA"), "TONEA");
    struct stat driver {
    }, music{};
    stat(g.dir.at("HARVOX.ADV").c_str(), &driver);
    stat(g.dir.at("ZT.XMI").c_str(), &music);
    EXPECT_EQ(driver.st_mtime, old[1].tv_sec);
    EXPECT_EQ(music.st_mtime, old[1].tv_sec);
}

TEST(Installing, TheTitleSoundFollowsEachNewChoice) {
    game g;
    EXPECT_SILENT_SUCCESS(g.choose("CARDA"), "CARDA");
    EXPECT_INSTALLED(g.dir, "CARDA", true, "HARV", "CARDA");
    EXPECT_SILENT_SUCCESS(g.choose("TONEA"), "then TONEA");
    EXPECT_INSTALLED(g.dir, "TONEA", false, "MT32", "then TONEA");
    EXPECT_SILENT_SUCCESS(g.choose("CARDA"), "then CARDA again");
    EXPECT_INSTALLED(g.dir, "CARDA", true, "HARV", "then CARDA again");
}

TEST(Installing, TheActiveDriverChosenUnderItsOwnNameIsKept) {
    game g;
    // "Active ..." sorts first.
    g.dir.write("HARVOX.ADD", "Active driver, as installed\r\n");
    EXPECT_SILENT_SUCCESS(g.choose(0), "HARVOX");
    EXPECT_INSTALLED(g.dir, "old driver", false, "HARV", "HARVOX");
}

TEST(Installing, InATerminalTheUsersScreenComesBackWithoutALine) {
    game g;
    tmuxpane pane(paneopts{.command = "./harvox-setup", .cwd = g.dir.path, .before = "earlier\n"});
    ASSERT_TRUE(pane.waitfor("TONEC driver")) << JOIN_ROWS(pane.text());
    pane.keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
    EXPECT_EQ(pane.waitexit(), 0);
    EXPECT_INSTALLED(g.dir, "TONEB", false, "SCC1", "TONEB in a terminal");
    std::vector<std::string> rows = pane.text();
    EXPECT_EQ(rows.at(0), "earlier");
    for (size_t i = 1; i < rows.size(); i++) EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// A game directory on an ext4 of whole-second time stamps (as 128-byte inodes keep them),
// loop-mounted in a mount namespace of the test's own, so that nothing outside sees it.
struct WholeSecondStamps : testing::Test {
    tempdir work, dir;
    bool mounted = false;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "skipped: a loop mount needs root";
        std::string image = work.at("disk.img");
        std::string mkfs = "mkfs.ext4 -q -I 128 \"" + image + "\" 8M >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "skipped: no mkfs.ext4 here";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            GTEST_SKIP() << "skipped: no mount namespace of our own here (" << std::strerror(errno)
                         << ")";
        std::string loop = "mount -o loop \"" + image + "\" \"" + dir.path + "\" 2>/dev/null";
        if (std::system(loop.c_str()) != 0) GTEST_SKIP() << "skipped: no loop mount here";
        mounted = true;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        struct stat st {};
        ASSERT_EQ(stat(dir.path.c_str(), &st), 0);
        ASSERT_EQ(st.st_mtim.tv_nsec, 0) << "the time stamps are finer than whole seconds";
    }
    void TearDown() override {
        // Detached, as the drives still hold its root open; then its mount point can go.
        if (mounted) {
            EXPECT_EQ(umount2(dir.path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
};

// Each installation changes the directory several times within one second, the next one starts
// within the same second: each must still see the names as the last one left them.
TEST_F(WholeSecondStamps, EachChoiceInTurnLeavesItsState) {
    for (int round = 0; round < 2; round++)
        for (const gamechoice &r : GAME_CHOICES) {
            EXPECT_SILENT_SUCCESS(CHOOSE(dir, r.driver), r.driver);
            EXPECT_INSTALLED(dir, r.active, r.titleon, r.set, r.driver);
        }
}

// A file written from outside within the second of the directory's change before DOS looked
// leaves the stamps as they were: DOS still lists it.
TEST_F(WholeSecondStamps, AFileWrittenFromOutsideInTheSecondOfTheLastLookIsListed) {
    BOOT_FOR_TEST(dir.path);
    auto second = [&] {
        struct stat st {};
        stat(dir.path.c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    for (int tries = 0; tries < 10; tries++) {
        std::filesystem::remove(dir.at("B.TMP"));
        dir.write("A.TMP", "a");
        auto looked = second();
        ASSERT_EQ(LIST_DOS("*.TMP"), std::vector<std::string>{"A.TMP"});
        dir.write("B.TMP", "b");
        if (second() != looked) continue; // a second passed: the stamps tell the change
        std::vector<std::string> listed = LIST_DOS("*.TMP");
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"A.TMP", "B.TMP"}));
        return;
    }
    FAIL() << "never two changes within one second";
}

} // namespace
