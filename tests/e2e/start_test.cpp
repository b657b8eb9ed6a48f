// The real program, started as a user starts it, with keys on standard input.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

const char *const NONE_FOUND = "No music drivers found.\n";
const char *const NOT_SELECTED = "No driver selected.\n";

// A game directory holding a copy of the program and, when asked, one driver.
struct game {
    tempdir dir;
    explicit game(bool withdriver) {
        std::filesystem::copy_file(HARVOX_EXE, dir.at("harvox-setup"));
        if (withdriver) {
            dir.write("TONEA.ADD", "Tone module A\r\n");
            dir.write("TONEA.ADV", "driver");
        }
    }
};

// The line that says where the program looked for drivers.
std::string SEARCHED(const std::string &dir) {
    return "harvox-setup: no driver descriptors (*.ADD) in " +
           std::filesystem::canonical(dir).string() + ", the directory the program lies in";
}

TEST(Start, ReportsNoDriversInAnEmptyDirectory) {
    game g(false);
    runresult r = RUN_PROGRAM({.exe = "./harvox-setup", .cwd = g.dir.path});
    EXPECT_EQ(r.out, NONE_FOUND);
    EXPECT_EQ(r.err, SEARCHED(g.dir.path) + "\n");
    EXPECT_EQ(r.status, 2);
}

// Installed on PATH and run by its bare name in a game: it says how to run it on the game, and
// how to link it there; each command it shows works as it stands, also for a directory name
// with a blank and a quote. Where a file of its name lies in the game already, it links nothing
// over it.
TEST(Start, RunFromPathInAGameItShowsHowToRunItThere) {
    game bin(false);
    tempdir parent;
    parent.mkdir("the player's game");
    std::string gamedir = parent.at("the player's game");
    parent.write("the player's game/TONEA.ADD", "Tone module A\r\n");
    auto run = [&] {
        return RUN_PROGRAM(
            {.exe = "harvox-setup", .cwd = gamedir, .env = {"PATH=/nonexistent:" + bin.dir.path}});
    };
    auto shell = [&](const std::string &command) {
        return RUN_PROGRAM({.exe = "/bin/sh", .cwd = parent.path, .args = {"-c", command}});
    };
    runresult r = run();
    EXPECT_EQ(r.out, NONE_FOUND);
    EXPECT_EQ(r.status, 2);
    std::string hint = SEARCHED(bin.dir.path) + "; the current directory holds some: run ";
    ASSERT_TRUE(r.err.starts_with(hint)) << r.err;
    const std::string link = ", or link the program into it and run the link: ";
    size_t at = r.err.find(link);
    ASSERT_NE(at, std::string::npos) << r.err;
    runresult bygame = shell(r.err.substr(hint.size(), at - hint.size()));
    EXPECT_EQ(bygame.out, NOT_SELECTED) << r.err << bygame.err;
    std::string command = r.err.substr(at + link.size());
    ASSERT_TRUE(command.ends_with("\n")) << r.err;
    command.pop_back();
    runresult linked = shell(command);
    EXPECT_EQ(linked.out, NOT_SELECTED) << command << "\n" << linked.err;
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(gamedir + "/harvox-setup"));

    // The link now lies there, or one that leads nowhere: it is not to be made again, nor
    // anything put over it.
    for (bool dangling : {false, true}) {
        if (dangling) {
            std::filesystem::remove(gamedir + "/harvox-setup");
            std::filesystem::create_symlink("/nonexistent", gamedir + "/harvox-setup");
        }
        r = run();
        EXPECT_EQ(r.err.find("ln -s"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with(" is there already: run it if it is this program)\n")) << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(gamedir + "/harvox-setup"));
    }

    // A descriptor in lower case is one too, as DOS lists it.
    std::filesystem::remove(gamedir + "/harvox-setup");
    std::filesystem::rename(gamedir + "/TONEA.ADD", gamedir + "/tonea.add");
    r = run();
    EXPECT_TRUE(r.err.starts_with(hint)) << r.err;
    EXPECT_NE(r.err.find(link), std::string::npos) << r.err;
}

