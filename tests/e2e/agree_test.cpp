// One plan, four ways to it: a game in each state is installed by the menu's keys and by
// --install, foretold by --dry-run and held against by --status, and they agree: the same
// statuses and lines, the dry run's plan applied to the files before is the files after, an
// installation that does not start changes nothing, and --status after it is 0 exactly when a
// second dry run keeps every name.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

runresult RUN(const tempdir &dir, const std::vector<std::string> &args,
              const std::string &keys = "") {
    return RUN_PROGRAM(
        {.exe = "./harvox-setup", .cwd = dir.path, .args = args, .input = keys, .env = {"TERM="}});
}

// The keys that choose `driver` in the menu: Down to it, then Enter.
std::string KEYS(const std::string &driver) {
    std::string keys;
    for (int i = 0; GAME_DRIVERS[i] != driver; i++) keys += std::string("\0P", 2);
    return keys + "\r";
}

void HIDE(const tempdir &d, const char *name) {
    ASSERT_EQ(setxattr(d.at(name).c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0) << name;
}

void READONLY(const tempdir &d) {
    for (const auto &e : std::filesystem::directory_iterator(d.path))
        if (!e.is_symlink()) chmod(e.path().c_str(), 0444);
}

void INSTALLED(const tempdir &d, const char *driver) {
    ASSERT_EQ(RUN(d, {"--install", driver}).status, 0) << driver;
}

// `name` taken by something in the way: a link that leads nowhere, one that leads round in a
// loop, a directory or a FIFO.
enum inway : uint8_t { DANGLING, LOOPING, DIRECTORY, FIFO };
void PUT(const tempdir &d, const char *name, inway what) {
    std::filesystem::remove(d.at(name));
    switch (what) {
    case DANGLING: std::filesystem::create_symlink("NOWHERE", d.at(name)); break;
    case LOOPING: std::filesystem::create_symlink(name, d.at(name)); break;
    case DIRECTORY: std::filesystem::create_directory(d.at(name)); break;
    case FIFO: ASSERT_EQ(mkfifo(d.at(name).c_str(), 0644), 0); break;
    }
}

struct gamestate {
    std::string what, driver;
    std::function<void(const tempdir &)> make;
    int status;
    std::string err; // the installation's lines on standard error
    bool xattrs = false;
};

std::vector<gamestate> STATES() {
    const std::string unchanged = "harvox-setup: no file was changed\n";
    std::vector<gamestate> rows = {
        {"as found", "TONEA", [](const tempdir &) {}, 0, ""},
        {"installed already", "TONEA", [](const tempdir &d) { INSTALLED(d, "TONEA"); }, 0, ""},
        {"installed, then every file read-only", "CARDB",
         [](const tempdir &d) {
             INSTALLED(d, "CARDB");
             READONLY(d);
         },
         0, ""},
        {"every file read-only, with other bytes", "CARDB", READONLY, 6,
         "harvox-setup: HARVOX.XMI: not removed: the file is read-only\n"
         "harvox-setup: HARVOX.ADV: not installed: the file is read-only\n"
         "harvox-setup: TITLE.XMI: not installed: the file is read-only\n"
         "harvox-setup: LAUNCH.XMI: not installed: the file is read-only\n"
         "harvox-setup: ZT.XMI: not installed: the file is read-only\n" +
             unchanged +
             "harvox-setup: the files named are read-only, as a copy from a CD leaves them; to "
             "make them writable: chmod -R u+w GAME\n"},
        {"the speaker driver copied by hand", "BEEPER",
         [](const tempdir &d) {
             INSTALLED(d, "BEEPER");
             d.write("HARVOX.ADV", "BEEPER");
         },
         0, ""},
        {"both title sounds", "CARDA", [](const tempdir &d) { d.write("ZTTITLE.HLD", "held"); }, 6,
         "harvox-setup: ZTTITLE.HLD: not renamed to ZTTITLE.SND, which is there too\n"},
        {"the title sound off, for a driver that keeps it on", "CARDA",
         [](const tempdir &d) { INSTALLED(d, "TONEA"); }, 0, ""},
        {"a music source missing", "TONEB",
         [](const tempdir &d) { std::filesystem::remove(d.at("ZT1-SCC1.XMI")); }, 6,
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-SCC1.XMI is missing\n"},
        // The speaker driver installs no file of its own: it needs none.
        {"the speaker driver's own file missing", "BEEPER",
         [](const tempdir &d) { std::filesystem::remove(d.at("BEEPER.ADV")); }, 0, ""},
        {"the driver file missing", "TONEB",
         [](const tempdir &d) { std::filesystem::remove(d.at("TONEB.ADV")); }, 6,
         "harvox-setup: HARVOX.ADV: not installed: TONEB.ADV is missing\n" + unchanged},
        {"a music source a directory", "TONEA",
         [](const tempdir &d) { PUT(d, "ZT2-MT32.XMI", DIRECTORY); }, 6,
         "harvox-setup: ZT.XMI: not installed: ZT2-MT32.XMI is a directory\n"},
        {"a music source a FIFO", "TONEA", [](const tempdir &d) { PUT(d, "ZTA-MT32.XMI", FIFO); },
         6,
         "harvox-setup: TITLE.XMI: not installed: ZTA-MT32.XMI is no file but a FIFO, a socket "
         "or a device\n"},
        {"a music source hidden", "TONEA", [](const tempdir &d) { HIDE(d, "ZT1-MT32.XMI"); }, 6,
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is marked hidden\n", true},
        {"the driver file hidden", "TONEC", [](const tempdir &d) { HIDE(d, "TONEC.ADV"); }, 6,
         "harvox-setup: HARVOX.ADV: not installed: TONEC.ADV is marked hidden\n" + unchanged, true},
        {"the installed files hidden", "TONEA",
         [](const tempdir &d) {
             INSTALLED(d, "TONEA");
             HIDE(d, "HARVOX.ADV");
             HIDE(d, "ZT.XMI");
         },
         0, "", true},
    };
    // Each name the installation touches, taken by each thing in the way.
    struct way {
        inway what;
        const char *words;
    } ways[] = {{DANGLING, "is a link that leads nowhere"},
                {LOOPING, "is a link that leads round in a loop"},
                {DIRECTORY, "is a directory"},
                {FIFO, "is no file but a FIFO, a socket or a device"}};
    for (const way &w : ways)
        for (const char *name : {"HARVOX.XMI", "HARVOX.ADV", "ZTTITLE.SND", "ZTTITLE.HLD",
                                 "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"}) {
            // CARDA switches the title sound back on: the name held, and the one it is renamed
            // to, are looked at both.
            auto make = [name, what = w.what](const tempdir &d) {
                bool on = std::string(name) == "ZTTITLE.SND";
                if (on) std::filesystem::rename(d.at("ZTTITLE.SND"), d.at("ZTTITLE.HLD"));
                PUT(d, name, what);
            };
            rows.push_back({std::string(name) + " " + w.words, "CARDA", make, 6,
                            "harvox-setup: " + std::string(name) + ": " + w.words +
                                ": remove it\n" + unchanged});
        }
    return rows;
}

// A fresh game in the state, with the program in it.
void FRESH(const tempdir &d, const gamestate &r) {
    GAME_FILL(d);
    LINK_PROGRAM(d);
    r.make(d);
}

// Standard error with the game's directory as GAME, so that two games' lines compare.
std::string LINES(const runresult &r, const tempdir &d) {
    std::string err = r.err, dir = std::filesystem::canonical(d.path).string();
    for (size_t at; (at = err.find(dir)) != std::string::npos;) err.replace(at, dir.size(), "GAME");
    return err;
}

bool ALLKEPT(const std::string &plan) {
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("keep\t")) return false;
    return true;
}

TEST(OnePlan, TheMenuInstallDryRunAndStatusAgreeInEveryState) {
    bool xattrs = USER_XATTRS();
    for (const gamestate &r : STATES()) {
        SCOPED_TRACE(r.what);
        if (r.xattrs && !xattrs) {
            std::cout << "[ SKIPPED  ] " << r.what << ": no user xattrs on this file system\n";
            continue;
        }
        tempdir bymenu, byoption;
        FRESH(bymenu, r);
        FRESH(byoption, r);
        std::string before = byoption.state();
        gamefiles files = GAME_FILES(byoption);
        runresult dry = RUN(byoption, {"--dry-run", "--install", r.driver});
        EXPECT_EQ(byoption.state(), before) << "the dry run changed the game";
        runresult menu = RUN(bymenu, {}, KEYS(r.driver));
        runresult install = RUN(byoption, {"--install", r.driver});
        EXPECT_EQ(dry.status, r.status) << dry.err;
        EXPECT_EQ(menu.status, r.status) << menu.err;
        EXPECT_EQ(install.status, r.status) << install.err;
        EXPECT_EQ(LINES(dry, byoption), r.err);
        EXPECT_EQ(LINES(menu, bymenu), r.err);
        EXPECT_EQ(LINES(install, byoption), r.err);
        EXPECT_EQ(menu.out, install.out);
        EXPECT_EQ(install.out, r.status == 0 ? "" : "Installation incomplete!\n");
        EXPECT_EQ(PLAN_APPLIED(files, dry.out), GAME_FILES(byoption)) << "foreseen:\n" << dry.out;
        EXPECT_EQ(GAME_FILES(bymenu), GAME_FILES(byoption));
        bool unstarted = r.err.find("no file was changed\n") != std::string::npos;
        EXPECT_EQ(dry.out.empty(), unstarted) << dry.out;
        if (unstarted) {
            EXPECT_EQ(byoption.state(), before) << "an installation that did not start";
        }
        // Held against what it installed, the game is whole exactly when a second dry run
        // keeps every name and ends as a whole installation does.
        runresult again = RUN(byoption, {"--dry-run", "--install", r.driver});
        runresult status = RUN(byoption, {"--status"});
        bool whole = again.status == 0 && ALLKEPT(again.out);
        if (!unstarted) {
            EXPECT_EQ(status.status == 0, whole) << again.out << status.out << status.err;
        }
        if (whole) {
            EXPECT_NE(status.out.find("driver\t" + r.driver + ".ADV\t"), std::string::npos)
                << status.out;
        }
    }
}

// The file's immutable flag set or cleared; false where the file system keeps none.
bool IMMUTABLE(const std::string &path, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                 ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) close(fd);
    return done;
}

// What the kernel refuses whoever asks, as root may set it up: the dry run foresees it, the
// installation does not start, and each names the file with why.
TEST(OnePlan, WhatTheKernelRefusesStopsItBeforeAnyChange) {
    if (geteuid() != 0) GTEST_SKIP() << "an immutable file and a bind mount need root";
    const std::string unchanged = "harvox-setup: no file was changed\n";
    {
        SCOPED_TRACE("immutable");
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        if (!IMMUTABLE(dir.at("HARVOX.ADV"), true))
            GTEST_SKIP() << "this file system keeps no immutable flag";
        std::string before = dir.state();
        runresult dry = RUN(dir, {"--dry-run", "--install", "TONEA"});
        runresult install = RUN(dir, {"--install", "TONEA"});
        std::string after = dir.state();
        IMMUTABLE(dir.at("HARVOX.ADV"), false);
        const std::string err =
            "harvox-setup: HARVOX.ADV: cannot be changed (immutable): chattr -i lifts it\n" +
            unchanged;
        for (const runresult *r : {&dry, &install}) {
            EXPECT_EQ(r->status, 6);
            EXPECT_EQ(r->err, err);
        }
        EXPECT_EQ(dry.out, "");
        EXPECT_EQ(after, before);
    }
    // A read-only bind mount of one file, and a writable one of another, whose name cannot go.
    tempdir dir, logs;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string before = dir.state();
    std::string mounts = "mount --bind ZT.XMI ZT.XMI && mount -o remount,bind,ro ZT.XMI && "
                         "mount --bind HARVOX.XMI HARVOX.XMI";
    if (std::string why = DRY_THEN_INSTALL_MOUNTED(dir, mounts, "TONEA", logs); !why.empty())
        GTEST_SKIP() << why;
    const std::string err = "harvox-setup: HARVOX.XMI: cannot be changed: a file system is "
                            "mounted on it\n"
                            "harvox-setup: ZT.XMI: cannot be changed: a file system is mounted "
                            "on it\n" +
                            unchanged;
    EXPECT_EQ(logs.read("drystatus"), "6\n");
    EXPECT_EQ(logs.read("status"), "6\n");
    EXPECT_EQ(logs.read("dryerr"), err);
    EXPECT_EQ(logs.read("err"), err);
    EXPECT_EQ(logs.read("dry"), "");
    EXPECT_EQ(dir.state(), before);
}

// A source DOS could not hold, sparse so that it costs no disk: refused before the first change,
// without its bytes read; one byte less is a file DOS holds.
TEST(OnePlan, ASourceTooBigForDosStopsItBeforeAnyChange) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // The names the installation touches, as they are: the big file is not read whole.
    auto touched = [&dir] {
        std::string all;
        for (const char *name : {"HARVOX.XMI", "HARVOX.ADV", "ZTTITLE.SND", "ZTTITLE.HLD",
                                 "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"})
            all += std::string(name) + ": " + (dir.exists(name) ? dir.read(name) : "-") + "\n";
        return all;
    };
    std::string before = touched();
    if (truncate(dir.at("ZT1-MT32.XMI").c_str(), 1LL << 32) != 0)
        GTEST_SKIP() << "this file system holds no file of 4 GiB";
    const std::string err = "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is too big "
                            "for DOS\nharvox-setup: no file was changed\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--dry-run", "--install", "TONEA"}, {"--install", "TONEA"}}) {
        runresult r = RUN(dir, args);
        EXPECT_EQ(r.status, 6) << args[0];
        EXPECT_EQ(r.err, err) << args[0];
    }
    EXPECT_EQ(touched(), before);
    // Just below: the size DOS holds; the dry run compares the sizes and reads one piece.
    ASSERT_EQ(truncate(dir.at("ZT1-MT32.XMI").c_str(), (1LL << 32) - 1), 0);
    runresult r = RUN(dir, {"--dry-run", "--install", "TONEA"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("replace\tLAUNCH.XMI\tZT1-MT32.XMI\n"), std::string::npos) << r.out;
}

} // namespace
