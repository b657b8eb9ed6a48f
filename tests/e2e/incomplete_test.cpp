// Installations that cannot be done whole, run as a user runs the program: each says so in one
// line, names every file not installed and why, ends with status 6, and loses no data for nothing.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

const char *const INCOMPLETE = "Installation incomplete!\n";

// Down to the entry of `driver` in the menu, then Enter; a driver not among GAME_DRIVERS is the
// entry after them.
std::string CHOOSE(const std::string &driver) {
    std::string keys;
    for (int i = 0; i < 7 && GAME_DRIVERS[i] != driver; i++) keys += std::string("\0P", 2);
    return keys + "\r";
}

void READONLY_FILES(const tempdir &dir) {
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        if (!e.is_symlink()) chmod(e.path().c_str(), 0444);
}

const char *const READONLY_LINES =
    "harvox-setup: HARVOX.XMI: not removed: the file is read-only\n"
    "harvox-setup: HARVOX.ADV: not installed: the file is read-only\n"
    "harvox-setup: TITLE.XMI: not installed: the file is read-only\n"
    "harvox-setup: LAUNCH.XMI: not installed: the file is read-only\n"
    "harvox-setup: ZT.XMI: not installed: the file is read-only\n"
    "harvox-setup: no file was changed\n";

// The advice that follows read-only files, once: for the owner of the game directory, or for
// another user, who owns it.
std::string WRITABLE_HINT(const tempdir &dir, bool owner) {
    std::string path = std::filesystem::canonical(dir.path).string();
    std::string command = "chmod -R u+w " + path;
    return "harvox-setup: the files named are read-only, as a copy from a CD leaves them; to make "
           "them writable: " +
           (owner ? command : path + " belongs to root: root can run " + command) + "\n";
}

TEST(Incomplete, EachFileNotInstalledIsNamed) {
    struct row {
        const char *what, *chosen;
        void (*spoil)(const tempdir &);
        const char *err;
        bool unprivileged;   // run as a user who owns nothing in the game
        bool unchanged;      // every file as it was: contents, permissions and time stamps
        bool titleoff;       // but the title sound, switched off all the same
        bool xattrs = false; // it sets DOS attributes, which not every file system keeps
        bool hint = false;   // the advice for read-only files follows
    } rows[] = {
        // A game copied from a CD: every file read-only, the directory the user's own; the
        // installation does not start.
        {"read-only files", "TONEA", READONLY_FILES, READONLY_LINES, false, true, false, false,
         true},
        {"read-only files, as a user", "TONEA", READONLY_FILES, READONLY_LINES, true, true, false,
         false, true},
        {"the driver file missing", "TONEB",
         [](const tempdir &d) { std::filesystem::remove(d.at("TONEB.ADV")); },
         "harvox-setup: HARVOX.ADV: not installed: TONEB.ADV is missing\n"
         "harvox-setup: no file was changed\n",
         false, true},
        // There for ls, but not for the copy: as good as missing, said as it is.
        {"the driver file hidden", "TONEB",
         [](const tempdir &d) {
             ASSERT_EQ(setxattr(d.at("TONEB.ADV").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
         },
         "harvox-setup: HARVOX.ADV: not installed: TONEB.ADV is marked hidden\n"
         "harvox-setup: no file was changed\n",
         false, true, false, true},
        {"the driver file a link out of the game", "TONEB",
         [](const tempdir &d) {
             static tempdir outside;
             outside.write("private", "not the game's");
             chmod(outside.at("private").c_str(), 0600);
             std::filesystem::remove(d.at("TONEB.ADV"));
             std::filesystem::create_symlink(outside.at("private"), d.at("TONEB.ADV"));
         },
         "harvox-setup: HARVOX.ADV: not installed: TONEB.ADV is a link out of the game "
         "directory\n"
         "harvox-setup: no file was changed\n",
         false, true},
        // Its title sorts after the others' upper-case ones.
        {"the active driver's own entry, the driver missing", "HARVOX",
         [](const tempdir &d) {
             d.write("HARVOX.ADD", "the driver installed now\r\n");
             std::filesystem::remove(d.at("HARVOX.ADV"));
         },
         "harvox-setup: HARVOX.ADV: not installed: HARVOX.ADV is missing\n"
         "harvox-setup: no file was changed\n",
         false, true},
        {"a music source missing and both title sounds", "TONEA",
         [](const tempdir &d) {
             std::filesystem::remove(d.at("ZT1-MT32.XMI"));
             d.write("ZTTITLE.HLD", "held sound");
         },
         "harvox-setup: ZTTITLE.SND: not renamed to ZTTITLE.HLD, which is there too\n"
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n",
         false, false},
    };
    bool xattrs = USER_XATTRS();
    for (const row &r : rows) {
        if (r.xattrs && !xattrs) {
            std::cout << "[ SKIPPED  ] " << r.what << ": no user xattrs on this file system\n";
            continue;
        }
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        r.spoil(dir);
        std::string before = dir.state();
        runspec run{.exe = "./harvox-setup", .cwd = dir.path, .input = CHOOSE(r.chosen)};
        // Run by a user who is not root, the run is that user's own, the game's owner.
        bool owner = !r.unprivileged || geteuid() != 0;
        if (r.unprivileged) {
            if (std::string why = UNPRIVILEGED(run); !why.empty()) {
                std::cout << "[ SKIPPED  ] " << r.what << ": " << why << "\n";
                continue;
            }
            chmod(dir.path.c_str(), 0777);
        }
        runresult out = RUN_PROGRAM(run);
        EXPECT_EQ(out.status, 6) << r.what;
        EXPECT_EQ(out.out, INCOMPLETE) << r.what;
        EXPECT_EQ(out.err, r.err + (r.hint ? WRITABLE_HINT(dir, owner) : "")) << r.what;
        if (r.unchanged) {
            chmod(dir.path.c_str(), 0700);
            EXPECT_EQ(dir.state(), r.titleoff ? TITLE_SOUND_OFF(before) : before) << r.what;
        }
    }
    // What the rules could still do was done.
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    rows[std::size(rows) - 1].spoil(dir); // a music source missing and both title sounds
    RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = CHOOSE("TONEA")});
    EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
    EXPECT_EQ(dir.read("TITLE.XMI"), "ZTA-MT32");
    EXPECT_EQ(dir.read("LAUNCH.XMI"), "old music");
    EXPECT_EQ(dir.read("ZT.XMI"), "ZT2-MT32");
    EXPECT_EQ(dir.read("ZTTITLE.SND"), "sound");
    EXPECT_EQ(dir.read("ZTTITLE.HLD"), "held sound");
}

