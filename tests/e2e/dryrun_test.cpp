// --dry-run with --install, run as a script runs it: it tells what the installation would change,
// changes nothing, not even a time stamp, and ends as the installation would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

runresult RUN_ON(const tempdir &game, const std::vector<std::string> &args) {
    tempdir elsewhere;
    std::vector<std::string> all = {"--game", game.path};
    all.insert(all.end(), args.begin(), args.end());
    return RUN_PROGRAM({.exe = HARVOX_EXE, .cwd = elsewhere.path, .args = all, .env = {"TERM="}});
}

// The access times of the game directory and of each of its entries, looked at without reading
// the directory. A symbolic link's is left out: the kernel sets it whenever the link is read or
// followed, which no flag of an open holds back.
using atimes = std::map<std::string, long long>;
atimes ATIMES(const tempdir &dir, const std::vector<std::string> &names) {
    atimes times;
    for (const std::string &name : names) {
        struct stat st {};
        lstat(dir.at(name).c_str(), &st);
        if (!S_ISLNK(st.st_mode)) times[name] = st.st_atim.tv_sec;
    }
    return times;
}

// The names of the game directory and its entries, their access times set to a day long past
// first, so that a read changes them under relatime too.
std::vector<std::string> OLD_ATIMES(const tempdir &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    names.emplace_back(".");
    const timespec past[2] = {{315532800, 0}, {0, UTIME_OMIT}};
    for (const std::string &name : names)
        utimensat(AT_FDCWD, dir.at(name).c_str(), past, AT_SYMLINK_NOFOLLOW);
    return names;
}

void READONLY_FILES(const tempdir &dir) {
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        if (!e.is_symlink()) chmod(e.path().c_str(), 0444);
}

void LINK_OUT(const tempdir &dir, const char *name) {
    static tempdir outside;
    outside.write("private", "not the game's");
    std::filesystem::remove(dir.at(name));
    std::filesystem::create_symlink(outside.at("private"), dir.at(name));
}

// The dry run of --install ENTRY, then the installation: the dry run changes nothing, ends with
// the installation's status and its lines on standard error, and its plan applied to the files
// before is the files the installation leaves.
void EXPECT_FORETOLD(const tempdir &dir, const std::string &entry, int status,
                     const std::string &what) {
    std::string before = dir.state();
    gamefiles files = GAME_FILES(dir);
    std::vector<std::string> names = OLD_ATIMES(dir);
    atimes old = ATIMES(dir, names);
    runresult dry = RUN_ON(dir, {"--dry-run", "--install", entry});
    EXPECT_EQ(ATIMES(dir, names), old) << what << ": the dry run read a file's access time away";
    EXPECT_EQ(dir.state(), before) << what << ": changed by the dry run";
    runresult done = RUN_ON(dir, {"--install", entry});
    EXPECT_EQ(dry.status, status) << what << ": " << dry.err;
    EXPECT_EQ(done.status, status) << what << ": " << done.err;
    EXPECT_EQ(dry.err, done.err) << what;
    EXPECT_EQ(PLAN_APPLIED(files, dry.out), GAME_FILES(dir)) << what << ", foreseen:\n" << dry.out;
}

TEST(DryRun, EachDriverFromEachStateIsForetold) {
    for (const gamechoice &c : GAME_CHOICES) {
        tempdir dir;
        GAME_FILL(dir);
        EXPECT_FORETOLD(dir, c.driver, 0, c.driver);
        // Now installed: the dry run keeps every name; and from there, each other driver.
        EXPECT_FORETOLD(dir, c.driver, 0, std::string(c.driver) + " again");
        for (const gamechoice &next : GAME_CHOICES)
            EXPECT_FORETOLD(dir, next.driver, 0, std::string(c.driver) + ", then " + next.driver);
    }
}