TEST(Start, ActsOnItsOwnDirectoryWhenStartedByPathFromElsewhere) {
    game withdriver(true), without(false);
    tempdir elsewhere;
    elsewhere.write("OTHER.ADD", "not this one\r\n");
    // The program's directory decides, not the current one.
    runresult r = RUN_PROGRAM({.exe = withdriver.dir.at("harvox-setup"), .cwd = without.dir.path});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.status, 1);
    r = RUN_PROGRAM({.exe = without.dir.at("harvox-setup"), .cwd = elsewhere.path});
    EXPECT_EQ(r.out, NONE_FOUND);
    EXPECT_TRUE(r.err.starts_with(SEARCHED(without.dir.path) + "; the current directory holds"))
        << r.err;
    EXPECT_EQ(r.status, 2);
}

TEST(Start, ALinkInTheGameDirectoryCountsAsTheProgramBeingThere) {
    game empty(false);
    tempdir gamedir;
    gamedir.write("TONEA.ADD", "Tone module A\r\n");
    std::filesystem::create_symlink(empty.dir.at("harvox-setup"), gamedir.at("setup"));
    tempdir elsewhere;
    runresult r = RUN_PROGRAM({.exe = gamedir.at("setup"), .cwd = elsewhere.path});
    EXPECT_EQ(r.out, NOT_SELECTED);
    r = RUN_PROGRAM({.exe = "./setup", .cwd = gamedir.path});
    EXPECT_EQ(r.out, NOT_SELECTED);
}

TEST(Start, FoundThroughPathAsAShellFindsIt) {
    game g(true);
    tempdir elsewhere;
    runresult r = RUN_PROGRAM(
        {.exe = "harvox-setup", .cwd = elsewhere.path, .env = {"PATH=/nonexistent:" + g.dir.path}});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.status, 1);
}

TEST(Start, ANameThatNamesNoFileFallsBackToTheExecutable) {
    game g(true);
    tempdir elsewhere;
    runresult r = RUN_PROGRAM(
        {.exe = g.dir.at("harvox-setup"), .argv0 = "no-such-program", .cwd = elsewhere.path});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.status, 1);
}

// Started by a bare name, as a launcher's exec gives it, the program is the file it runs from:
// another program of its name earlier in PATH is not it, and without one in PATH its own
// directory counts; a link to it placed in a game counts as the program being there.
TEST(Start, ABareNameIsTheFileItRunsFromNotAnotherOfItsName) {
    game g(true);
    tempdir decoy, linked, elsewhere;
    decoy.write("harvox-setup", "#!/bin/sh\n");
    std::filesystem::permissions(decoy.at("harvox-setup"), std::filesystem::perms::owner_all);
    decoy.write("DECOY.ADD", "Decoy\r\n");
    decoy.write("DECOY.ADV", "decoy");
    std::filesystem::create_symlink(g.dir.at("harvox-setup"), linked.at("harvox-setup"));
    linked.write("CARDA.ADD", "Card A\r\n");
    linked.write("CARDA.ADV", "card");
    struct row {
        const char *what;
        std::string path, list;
    } rows[] = {
        {"a decoy first in PATH", decoy.path + ":" + g.dir.path, "1\tTONEA.ADV\tTone module A\n"},
        {"only a decoy in PATH", decoy.path, "1\tTONEA.ADV\tTone module A\n"},
        {"a link in a game, after a decoy", decoy.path + ":" + linked.path,
         "1\tCARDA.ADV\tCard A\n"},
    };
    for (const row &k : rows) {
        runresult r = RUN_PROGRAM({.exe = g.dir.at("harvox-setup"),
                                   .argv0 = "harvox-setup",
                                   .cwd = elsewhere.path,
                                   .args = {"--list"},
                                   .env = {"PATH=" + k.path}});
        EXPECT_EQ(r.out, k.list) << k.what << ": " << r.err;
        EXPECT_EQ(r.status, 0) << k.what;
    }
}

TEST(Start, ArgumentsChangeNothing) {
    game g(false);
    runresult r = RUN_PROGRAM(
        {.exe = "./harvox-setup", .cwd = g.dir.path, .args = {"/S", "-x", "C:\\", "--", "--help"}});
    EXPECT_EQ(r.out, NONE_FOUND);
    EXPECT_EQ(r.status, 2);
}