// Root may change any user's files: the advice for read-only files is the command, whoever
// owns the game.
TEST(Incomplete, RootIsToldTheCommandForAnotherUsersReadOnlyGame) {
    if (geteuid() != 0) GTEST_SKIP() << "it needs root, to run on another user's game";
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    READONLY_FILES(dir);
    ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
    runresult out =
        RUN_PROGRAM({.exe = "./harvox-setup", .cwd = dir.path, .input = CHOOSE("TONEA")});
    EXPECT_EQ(out.status, 6);
    EXPECT_EQ(out.err, READONLY_LINES + WRITABLE_HINT(dir, true));
}

// Why the machine does not let a test mount a small tmpfs of its own; "" when it does.
std::string NO_TMPFS(const std::string &dir) {
    return NO_MOUNT_NAMESPACE("mount -t tmpfs -o size=64k tmpfs \"" + dir + "\"");
}

TEST(Incomplete, AFullDiskIsNamed) {
    tempdir game, disk, after;
    GAME_FILL(game);
    LINK_PROGRAM(game);
    game.write("TONEA.ADV", std::string(20000, 'T'));
    if (std::string why = NO_TMPFS(disk.path); !why.empty()) GTEST_SKIP() << why;
    // The game on a disk of its own, filled to the last block before the run; what the run left
    // is copied out before the disk goes with its namespace.
    std::string script = "mount -t tmpfs -o size=256k tmpfs \"$1\" && cp -a \"$2\"/. \"$1\" && "
                         "cd \"$1\" && { dd if=/dev/zero of=FILLER bs=4096 2>/dev/null; true; } && "
                         "./harvox-setup; status=$?; rm FILLER; cp -a . \"$3\" && exit $status";
    runresult out =
        RUN_PROGRAM({.exe = "unshare",
                     .cwd = game.path,
                     .args = {"-m", "sh", "-c", script, "sh", disk.path, game.path, after.path},
                     .input = CHOOSE("TONEA")});
    EXPECT_EQ(out.status, 6) << out.err;
    EXPECT_EQ(out.out, INCOMPLETE);
    EXPECT_NE(out.err.find("harvox-setup: HARVOX.ADV: not installed whole: the disk is full\n"),
              std::string::npos)
        << out.err;
    EXPECT_LT(after.read("HARVOX.ADV").size(), 20000u);
}

// A source whose reads fail, not at its open: a file of the kernel's that takes no read, bound
// over it in a mount namespace of the run's own. It is named as a read, not as a write, and
// found before the first change: the installation does not start.
TEST(Incomplete, ASourceThatCannotBeReadIsNamedAsARead) {
    tempdir game, scratch;
    GAME_FILL(game);
    LINK_PROGRAM(game);
    if (std::string why = NO_TMPFS(scratch.path); !why.empty()) GTEST_SKIP() << why;
    runresult out = RUN_PROGRAM(
        {.exe = "unshare",
         .cwd = game.path,
         .args = {"-m", "sh", "-c",
                  "mount --bind /proc/self/clear_refs ZTA-MT32.XMI && exec ./harvox-setup"},
         .input = CHOOSE("TONEA")});
    EXPECT_EQ(out.status, 6) << out.err;
    EXPECT_EQ(out.out, INCOMPLETE);
    EXPECT_EQ(out.err, "harvox-setup: TITLE.XMI: not installed: ZTA-MT32.XMI cannot be read: the "
                       "system refuses to read it\nharvox-setup: no file was changed\n");
    EXPECT_EQ(game.read("HARVOX.ADV"), "old driver");
    EXPECT_EQ(game.read("LAUNCH.XMI"), "old music");
}

// The lines come once the user's screen is back, below the user's own, the modes as they were.
TEST(Incomplete, InATerminalTheLinesFollowTheUsersEarlierLines) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::filesystem::remove(dir.at("ZT1-MT32.XMI"));
    tmuxpane pane({.command = "./harvox-setup", .cwd = dir.path, .before = "earlier\n"});
    ASSERT_TRUE(pane.waitfor("TONEA driver")) << JOIN_ROWS(pane.text());
    pane.keys({"Down", "Down", "Down", "Down", "Enter"});
    EXPECT_EQ(pane.waitexit(), 6);
    std::vector<std::string> rows = pane.text();
    ASSERT_GE(rows.size(), 3u) << JOIN_ROWS(rows);
    EXPECT_EQ(rows[0], "earlier");
    EXPECT_EQ(rows[1], "Installation incomplete!") << JOIN_ROWS(rows);
    EXPECT_EQ(rows[2], "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing")
        << JOIN_ROWS(rows);
    for (size_t i = 3; i < rows.size(); i++) EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
}

} // namespace