TEST(DryRun, WhatCanBeKnownToFailIsSaidAsTheInstallationSaysIt) {
    struct row {
        const char *what, *entry;
        void (*spoil)(const tempdir &);
        int status;
    } rows[] = {
        {"the driver file missing", "TONEB",
         [](const tempdir &d) { std::filesystem::remove(d.at("TONEB.ADV")); }, 6},
        {"the driver file a link out", "TONEB", [](const tempdir &d) { LINK_OUT(d, "TONEB.ADV"); },
         6},
        {"every file read-only", "TONEA", READONLY_FILES, 6},
        {"the driver music a link out", "CARDA",
         [](const tempdir &d) { LINK_OUT(d, "HARVOX.XMI"); }, 6},
        {"a FIFO at a music name", "TONEC",
         [](const tempdir &d) {
             std::filesystem::remove(d.at("ZT.XMI"));
             ASSERT_EQ(mkfifo(d.at("ZT.XMI").c_str(), 0644), 0);
         },
         6},
        {"a music source missing and both title sounds", "TONEA",
         [](const tempdir &d) {
             std::filesystem::remove(d.at("ZT1-MT32.XMI"));
             d.write("ZTTITLE.HLD", "held sound");
         },
         6},
        {"no such entry", "TONED", [](const tempdir &) {}, 1},
        {"no such number", "8", [](const tempdir &) {}, 1},
    };
    for (const row &r : rows) {
        tempdir dir;
        GAME_FILL(dir);
        r.spoil(dir);
        EXPECT_FORETOLD(dir, r.entry, r.status, r.what);
    }
}

// Reading another user's files, the program may not keep their access times (the kernel lets
// only their owner, or root, open them so): it reads them all the same and judges the same plan
// as the installation, asking the kernel what this user may do: a source it may not open, and
// the files it may not write, keep the installation from starting.
TEST(DryRun, OfAnotherUsersGameReadsIt) {
    tempdir dir;
    GAME_FILL(dir);
    chmod(dir.path.c_str(), 0777);
    runspec run{.exe = HARVOX_EXE,
                .args = {"--game", dir.path, "--dry-run", "--install", "CARDB"},
                .env = {"TERM="}};
    if (std::string why = UNPRIVILEGED(run); !why.empty() || geteuid() != 0)
        GTEST_SKIP() << (why.empty() ? "it needs root, to run as another user" : why);
    chmod(dir.at("ZTA-HARV.XMI").c_str(), 0600);
    std::string before = dir.state();
    runresult dry = RUN_PROGRAM(run);
    runspec install{.exe = HARVOX_EXE, .args = {"--game", dir.path, "--install", "CARDB"}};
    ASSERT_EQ(UNPRIVILEGED(install), "");
    runresult done = RUN_PROGRAM(install);
    for (const runresult *r : {&dry, &done}) {
        EXPECT_EQ(r->status, 6) << r->err;
        EXPECT_EQ(r->err, "harvox-setup: TITLE.XMI: not installed: ZTA-HARV.XMI cannot be read: "
                          "the system refuses to read it\n"
                          "harvox-setup: LAUNCH.XMI: belongs to root\n"
                          "harvox-setup: ZT.XMI: belongs to root\n"
                          "harvox-setup: no file was changed\n");
    }
    EXPECT_EQ(dry.out, "");
    EXPECT_EQ(done.out, "Installation incomplete!\n");
    EXPECT_EQ(dir.state(), before);
}

// Another user's game, which the kernel lets this user read but not keep its access times: its
// entries are listed with their titles and its state told, as to its owner.
TEST(DryRun, OfAnotherUsersGameListsAndTellsAsToItsOwner) {
    tempdir dir;
    GAME_FILL(dir);
    ASSERT_EQ(RUN_ON(dir, {"--install", "CARDB"}).status, 0);
    chmod(dir.path.c_str(), 0755);
    for (const char *option : {"--list", "--status"}) {
        runresult own = RUN_ON(dir, {option});
        runspec run{.exe = HARVOX_EXE, .args = {"--game", dir.path, option}, .env = {"TERM="}};
        if (std::string why = UNPRIVILEGED(run); !why.empty() || geteuid() != 0)
            GTEST_SKIP() << (why.empty() ? "it needs root, to run as another user" : why);
        runresult other = RUN_PROGRAM(run);
        EXPECT_EQ(own.status, 0) << option << own.err;
        EXPECT_NE(own.out.find("\tCARDB.ADV\t"), std::string::npos) << own.out;
        EXPECT_EQ(other.status, own.status) << option << other.err;
        EXPECT_EQ(other.out, own.out) << option;
    }
}

