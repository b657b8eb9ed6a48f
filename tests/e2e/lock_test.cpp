// One installation at a time in a game, with the real program: a second waits for the first,
// looks share the game with each other, and what an ended run left beside a file is cleared.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/gamedir.h"
#include "tests/support/poll.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

// The game directory locked by the test as flock takes `how`, until the descriptor is closed.
int LOCKED(const tempdir &game, int how) {
    int fd = open(game.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(flock(fd, how), 0);
    return fd;
}

// The processes that wait for a lock on `dir`, as the kernel lists them: by its inode alone, for
// the device the list names may not be the one stat gives (a btrfs subvolume's).
std::vector<pid_t> WAITING_ON(const std::string &dir) {
    struct stat st {};
    stat(dir.c_str(), &st);
    std::string inode = ":";
    inode += std::to_string(st.st_ino);
    std::vector<pid_t> pids;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string id, arrow, kind, advisory, mode, file;
        pid_t pid = 0;
        in >> id >> arrow >> kind >> advisory >> mode >> pid >> file;
        if (arrow == "->" && kind == "FLOCK" && file.ends_with(inode)) pids.push_back(pid);
    }
    return pids;
}

// Why the test cannot see who waits for a lock here; "" when it can.
std::string NO_LOCK_LIST() {
    return std::ifstream("/proc/locks") ? ""
                                        : "the kernel's list of locks (/proc/locks) is not there";
}

std::future<runresult> STARTED(const std::vector<std::string> &args) {
    return std::async(std::launch::async, [args] { return RUN_PROGRAM({.args = args}); });
}

std::string WAITS(const tempdir &game, const char *holder) {
    return "harvox-setup: " + std::filesystem::canonical(game.path).string() +
           ": another run of the setup is " + holder + " there: waiting for it to end\n";
}

// Two installations started while a third holds the game: each says once that it waits, and
// they run one after the other, each whole, where each makes files beside hard links.
TEST(OneAtATime, TwoInstallationsStartedTogetherBothEndWhole) {
    if (std::string why = NO_LOCK_LIST(); !why.empty()) GTEST_SKIP() << why;
    tempdir game, outside;
    GAME_FILL(game);
    for (const char *name : {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"}) {
        outside.write(name, "outside");
        std::filesystem::remove(game.at(name));
        ASSERT_EQ(link(outside.at(name).c_str(), game.at(name).c_str()), 0);
    }
    int held = LOCKED(game, LOCK_EX);
    std::future<runresult> first = STARTED({"--game", game.path, "--install", "TONEA"});
    std::future<runresult> second = STARTED({"--game", game.path, "--install", "CARDA"});
    EXPECT_TRUE(POLL([&] { return WAITING_ON(game.path).size() == 2; }, 30000));
    close(held);
    for (const runresult &r : {first.get(), second.get()}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WAITS(game, "working"));
    }
    if (game.read("HARVOX.ADV") == "TONEA")
        EXPECT_INSTALLED(game, "TONEA", false, "MT32", "the one that came last");
    else
        EXPECT_INSTALLED(game, "CARDA", true, "HARV", "the one that came last");
    for (const char *name : {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"})
        EXPECT_EQ(outside.read(name), "outside") << name;
    for (const auto &e : std::filesystem::directory_iterator(game.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Looks share the game: --status and a dry run run while another look holds it, and wait while
// an installation does; an installation waits for a look, and a signal ends its wait as it ends
// the program, the game as it was. The list waits for none.
TEST(OneAtATime, LooksShareTheGameAndAnInstallationHasItToItself) {
    if (std::string why = NO_LOCK_LIST(); !why.empty()) GTEST_SKIP() << why;
    tempdir game;
    GAME_FILL(game);
    const std::string before = game.state();
    const std::vector<std::string> looks[] = {
        {"--game", game.path, "--status"},
        {"--game", game.path, "--dry-run", "--install", "TONEA"}};
    int shared = LOCKED(game, LOCK_SH);
    for (const std::vector<std::string> &look : looks) {
        runresult r = RUN_PROGRAM({.args = look});
        EXPECT_EQ(r.err.find("waiting"), std::string::npos) << look[2] << ": " << r.err;
    }
    std::future<runresult> install = STARTED({"--game", game.path, "--install", "TONEA"});
    std::vector<pid_t> waiting;
    EXPECT_TRUE(POLL([&] { return (waiting = WAITING_ON(game.path)).size() == 1; }, 30000));
    for (pid_t pid : waiting) kill(pid, SIGTERM);
    runresult ended = install.get();
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(ended.err, WAITS(game, "working"));
    EXPECT_EQ(game.state(), before);
    close(shared);

    int exclusive = LOCKED(game, LOCK_EX);
    // The list reads only what no installation changes: the completion never waits for a menu.
    runresult list = RUN_PROGRAM({.args = {"--game", game.path, "--list"}});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    for (const std::vector<std::string> &look : looks) {
        std::future<runresult> r = STARTED(look);
        EXPECT_TRUE(POLL([&] { return WAITING_ON(game.path).size() == 1; }, 30000)) << look[2];
        flock(exclusive, LOCK_UN);
        EXPECT_EQ(r.get().err.substr(0, WAITS(game, "installing").size()),
                  WAITS(game, "installing"))
            << look[2];
        flock(exclusive, LOCK_EX);
    }
    close(exclusive);
}

// A file a replacement made and no rename took over, as a kill or a power cut leaves it, is
// removed by the next installation; names the program does not make, and what is no such file,
// stay. A look changes nothing.
TEST(OneAtATime, AnInstallationClearsWhatAnEndedRunLeftBeside) {
    tempdir game;
    GAME_FILL(game);
    struct row {
        const char *name;
        bool cleared;
    } rows[] = {
        {".harvox-a1b2c3", true},   {".harvox-zzzzzz", true},  {".harvox-a1b2c", false},
        {".harvox-a1b2c3d", false}, {".harvox-A1B2C3", false}, {".harvox-linked", false},
        {".harvox-dir000", false},  {".harvox-sym000", false}, {"harvox-a1b2c3", false},
        {".harvox-a1b-c3", false},
    };
    for (const row &k : rows) game.write(k.name, "left");
    std::filesystem::remove(game.at(".harvox-linked"));
    ASSERT_EQ(link(game.at("TONEA.ADD").c_str(), game.at(".harvox-linked").c_str()), 0);
    std::filesystem::remove(game.at(".harvox-dir000"));
    game.mkdir(".harvox-dir000");
    std::filesystem::remove(game.at(".harvox-sym000"));
    std::filesystem::create_symlink(".harvox-a1b2c3", game.at(".harvox-sym000"));
    for (const char *look : {"--status", "--dry-run"}) {
        RUN_PROGRAM({.args = {"--game", game.path, look, "--install", "TONEA"}});
        for (const row &k : rows) EXPECT_TRUE(game.exists(k.name)) << look << ": " << k.name;
    }
    runresult r = RUN_PROGRAM({.args = {"--game", game.path, "--install", "TONEA"}});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const row &k : rows) EXPECT_EQ(game.exists(k.name), !k.cleared) << k.name;
}

} // namespace
