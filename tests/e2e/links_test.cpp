// Links around a game, as dedup tools, snapshot copies and users leave them, with the real
// program: a hard link of an installed file keeps its bytes under its other names, and a
// symbolic link out of the game directory is not seen.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

// Down to the entry of `driver` in the menu, then Enter.
std::string CHOOSE(const std::string &driver) {
    std::string keys;
    for (int i = 0; GAME_DRIVERS[i] != driver; i++) keys += std::string("\0P", 2);
    return keys + "\r";
}

struct stat STAT(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(Links, EachOtherHardLinkOfAnInstalledFileKeepsItsBytes) {
    bool root = geteuid() == 0;
    struct linked {
        const char *name;  // installed over
        const char *other; // its other link: a music source of the game, or a file outside
        bool outside;
        mode_t mode;
        bool anew; // deleted before its copy: a new file of the program's, as DOS makes it
    } rows[] = {
        {"TITLE.XMI", "ZTA-HARV.XMI", false, 0644, false},
        {"LAUNCH.XMI", "launch.bak", true, 0640, false},
        {"ZT.XMI", "ZT2-SCC1.XMI", false, 0600, false},
        {"HARVOX.ADV", "driver.bak", true, 0664, true},
    };
    for (const char *chosen : {"TONEA", "CARDA"}) { // another set, and the set linked to
        tempdir dir, outside;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        for (const linked &l : rows) {
            std::string other = l.outside ? outside.at(l.other) : dir.at(l.other);
            if (l.outside) outside.write(l.other, std::string("outside ") + l.name);
            std::filesystem::remove(dir.at(l.name));
            ASSERT_EQ(link(other.c_str(), dir.at(l.name).c_str()), 0) << l.name;
            ASSERT_EQ(chmod(other.c_str(), l.mode), 0);
            // As root over a user's file: the new file is still the user's.
            if (root) {
                ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
            }
        }
        runresult out =
            RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = CHOOSE(chosen)});
        EXPECT_EQ(out.status, 0) << chosen << ": " << out.err;
        EXPECT_EQ(out.err, "") << chosen;
        EXPECT_INSTALLED(dir, chosen, std::string(chosen) == "CARDA",
                         std::string(chosen) == "CARDA" ? "HARV" : "MT32", chosen);
        for (const linked &l : rows) {
            std::string what = std::string(chosen) + " over " + l.name;
            EXPECT_EQ(l.outside ? outside.read(l.other) : dir.read(l.other),
                      l.outside ? std::string("outside ") + l.name
                                : std::string(l.other).substr(0, 8))
                << what;
            struct stat made = STAT(dir.at(l.name));
            // A name that holds its source's bytes already is kept as it is.
            bool kept = std::string(chosen) == "CARDA" && l.other == std::string("ZTA-HARV.XMI");
            EXPECT_EQ(made.st_nlink, kept ? 2u : 1u) << what;
            if (l.anew) continue;
            EXPECT_EQ(made.st_mode & 07777, l.mode) << what;
            EXPECT_EQ(made.st_uid, root ? 65534u : geteuid()) << what;
        }
        // Nothing made on the way is left beside them.
        for (const auto &e : std::filesystem::directory_iterator(dir.path))
            EXPECT_NE(e.path().filename().string()[0], '.') << chosen << ": " << e.path();
    }
}

// A private file outside the game, which no link in it may show or copy.
void PRIVATE(const tempdir &outside) {
    outside.write("secret.add", "SECRET TOKEN\r\n");
    ASSERT_EQ(chmod(outside.at("secret.add").c_str(), 0600), 0);
}