// A source whose reads fail, not at its open (a file of the kernel's that takes no read, bound
// over it in a mount namespace of the runs' own): the dry run reads it and tells the failure as
// the installation does, before either changes anything.
TEST(DryRun, ASourceThatCannotBeReadIsForetold) {
    tempdir dir, logs;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    gamefiles files = GAME_FILES(dir);
    if (std::string why = DRY_THEN_INSTALL_MOUNTED(
            dir, "mount --bind /proc/self/clear_refs ZTA-MT32.XMI", "TONEA", logs);
        !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(logs.read("drystatus"), "6\n");
    EXPECT_EQ(logs.read("status"), "6\n");
    EXPECT_EQ(logs.read("dryerr"), "harvox-setup: TITLE.XMI: not installed: ZTA-MT32.XMI cannot be "
                                   "read: the system refuses to read it\n"
                                   "harvox-setup: no file was changed\n");
    EXPECT_EQ(logs.read("dryerr"), logs.read("err"));
    EXPECT_EQ(logs.read("dry"), "");
    EXPECT_EQ(GAME_FILES(dir), files);
}

// The plan is the dry run's output: one that cannot be written is a failed dry run, whatever the
// installation would end with.
TEST(DryRun, APlanThatCannotBeWrittenEndsWithSeven) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string before = dir.state();
    for (const char *redirect : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        runresult r = RUN_PROGRAM(
            {.exe = "/bin/sh",
             .cwd = dir.path,
             .args = {"-c", std::string("./harvox-setup --dry-run --install TONEA ") + redirect},
             .env = {"TERM="}});
        EXPECT_EQ(r.status, 7);
        EXPECT_TRUE(r.err.starts_with("harvox-setup: cannot write to standard output: ")) << r.err;
    }
    EXPECT_EQ(dir.state(), before);
}

// Wherever --dry-run stands, it is seen: never an installation. Without --install there is none
// to tell of.
TEST(DryRun, IsTakenWhereverItStandsAndOnlyWithAnInstallation) {
    tempdir dir;
    GAME_FILL(dir);
    std::string before = dir.state();
    const std::string plan = "delete\tHARVOX.XMI\nreplace\tHARVOX.ADV\tTONEA.ADV\n"
                             "rename\tZTTITLE.SND\tZTTITLE.HLD\nreplace\tTITLE.XMI\tZTA-MT32.XMI\n"
                             "replace\tLAUNCH.XMI\tZT1-MT32.XMI\nreplace\tZT.XMI\tZT2-MT32.XMI\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--dry-run", "--install", "TONEA"},
          {"--install", "TONEA", "--dry-run"},
          {"--install=tonea", "--dry-run"},
          {"--dry-run", "--install=TONEA.ADV", "--no-mouse"}}) {
        runresult r = RUN_ON(dir, args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, plan) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    runresult alone = RUN_ON(dir, {"--dry-run"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err,
              "harvox-setup: option '--dry-run' requires --install ENTRY (--help tells more)\n");
    // The options that change nothing answer as they do without it.
    for (const char *option : {"--list", "--status"}) {
        runresult with = RUN_ON(dir, {"--dry-run", option}), without = RUN_ON(dir, {option});
        EXPECT_EQ(with.status, without.status) << option;
        EXPECT_EQ(with.out, without.out) << option;
        EXPECT_EQ(with.err, without.err) << option;
    }
    EXPECT_EQ(dir.state(), before);
}

} // namespace
