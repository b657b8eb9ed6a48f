// Installing a driver with the real program: chosen in the menu with keys on standard input, and
// once in a terminal; what each choice leaves in the game directory.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// A game directory as an installation finds it, with the program linked into it.
struct game {
    tempdir dir;
    game() {
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
    }

    // Down to the entry at `index` of the menu, then Enter.
    runresult choose(int index) const {
        std::string keys;
        for (int i = 0; i < index; i++) keys += std::string("\0P", 2);
        return RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = keys + "\r"});
    }

    runresult choose(const std::string &driver) const {
        int index = 0;
        while (GAME_DRIVERS[index] != driver) index++;
        return choose(index);
    }
};

void EXPECT_SILENT_SUCCESS(const runresult &r, const std::string &what) {
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "") << what;
}

TEST(Installing, EachDriverClassLeavesItsState) {
    struct row {
        const char *chosen;
        const char *active; // what HARVOX.ADV holds; nullptr: absent
        bool titleon;
        const char *set;
    } rows[] = {
        {"TONEA", "TONEA", false, "MT32"},   {"TONEB", "TONEB", false, "SCC1"},
        {"TONEC", "TONEC", false, "SCC1"},   {"CARDA", "CARDA", true, "HARV"},
        {"CARDB", "CARDB", true, "HARV"},    {"BEEPER", nullptr, false, "HARV"},
        {"FMCARD", "FMCARD", false, "HARV"},
    };
    for (const row &r : rows) {
        game g;
        EXPECT_SILENT_SUCCESS(g.choose(r.chosen), r.chosen);
        EXPECT_INSTALLED(g.dir, r.active, r.titleon, r.set, r.chosen);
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

} // namespace