TEST(Links, ALinkOutOfTheGameIsNotSeenAndOneWithinIs) {
    tempdir dir, outside;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    PRIVATE(outside);
    dir.mkdir("sub");
    dir.write("sub/inner.add", "INNER driver\r\n");
    dir.write("INNER.ADV", "INNER");
    ASSERT_EQ(symlink(outside.at("secret.add").c_str(), dir.at("OUTSIDE.ADD").c_str()), 0);
    dir.write("OUTSIDE.ADV", "OUTSIDE");
    ASSERT_EQ(symlink("sub/inner.add", dir.at("INNER.ADD").c_str()), 0);
    ASSERT_EQ(symlink("LOOP.ADD", dir.at("LOOP.ADD").c_str()), 0);
    std::filesystem::remove(dir.at("ZTA-MT32.XMI"));
    ASSERT_EQ(symlink(outside.at("secret.add").c_str(), dir.at("ZTA-MT32.XMI").c_str()), 0);
    // The game reached through a link of its own: its tree is where that leads.
    ASSERT_EQ(symlink(dir.path.c_str(), outside.at("game").c_str()), 0);

    const char *const listed = "1\tBEEPER.ADV\tBEEPER driver\n"
                               "2\tCARDA.ADV\tCARDA driver\n"
                               "3\tCARDB.ADV\tCARDB driver\n"
                               "4\tFMCARD.ADV\tFMCARD driver\n"
                               "5\tINNER.ADV\tINNER driver\n"
                               "6\tTONEA.ADV\tTONEA driver\n"
                               "7\tTONEB.ADV\tTONEB driver\n"
                               "8\tTONEC.ADV\tTONEC driver\n";
    for (const std::string &at : {dir.path, outside.at("game")}) {
        runresult list = RUN_PROGRAM({.exe = at + "/harvox-setup", .args = {"--list"}});
        EXPECT_EQ(list.status, 0) << at;
        EXPECT_EQ(list.out, listed) << at;
    }
    // TONEA, the sixth entry, through the link: its title music's source leads out.
    runresult out = RUN_PROGRAM({.exe = "./harvox-setup",
                                 .cwd = outside.at("game"),
                                 .input = std::string("\0P\0P\0P\0P\0P\r", 11)});
    EXPECT_EQ(out.status, 6);
    EXPECT_EQ(out.out, "Installation incomplete!\n");
    EXPECT_EQ(out.err, "harvox-setup: TITLE.XMI: not installed: ZTA-MT32.XMI is a link out of the "
                       "game directory\n");
    EXPECT_EQ(dir.read("TITLE.XMI"), "old music");
    EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
    EXPECT_EQ(dir.read("LAUNCH.XMI"), "ZT1-MT32");
    EXPECT_EQ(outside.read("secret.add"), "SECRET TOKEN\r\n");
}

// Names the game would see though DOS does not, each where the installation removes, replaces
// or renames: the installation does not start, names it and why, and writes nothing through it;
// --status names it the same way.
TEST(Links, ANameTheGameWouldSeeStopsTheInstallation) {
    struct row {
        const char *name;
        bool fifo; // else a link out of the game
    } rows[] = {{"HARVOX.XMI", true},   {"HARVOX.XMI", false}, {"ZTTITLE.SND", false},
                {"ZTTITLE.HLD", false}, {"HARVOX.ADV", false}, {"TITLE.XMI", true},
                {"LAUNCH.XMI", false},  {"ZT.XMI", false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tempdir dir, outside;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        PRIVATE(outside);
        std::filesystem::remove(dir.at(r.name));
        if (r.fifo)
            ASSERT_EQ(mkfifo(dir.at(r.name).c_str(), 0644), 0);
        else
            std::filesystem::create_symlink(outside.at("secret.add"), dir.at(r.name));
        std::string why = std::string("harvox-setup: ") + r.name +
                          (r.fifo ? ": is no file but a FIFO, a socket or a device: remove it\n"
                                  : ": is a link out of the game directory: remove it\n");
        std::string before = dir.state();
        runresult out =
            RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .args = {"--install", "TONEA"}});
        EXPECT_EQ(out.status, 6);
        EXPECT_EQ(out.out, "Installation incomplete!\n");
        EXPECT_EQ(out.err, why + "harvox-setup: no file was changed\n");
        EXPECT_EQ(dir.state(), before);
        EXPECT_EQ(outside.read("secret.add"), "SECRET TOKEN\r\n");
        runresult status =
            RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .args = {"--status"}});
        EXPECT_EQ(status.status, 6);
        EXPECT_NE(status.err.find(why), std::string::npos) << status.err;
    }
}

} // namespace
