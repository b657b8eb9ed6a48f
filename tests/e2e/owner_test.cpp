// Who the installation acts as, and what its files may do, with the real program: root works on a
// user's game as that user, and no file it leaves has more rights than the one it came from.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

constexpr uid_t NOBODY = 65534;

struct stat LSTAT(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Why a test cannot hand `game` to nobody and run on it as root; "" when it can.
std::string
NO_GAME_OF_NOBODYS(const tempdir &game) {
    if (geteuid() != 0) return "needs root, to run on a game nobody owns";
    return NOBODY_CANNOT_REACH(game.path);
}

// The game and everything in it made nobody's.
void GIVE_TO_NOBODY(const tempdir &game) {
    ASSERT_EQ(lchown(game.path.c_str(), NOBODY, NOBODY), 0);
    for (const auto &e : std::filesystem::directory_iterator(game.path))
        ASSERT_EQ(lchown(e.path().c_str(), NOBODY, NOBODY), 0) << e.path();
}

// Every entry of the game nobody's, none with a set-id bit, and none left by the way; but
// `spoiled`, which the test put there.
void EXPECT_NOBODYS(const tempdir &game, const std::string &what, const std::string &spoiled = "") {
    EXPECT_EQ(LSTAT(game.path).st_uid, NOBODY) << what;
    for (const auto &e : std::filesystem::directory_iterator(game.path)) {
        if (e.path().filename() == spoiled) continue;
        struct stat st = LSTAT(e.path());
        EXPECT_EQ(st.st_uid, NOBODY) << what << ": " << e.path();
        EXPECT_EQ(st.st_mode & 07000, 0u) << what << ": " << e.path();
        EXPECT_NE(e.path().filename().string()[0], '.') << what << ": " << e.path();
    }
}

// Root installs into nobody's game, where each name it replaces is a hard link to a set-user-ID
// program nobody made: it works as nobody, whose files it leaves, none set-id, the program
// untouched; and nobody's own installation afterwards finds nothing in its way.
TEST(Owner, RootWorksOnAUsersGameAsThatUser) {
    tempdir game, outside;
    if (std::string why = NO_GAME_OF_NOBODYS(game); !why.empty()) GTEST_SKIP() << why;
    GAME_FILL(game);
    GIVE_TO_NOBODY(game);
    outside.write("prog", "nobody's program");
    ASSERT_EQ(chown(outside.at("prog").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod(outside.at("prog").c_str(), 04755), 0);
    for (const char *name : {"HARVOX.ADV", "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"}) {
        std::filesystem::remove(game.at(name));
        ASSERT_EQ(link(outside.at("prog").c_str(), game.at(name).c_str()), 0) << name;
    }
    runresult r = RUN_PROGRAM({.args = {"--game", game.path, "--install", "TONEA"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_INSTALLED(game, "TONEA", false, "MT32", "root's installation");
    EXPECT_NOBODYS(game, "root's installation");
    struct stat prog = LSTAT(outside.at("prog"));
    EXPECT_EQ(outside.read("prog"), "nobody's program");
    EXPECT_EQ(prog.st_mode & 07777, 04755u);
    EXPECT_EQ(prog.st_nlink, 1u);

    runspec owner{.args = {"--game", game.path, "--install", "CARDA"}};
    if (std::string why = UNPRIVILEGED(owner); !why.empty()) GTEST_SKIP() << why;
    r = RUN_PROGRAM(owner);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_INSTALLED(game, "CARDA", true, "HARV", "the owner's after root's");
    EXPECT_NOBODYS(game, "the owner's after root's");
}

// At the menu, root works as the owner too, on the terminal it was started on, which comes back
// as it was.
TEST(Owner, AtTheMenuRootWorksAsTheOwnerOnItsOwnTerminal) {
    tempdir game;
    if (std::string why = NO_GAME_OF_NOBODYS(game); !why.empty()) GTEST_SKIP() << why;
    GAME_FILL(game);
    GIVE_TO_NOBODY(game);
    tmuxpane pane(paneopts{.command = std::string(HARVOX_EXE) + " --game " + game.path});
    ASSERT_TRUE(pane.waitfor("TONEC driver"));
    pane.keys({"Down", "Down", "Down", "Down", "Enter"});
    EXPECT_EQ(pane.waitexit(), 0);
    EXPECT_INSTALLED(game, "TONEA", false, "MT32", "at the menu");
    EXPECT_NOBODYS(game, "at the menu");
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// Where root cannot become the owner (in a user namespace of its own, which maps no nobody and
// refuses to set groups), it does nothing as root instead, and says so.
TEST(Owner, RootThatCannotBecomeTheOwnerChangesNothing) {
    tempdir game;
    if (std::string why = NO_GAME_OF_NOBODYS(game); !why.empty()) GTEST_SKIP() << why;
    if (RUN_PROGRAM({.exe = "unshare", .args = {"-r", "true"}}).status != 0)
        GTEST_SKIP() << "no user namespace of its own here (unshare -r)";
    GAME_FILL(game);
    GIVE_TO_NOBODY(game);
    const std::string before = game.state();
    runresult r = RUN_PROGRAM(
        {.exe = "unshare", .args = {"-r", HARVOX_EXE, "--game", game.path, "--install", "TONEA"}});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    std::string said = "harvox-setup: " + std::filesystem::canonical(game.path).string() +
                       ": cannot act as its owner, nobody: ";
    EXPECT_TRUE(r.err.starts_with(said) && r.err.ends_with("; no file was changed\n")) << r.err;
    EXPECT_EQ(game.state(), before);
}

// What the owner may not touch, root working for the owner leaves alone, and names: a source
// only root may read gives none of its bytes, a set-user-ID program of root's linked in at a name
// the installation replaces stays as it was.
TEST(Owner, WhatOnlyRootMayTouchIsRefusedAndNamed) {
    struct row {
        const char *what, *name;
        mode_t mode;
    } rows[] = {
        {"a music source only root may read", "ZTA-MT32.XMI", 0600},
        {"root's set-user-ID program at a name replaced", "TITLE.XMI", 04755},
    };
    for (const row &k : rows) {
        tempdir game, outside;
        if (std::string why = NO_GAME_OF_NOBODYS(game); !why.empty()) GTEST_SKIP() << why;
        GAME_FILL(game);
        GIVE_TO_NOBODY(game);
        outside.write("root's", "root's secret");
        ASSERT_EQ(chmod(outside.at("root's").c_str(), k.mode), 0);
        std::filesystem::remove(game.at(k.name));
        ASSERT_EQ(link(outside.at("root's").c_str(), game.at(k.name).c_str()), 0);
        runresult r = RUN_PROGRAM({.args = {"--game", game.path, "--install", "TONEA"}});
        EXPECT_EQ(r.status, 6) << k.what;
        EXPECT_NE(r.err.find(k.name), std::string::npos) << k.what << ": " << r.err;
        EXPECT_EQ(outside.read("root's"), "root's secret") << k.what;
        EXPECT_EQ(LSTAT(outside.at("root's")).st_mode & 07777, k.mode) << k.what;
        EXPECT_NOBODYS(game, k.what, k.name);
        for (const auto &e : std::filesystem::directory_iterator(game.path)) {
            if (e.path().filename() != k.name) {
                EXPECT_EQ(game.read(e.path().filename()).find("secret"), std::string::npos)
                    << k.what << ": " << e.path();
            }
        }
    }
}

// Whoever runs it: a new copy has its source's permission bits less the umask, an emptied file
// keeps its own, and a file that replaces a hard link keeps the link's bits but the set-id and
// sticky ones, the other link untouched.
TEST(Owner, NoFileHasMoreRightsThanTheOneItCameFrom) {
    enum title { NONE, EMPTIED, LINKED };
    struct row {
        const char *what;
        mode_t source, umask;
        title there;
        mode_t before, after;
    } rows[] = {
        {"a new copy of a private source", 0600, 022, NONE, 0, 0600},
        {"a new copy, the umask taking more", 0644, 027, NONE, 0, 0640},
        {"a new copy of an executable source", 0755, 077, NONE, 0, 0700},
        {"a file of one link, emptied", 0600, 022, EMPTIED, 0664, 0664},
        {"a hard link to a set-id file", 0644, 022, LINKED, 07755, 0755},
        {"a hard link to a set-group-ID file", 0644, 022, LINKED, 02750, 0750},
    };
    for (const row &k : rows) {
        tempdir game, outside;
        GAME_FILL(game);
        ASSERT_EQ(chmod(game.at("ZTA-MT32.XMI").c_str(), k.source), 0);
        std::filesystem::remove(game.at("TITLE.XMI"));
        std::string title = game.at("TITLE.XMI"), other = outside.at("other");
        if (k.there == EMPTIED) game.write("TITLE.XMI", "old music");
        if (k.there == LINKED) {
            outside.write("other", "other's bytes");
            ASSERT_EQ(link(other.c_str(), title.c_str()), 0);
        }
        if (k.there != NONE) {
            ASSERT_EQ(chmod(title.c_str(), k.before), 0);
        }
        std::string umask = "umask " + std::to_string(k.umask / 64) +
                            std::to_string(k.umask / 8 % 8) + std::to_string(k.umask % 8);
        runresult r = RUN_PROGRAM({.exe = "/bin/sh",
                                   .args = {"-c", umask + " && exec \"$0\" \"$@\"", HARVOX_EXE,
                                            "--game", game.path, "--install", "TONEA"}});
        EXPECT_EQ(r.status, 0) << k.what << ": " << r.err;
        EXPECT_EQ(game.read("TITLE.XMI"), "ZTA-MT32") << k.what;
        EXPECT_EQ(LSTAT(title).st_mode & 07777, k.after) << k.what;
        if (k.there == LINKED) {
            EXPECT_EQ(outside.read("other"), "other's bytes") << k.what;
            EXPECT_EQ(LSTAT(other).st_mode & 07777, k.before) << k.what;
        }
    }
}

} // namespace
