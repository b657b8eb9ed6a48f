// The game directory held, not named, with the real program: root installs into a game that a
// user owns, while the user swaps the game directory for a link to another directory and back.
// Whenever the swap comes, the program works in the directory it started in; the other one is
// never touched.
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

constexpr uid_t NOBODY = 65534;

// A process of nobody's that makes a change with `change` over and over, `between` each time
// after it, until killed, once it has made it once; -1 when nobody cannot.
pid_t NOBODY_REPEATING(const std::function<bool()> &change, const std::function<void()> &between) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(1);
        for (bool told = false;;) {
            if (!change()) _exit(1);
            if (!told && write(ready[1], "s", 1) == 1) told = true;
            between();
        }
    }
    close(ready[1]);
    char c = 0;
    bool changing = pid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (pid > 0 && !changing) waitpid(pid, nullptr, 0);
    return changing ? pid : -1;
}

// A process of nobody's that swaps `name` for a link to `target` and back until killed, once it
// has swapped it once; -1 when nobody cannot.
pid_t SWAPPER(const std::string &name, const std::string &target) {
    std::string aside = name + ".aside";
    return NOBODY_REPEATING(
        [&] {
            return rename(name.c_str(), aside.c_str()) == 0 &&
                   symlink(target.c_str(), name.c_str()) == 0;
        },
        [&] {
            unlink(name.c_str());
            rename(aside.c_str(), name.c_str());
            // The game left in place a while, for a run to start there, now longer, now
            // shorter.
            struct stat st {};
            for (unsigned i = 0, n = unsigned(random() % 4000); i < n; i++)
                lstat(name.c_str(), &st);
        });
}

// Ends the swapper and puts the game directory back under its name.
void STOP(pid_t pid, const std::string &name) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::string aside = name + ".aside";
    if (std::filesystem::exists(std::filesystem::symlink_status(aside))) {
        unlink(name.c_str());
        rename(aside.c_str(), name.c_str());
    }
}

// The game and everything in it made nobody's, as a user's game is.
void GIVE_TO_NOBODY(const tempdir &game) {
    ASSERT_EQ(lchown(game.path.c_str(), NOBODY, NOBODY), 0);
    for (const auto &e : std::filesystem::directory_iterator(game.path))
        ASSERT_EQ(lchown(e.path().c_str(), NOBODY, NOBODY), 0) << e.path();
}

// Whether every entry of `dir`, and `dir` itself, is `uid`'s.
bool ALL_OWNED_BY(const tempdir &dir, uid_t uid) {
    struct stat st {};
    if (lstat(dir.path.c_str(), &st) != 0 || st.st_uid != uid) return false;
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        if (lstat(e.path().c_str(), &st) != 0 || st.st_uid != uid) return false;
    return true;
}

// A process of nobody's that points the link `name` now at `a`, now at `b`, each change one
// rename, until killed, once it has changed it once; -1 when nobody cannot.
pid_t RETARGETER(const std::string &name, const std::string &a, const std::string &b) {
    std::string fresh = name + ".new";
    bool toa = false;
    return NOBODY_REPEATING(
        [&] {
            toa = !toa;
            unlink(fresh.c_str());
            return symlink((toa ? a : b).c_str(), fresh.c_str()) == 0 &&
                   rename(fresh.c_str(), name.c_str()) == 0;
        },
        [] {});
}

// The contents of the file `name` in the directory held as `dir`; "" when there is none.
std::string READ_AT(int dir, const char *name) {
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    std::string data;
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) data.append(buf, size_t(n));
    if (fd >= 0) close(fd);
    return data;
}

TEST(HeldGame, RootInstallsInTheGameItStartedInWhileItsOwnerSwapsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to install into a game nobody owns";
    tempdir game, other;
    GAME_FILL(game);
    GIVE_TO_NOBODY(game);
    ASSERT_EQ(chmod(game.path.c_str(), 0755), 0);
    // What the installation would remove, rename or write over, were it to work there; no
    // driver, so that a run that starts there finds none and changes nothing.
    for (const char *name : {"HARVOX.ADV", "HARVOX.XMI", "ZTTITLE.SND", "TITLE.XMI", "LAUNCH.XMI",
                             "ZT.XMI", "ZTA-MT32.XMI"})
        other.write(name, "other's own");
    const std::string before = other.state();
    int held = open(game.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); // read while swapped
    ASSERT_GE(held, 0);
    pid_t swapper = SWAPPER(game.path, other.path);
    if (swapper < 0)
        GTEST_SKIP() << "nobody may not rename the test's directory in " << game.path
                     << "'s parent";
    int installed = 0;
    auto start = std::chrono::steady_clock::now();
    for (int run = 0;
         run < 30 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); run++) {
        runresult out =
            RUN_PROGRAM({.cwd = "/", .args = {"--game", game.path, "--install", "TONEA"}});
        installed += out.status == 0;

        EXPECT_EQ(out.err.find("other's own"), std::string::npos) << out.err;
        EXPECT_EQ(other.state(), before) << "run " << run << ": " << out.err;
        for (const char *name : {"HARVOX.ADV", "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"})
            EXPECT_EQ(READ_AT(held, name).find("other's own"), std::string::npos)
                << "run " << run << ": " << name;
    }
    STOP(swapper, game.path);
    close(held);
    EXPECT_EQ(other.state(), before);
    if (installed > 0) EXPECT_INSTALLED(game, "TONEA", false, "MT32", "after the swaps");
}

// --game names a link that nobody points now at nobody's game, now at root's, from before the
// program starts until after it has looked: whichever it finds at its first look is the one it
// works in, as the owner of that one, and the other is not touched: nobody's game never holds a
// file of root's, root's never one of nobody's, each installed whole.
TEST(HeldGame, AGameSwappedBeforeItsFirstLookIsWorkedOnAsItsOwnOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to install into a game nobody owns";
    tempdir top, nobodys, roots;
    for (const tempdir *d : {&top, &nobodys})
        if (std::string why = NOBODY_CANNOT_REACH(d->path); !why.empty()) GTEST_SKIP() << why;
    GAME_FILL(nobodys);
    GIVE_TO_NOBODY(nobodys);
    GAME_FILL(roots);
    ASSERT_EQ(chown(top.path.c_str(), NOBODY, NOBODY), 0);
    std::string link = top.at("game");
    pid_t retargeter = RETARGETER(link, nobodys.path, roots.path);
    if (retargeter < 0) GTEST_SKIP() << "nobody may not change the link in " << top.path;
    int installed[2] = {0, 0};
    auto start = std::chrono::steady_clock::now();
    for (int run = 0;
         run < 30 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); run++) {
        runresult out = RUN_PROGRAM({.cwd = "/", .args = {"--game", link, "--install", "TONEA"}});
        EXPECT_EQ(out.status, 0) << "run " << run << ": " << out.err;
        EXPECT_TRUE(ALL_OWNED_BY(nobodys, NOBODY)) << "run " << run;
        EXPECT_TRUE(ALL_OWNED_BY(roots, 0)) << "run " << run;
        installed[0] += nobodys.read("HARVOX.ADV") == "TONEA";
        installed[1] += roots.read("HARVOX.ADV") == "TONEA";
    }
    kill(retargeter, SIGKILL);
    waitpid(retargeter, nullptr, 0);
    if (installed[0] > 0) EXPECT_INSTALLED(nobodys, "TONEA", false, "MT32", "nobody's game");
    if (installed[1] > 0) EXPECT_INSTALLED(roots, "TONEA", false, "MT32", "root's game");
}

} // namespace