// Where neither its name nor the kernel tells where the program lies (no /proc), it says so in
// its own name, and how to name the game instead.
TEST(Start, WhereNothingTellsWhereItLiesItSaysSo) {
    game g(true);
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime in the program needs the /proc this hides";
#endif
    auto hidden = [&](const std::vector<std::string> &args) {
        std::string script = "mount -t tmpfs tmpfs /proc && PATH=/nonexistent exec -a "
                             "no-such-program \"$0\" \"$@\"";
        std::vector<std::string> all = {"-m", "bash", "-c", script, g.dir.at("harvox-setup")};
        all.insert(all.end(), args.begin(), args.end());
        return RUN_PROGRAM({.exe = "unshare", .args = all});
    };
    if (std::string why = NO_MOUNT_NAMESPACE("mount -t tmpfs tmpfs /proc"); !why.empty())
        GTEST_SKIP() << why;
    runresult r = hidden({});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "harvox-setup: cannot find the directory the program lies in: neither the "
                     "name it was started as (no-such-program) nor /proc/self/exe leads to it; "
                     "--game DIR names the game's directory\n");
    EXPECT_EQ(hidden({"--game", g.dir.path}).out, NOT_SELECTED)
        << "--game names the game all the same";
}

TEST(Start, AHugeHostEnvironmentDoesNotHideTheProgramsDirectory) {
    game g(true), empty(false);
    std::string colours(6000, 'x');
    runresult r = RUN_PROGRAM(
        {.exe = g.dir.at("harvox-setup"), .cwd = empty.dir.path, .env = {"LS_COLORS=" + colours}});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.status, 1);
}

TEST(Start, RunsFromADeepDirectoryAndOneDosCannotName) {
    game g(true);
    // Directories below the game that DOS cannot name leave the program on a drive of its own.
    std::string deep = "a/" + std::string(70, 'b') + "/with space/Ünïcode";
    g.dir.mkdir(deep);
    runresult r = RUN_PROGRAM({.exe = g.dir.at("harvox-setup"), .cwd = g.dir.at(deep)});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.status, 1);
}

TEST(Start, StartedInADirectoryThatNoLongerExists) {
    game g(true);
    tempdir parent;
    parent.mkdir("gone");
    std::string script = "cd gone && rmdir ../gone && exec " + g.dir.at("harvox-setup");
    runresult r = RUN_PROGRAM({.exe = "/bin/sh", .cwd = parent.path, .args = {"-c", script}});
    EXPECT_EQ(r.out, NOT_SELECTED);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// The link it suggests is named after the executable itself when its own name names no file.
TEST(Start, ANameThatNamesNoFileSuggestsALinkUnderTheExecutablesName) {
    game bin(false);
    tempdir elsewhere;
    elsewhere.write("TONEA.ADD", "Tone module A\r\n");
    runresult r = RUN_PROGRAM(
        {.exe = bin.dir.at("harvox-setup"), .argv0 = "no-such-program", .cwd = elsewhere.path});
    EXPECT_EQ(r.status, 2);
    std::string link = std::filesystem::canonical(elsewhere.path).string() + "/harvox-setup";
    size_t last = r.err.rfind(" && ");
    ASSERT_NE(last, std::string::npos) << r.err;
    std::string tail = r.err.substr(last + 4);
    EXPECT_TRUE(tail == link + "\n" || tail == "'" + link + "'\n") << r.err;
}

// Neither its name nor the executable, deleted once it was started, says where it lies: as
// where /proc is hidden, with no need of root, also under the sanitizers.
TEST(Start, WithoutAnyTraceOfItsDirectoryItSaysSoAndEndsWithStatus4) {
    game g(true);
    std::string script =
        "exec 3<\"$1\" && rm \"$1\" && PATH=/nonexistent exec -a no-such-program /proc/self/fd/3";
    runresult r = RUN_PROGRAM({.exe = "bash",
                               .cwd = g.dir.path,
                               .args = {"-c", script, "bash", g.dir.at("harvox-setup")}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "harvox-setup: cannot find the directory the program lies in: neither the "
                     "name it was started as (no-such-program) nor /proc/self/exe leads to it; "
                     "--game DIR names the game's directory\n");
    EXPECT_EQ(r.status, 4);
}

// Files beside descriptors, or named almost as one, are none: no link is suggested.
TEST(Start, StartedWhereNoDescriptorLiesItSaysOnlyWhereItLooked) {
    game bin(false);
    tempdir elsewhere;
    for (const char *name : {"TONEA.ADV", "NOTE.AD", "LONG.ADDX", "ADD"}) elsewhere.write(name, "");
    runresult r = RUN_PROGRAM({.exe = bin.dir.at("harvox-setup"), .cwd = elsewhere.path});
    EXPECT_EQ(r.out, NONE_FOUND);
    EXPECT_EQ(r.err, SEARCHED(bin.dir.path) + "\n");
    EXPECT_EQ(r.status, 2);
}

} // namespace
