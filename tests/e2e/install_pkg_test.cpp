// The package as `cmake --install` lays it out under a prefix: the program, its manual page, its
// bash completion and its documents (the licence among them), nothing else, and each of them
// works from there; and the tests as a packager's build root runs them.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// Where the build installs it: bin/, or games/ for a distribution that keeps games apart.
const std::string PROGRAM = HARVOX_INSTALL_BINDIR "/harvox-setup";
const char *const MANPAGE = "share/man/man6/harvox-setup.6";
const char *const COMPLETION = "share/bash-completion/completions/harvox-setup";
const char *const DOCS[] = {"LICENSE", "NEWS", "README.md"}; // in share/doc/harvox-setup/

// The build tree installed under a prefix of its own.
struct package {
    // Must stay declared before `install`: members are initialised in the order of their
    // declaration, and the command that fills `install` already uses prefix.path.
    tempdir prefix;
    // The constructor keeps the result without judging it, so each test asserts status 0 before it
    // looks at any file.
    runresult install;
    // An outer DESTDIR would put the files elsewhere.
    package()
        : install(RUN_PROGRAM({.exe = "cmake",
                               .args = {"--install", HARVOX_BINARY_DIR, "--prefix", prefix.path},
                               .env = {"DESTDIR="}})) {}

    // Every file and link below the prefix, relative to it.
    std::set<std::string> files() const {
        std::set<std::string> found;
        // is_directory() follows links, so the is_symlink() test keeps a link to a directory from
        // being passed over as a directory.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(prefix.path))
            if (!entry.is_directory() || entry.is_symlink())
                found.insert(std::filesystem::relative(entry.path(), prefix.path).string());
        return found;
    }
};

// The path is taken from the root of the source tree. A file that cannot be opened gives an empty
// string here, not an error.
std::string SOURCE(const char *file) {
    std::ostringstream source;
    source << std::ifstream(std::string(HARVOX_SOURCE_DIR) + "/" + file).rdbuf();
    return source.str();
}

TEST(Package, InstallsTheProgramItsManualPageItsCompletionAndItsDocumentsOnly) {
    package p;
    ASSERT_EQ(p.install.status, 0) << p.install.out << p.install.err;
    std::set<std::string> want{PROGRAM, MANPAGE, COMPLETION};
    for (const char *doc : DOCS) want.insert(std::string("share/doc/harvox-setup/") + doc);
    EXPECT_EQ(p.files(), want);
    auto perms = std::filesystem::status(p.prefix.at(PROGRAM)).permissions();
    EXPECT_NE(perms & std::filesystem::perms::others_exec, std::filesystem::perms::none);
    // The page as written, its header naming the project's version.
    std::string page = p.prefix.read(MANPAGE), source = SOURCE("docs/harvox-setup.6");
    size_t header = page.find('\n');
    EXPECT_NE(page.substr(0, header).find(std::string("\"harvox-setup ") + HARVOX_VERSION + "\""),
              std::string::npos)
        << page.substr(0, header);
    EXPECT_EQ(page.substr(header), source.substr(source.find('\n')));
    EXPECT_EQ(p.prefix.read(COMPLETION), SOURCE("completion/harvox-setup.bash"));
    for (const char *doc : DOCS)
        EXPECT_EQ(p.prefix.read(std::string("share/doc/harvox-setup/") + doc), SOURCE(doc)) << doc;
}

// bash-completion finds the completion where it was installed, by the command's name, as it
// finds every other on demand.
TEST(Package, BashCompletionLoadsTheInstalledCompletion) {
    const char *loader = "/usr/share/bash-completion/bash_completion";
    if (!std::filesystem::exists(loader)) GTEST_SKIP() << "no bash-completion (its Debian package)";
    package p;
    ASSERT_EQ(p.install.status, 0) << p.install.out << p.install.err;
    std::string script = std::string("source ") + loader +
                         "\n"
                         "_completion_loader harvox-setup\n"
                         "COMP_WORDS=(harvox-setup --ver); COMP_CWORD=1\n"
                         "$(complete -p harvox-setup | sed 's/.*-F \\([^ ]*\\).*/\\1/')\n"
                         "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    runresult r = RUN_PROGRAM({.exe = "bash",
                               .args = {"--norc", "-c", script},
                               .env = {"XDG_DATA_DIRS=" + p.prefix.at("share")}});
    EXPECT_EQ(r.out, "--version\n") << r.err;
}

TEST(Package, TheInstalledProgramRunsLinkedIntoAGame) {
    package p;
    ASSERT_EQ(p.install.status, 0) << p.install.out << p.install.err;
    struct row {
        // A std::string, because the keys of the second row start with a NUL, at which a plain C
        // string would end; hence also the explicit length 3 for NUL, P and Enter.
        std::string keys;
        const char *out;
        int status;
        const char *active; // what HARVOX.ADV then holds
    } rows[] = {
        {"\x1B", "No driver selected.\n", 1, "old driver"},
        {std::string("\0P\r", 3), "", 0, "CARDA"}, // the second entry
    };
    for (const row &r : rows) {
        tempdir game;
        GAME_FILL(game);
        // The link has another name than the program and leads out of the game into the prefix;
        // HARVOX.ADV must change in the game all the same.
        std::filesystem::create_symlink(p.prefix.at(PROGRAM), game.at("setup"));
        runresult run = RUN_PROGRAM({.exe = "./setup", .cwd = game.path, .input = r.keys});
        EXPECT_EQ(run.status, r.status) << r.out << run.err;
        EXPECT_EQ(run.out, r.out);
        EXPECT_EQ(game.read("HARVOX.ADV"), r.active) << r.out;
    }
}

TEST(Package, TheInstalledManualPageRendersAndNamesTheProgram) {
    package p;
    ASSERT_EQ(p.install.status, 0) << p.install.out << p.install.err;
    std::string page = p.prefix.at(MANPAGE);
    runresult man = RUN_PROGRAM({.exe = "man",
                                 .args = {"--warnings", "-l", page},
                                 .env = {"MANWIDTH=80", "LANG=C", "LC_ALL=C"}});
    if (man.status == 127) GTEST_SKIP() << "man is not installed (Debian's man-db)";
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "") << "warnings while rendering";
    // Within a terminal's 80 columns, as the examples' lines are not filled.
    std::istringstream rendered(man.out);
    for (std::string line; std::getline(rendered, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MENU", "DISK ERRORS",
                                "KEYS ON STANDARD INPUT", "FILES", "ENVIRONMENT", "EXIT STATUS",
                                "BUGS", "EXAMPLES", "AUTHORS", "COPYRIGHT", "SEE ALSO"})
        EXPECT_NE(man.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    // Every line of the synopsis, as written, is a command line of the program.
    std::istringstream source(SOURCE("docs/harvox-setup.6"));
    int commands = 0;
    bool insynopsis = false, linestart = false;
    for (std::string line; std::getline(source, line);) {
        if (line.starts_with(".SH")) insynopsis = line == ".SH SYNOPSIS";
        if (insynopsis && linestart) {
            EXPECT_EQ(line, ".B harvox\\-setup");
            commands++;
        }
        linestart = line == ".SH SYNOPSIS" || line == ".br";
    }
    EXPECT_EQ(commands, 5);
    // The variables the program reads, each an entry's tag, alone or with others.
    size_t env = man.out.find("\nENVIRONMENT\n");
    std::string environment = man.out.substr(env, man.out.find("\nEXIT STATUS\n") - env);
    for (const char *var : {"TERM", "LANG", "LC_ALL", "NO_COLOR", "ESCDELAY", "LINES", "COLUMNS"})
        EXPECT_TRUE(std::regex_search(
            environment, std::regex(std::string("\n {7}([A-Z_]+, )*") + var + "(,| |\n)")))
            << var;
    // The whatis database is built from what lexgrog reads.
    runresult whatis = RUN_PROGRAM({.exe = "lexgrog", .args = {page}});
    EXPECT_EQ(whatis.status, 0);
    EXPECT_NE(whatis.out.find("\"harvox-setup - "), std::string::npos) << whatis.out;
}

TEST(Package, APackagersStagedStrippedInstallRuns) {
    tempdir stage;
    runresult install =
        RUN_PROGRAM({.exe = "cmake",
                     .args = {"--install", HARVOX_BINARY_DIR, "--prefix", "/usr", "--strip"},
                     .env = {"DESTDIR=" + stage.path}});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::string program = stage.at("usr/" + std::string(PROGRAM));
    EXPECT_TRUE(stage.exists("usr/" + std::string(MANPAGE)));
    runresult nm = RUN_PROGRAM({.exe = "nm", .args = {program}});
    EXPECT_NE(nm.err.find("no symbols"), std::string::npos) << nm.err;
    runresult version = RUN_PROGRAM({.exe = program, .args = {"--version"}});
    EXPECT_TRUE(version.out.starts_with(std::string("harvox-setup ") + HARVOX_VERSION + "\n"))
        << version.out;
    EXPECT_EQ(version.status, 0);
}

// The shared libraries a program needs, as its dynamic section names them.
std::string NEEDED(const std::string &program) {
    runresult r = RUN_PROGRAM({.exe = "readelf", .args = {"-d", program}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string needed;
    for (size_t at = r.out.find("(NEEDED)"); at != std::string::npos;
         at = r.out.find("(NEEDED)", at + 1))
        needed += r.out.substr(at, r.out.find('\n', at) - at) + "\n";
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << r.out;
    return needed;
}

// The packager's commands on a machine without GoogleTest: the tests are left out, not missed.
TEST(Package, APackagersBuildNeedsNoGoogleTest) {
    tempdir build, stage;
    runresult configure = RUN_PROGRAM({.exe = "cmake",
                                       .args = {"-S", HARVOX_SOURCE_DIR, "-B", build.path,
                                                "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"}});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    EXPECT_NE(build.read("CMakeCache.txt").find("HARVOX_TESTS:BOOL=OFF"), std::string::npos);
    EXPECT_FALSE(build.exists("tests"));
    // A whole build, on a machine that may be busy.
    runresult made =
        RUN_PROGRAM({.exe = "cmake", .args = {"--build", build.path, "-j2"}, .seconds = 240});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    runresult install =
        RUN_PROGRAM({.exe = "cmake",
                     .args = {"--install", build.path, "--prefix", "/usr", "--strip"},
                     .env = {"DESTDIR=" + stage.path}});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::string program = stage.at("usr/bin/harvox-setup");
    runresult version = RUN_PROGRAM({.exe = program, .args = {"--version"}});
    EXPECT_TRUE(version.out.starts_with(std::string("harvox-setup ") + HARVOX_VERSION + "\n"))
        << version.out;
    // The C++ runtime, and the terminal library where its archive is there, are linked in; asked
    // for, they are shared libraries again.
    bool archive =
        build.read("CMakeCache.txt").find("NCURSESW_ARCHIVE-NOTFOUND") == std::string::npos;
    std::string needed = NEEDED(program);
    EXPECT_EQ(needed.find("libstdc++"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libgcc_s"), std::string::npos) << needed;
    if (archive) {
        EXPECT_EQ(needed.find("libncursesw"), std::string::npos) << needed;
    }
    ASSERT_EQ(RUN_PROGRAM({.exe = "cmake",
                           .args = {"-S", HARVOX_SOURCE_DIR, "-B", build.path,
                                    "-DHARVOX_STATIC_RUNTIME=OFF"}})
                  .status,
              0);
    ASSERT_EQ(RUN_PROGRAM({.exe = "cmake",
                           .args = {"--build", build.path, "-j2", "--target", "harvox-setup"},
                           .seconds = 240})
                  .status,
              0);
    needed = NEEDED(build.at("harvox-setup"));
    EXPECT_NE(needed.find("libstdc++"), std::string::npos) << needed;
    EXPECT_NE(needed.find("libncursesw"), std::string::npos) << needed;
    // Asked for, the tests need it, and say so.
    runresult asked =
        RUN_PROGRAM({.exe = "cmake",
                     .args = {"-S", HARVOX_SOURCE_DIR, "-B", build.path,
                              "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DHARVOX_TESTS=ON"}});
    EXPECT_NE(asked.status, 0);
    EXPECT_NE(asked.err.find("GTest"), std::string::npos) << asked.err;
}

// A release's source archive, made from two clones of the commit at other times and under
// another umask: the same bytes, named after the version, one directory of that name that
// configures as the checkout does.
TEST(Package, TheSourceArchiveIsTheSameFromEveryCloneOfTheCommit) {
    runresult head =
        RUN_PROGRAM({.exe = "git", .args = {"-C", HARVOX_SOURCE_DIR, "rev-parse", "HEAD"}});
    if (head.status == 127 && head.err.empty()) GTEST_SKIP() << "git is not installed";
    if (head.status != 0)
        GTEST_SKIP() << "the sources are no git checkout of this user's (git: "
                     << head.err.substr(0, head.err.find('\n')) << ")";
    std::string name = std::string("harvox-setup-") + HARVOX_VERSION;
    tempdir work;
    std::string archives[2];
    for (int i = 0; i < 2; i++) {
        std::string clone = work.at("clone" + std::to_string(i)),
                    build = work.at("build" + std::to_string(i));
        std::string script = "umask " + std::string(i ? "077" : "022") +
                             " && git clone -q --no-hardlinks \"$0\" \"$1\" && touch -d @" +
                             std::to_string(1000000000 + i) + " \"$1/CMakeLists.txt\"";
        runresult cloned =
            RUN_PROGRAM({.exe = "/bin/sh", .args = {"-c", script, HARVOX_SOURCE_DIR, clone}});
        ASSERT_EQ(cloned.status, 0) << cloned.err;
        runresult configure =
            RUN_PROGRAM({.exe = "cmake", .args = {"-S", clone, "-B", build, "-DHARVOX_TESTS=OFF"}});
        ASSERT_EQ(configure.status, 0) << configure.err;
        runresult dist =
            RUN_PROGRAM({.exe = "cmake", .args = {"--build", build, "--target", "dist"}});
        ASSERT_EQ(dist.status, 0) << dist.out << dist.err;
        archives[i] = work.read("build" + std::to_string(i) + "/" + name + ".tar.gz");
    }
    EXPECT_FALSE(archives[0].empty());
    EXPECT_TRUE(archives[0] == archives[1]) << "the two clones' archives differ";
    runresult unpack = RUN_PROGRAM(
        {.exe = "tar", .cwd = work.path, .args = {"-xzf", "build0/" + name + ".tar.gz"}});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    std::set<std::string> top;
    for (const auto &e : std::filesystem::directory_iterator(work.path))
        top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"build0", "build1", "clone0", "clone1", name}));
    runresult configure = RUN_PROGRAM(
        {.exe = "cmake",
         .args = {"-S", work.at(name), "-B", work.at("unpacked"), "-DHARVOX_TESTS=OFF"}});
    EXPECT_EQ(configure.status, 0) << configure.err;
}

// The tests run by CTest from a directory of their own, so that its records are not the outer
// run's: `tests` picks them (ctest -R), `env` is theirs.
runresult CTEST(const tempdir &where, const std::string &tests,
                const std::vector<std::string> &env) {
    where.write("CTestTestfile.cmake",
                std::string("subdirs(\"") + HARVOX_BINARY_DIR + "/tests\")\n");
    return RUN_PROGRAM(
        {.exe = "ctest",
         .cwd = where.path,
         .args = {"-j2", "-R", tests, "-E", "Package\\.(APackager|ABuildRoot|TheTests)"},
         .env = env,
         .seconds = 280});
}

// What one test printed, from a CTest log, its skip marks defused: shown in a failure of this
// test, they would have CTest count the failure as a skip.
std::string OUTPUT_OF(const std::string &log, const std::string &test) {
    size_t at = log.find(" Test: " + test + "\n");
    if (at == std::string::npos) return "";
    std::string output = log.substr(at, log.find("<end of output>", at) - at);
    return std::regex_replace(output, std::regex("\\[  SKIPPED \\]"), "[ skipped ]");
}

// A packager's build root has GoogleTest but maybe none of the tools some tests use, no mount
// namespaces (root without the right to make them, or no root at all), and no merged /usr: a
// sample of the tests, of each kind, run with a PATH of only the tools it has, unshare and
// nsenter failing as there. What needs what is missing is skipped, saying why; the rest passes.
TEST(Package, ABuildRootSkipsWhatNeedsTheToolsAndNamespacesItLacks) {
    tempdir bin, run;
    const char *refused = "unshare failed: Operation not permitted";
    for (const char *tool : {"unshare", "nsenter"}) {
        bin.write(tool, std::string("#!/bin/sh\necho \"$0: ") + refused + "\" >&2\nexit 1\n");
        chmod(bin.at(tool).c_str(), 0755);
    }
    std::error_code ec;
    for (const std::string &dir : PATH_DIRS())
        for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
            std::string name = e.path().filename();
            if (name != "tmux" && name != "strace" && name != "man" && !bin.exists(name))
                std::filesystem::create_symlink(e.path(), bin.at(name));
        }
    std::string mounts = geteuid() == 0
                             ? std::string("(unshare -m: ") + bin.at("unshare") + ": " + refused
                             : "mounting needs root";
    struct row {
        const char *test, *skipped; // why, or nullptr where it runs and passes
    } rows[] = {
        {"Menu.EscLeavesEveryFileAsItWasAndSaysNoDriverWasSelected", "tmux is not installed"},
        {"Synced.EachWrittenFileBeforeItsCloseAndTheDirectoryBeforeTheEnd",
         "strace is not installed"},
        {"Package.TheInstalledManualPageRendersAndNamesTheProgram", "man is not installed"},
        {"DryRun.ASourceThatCannotBeReadIsForetold", mounts.c_str()},
        {"Incomplete.AFullDiskIsNamed", mounts.c_str()},
        {"ReadOnlyGame.RetryOnceTheDiskIsWritableCompletesTheInstallation", mounts.c_str()},
        {"Start.WithoutAnyTraceOfItsDirectoryItSaysSoAndEndsWithStatus4", nullptr},
        {"Completion.OffersTheOptions", nullptr},
        {"Deps.NothingIsInstalledWhenAllIsPresent", nullptr},
        {"Install.EachFormOfAnEntrysNameInstallsWhatTheMenuDoes", nullptr},
    };
    std::string pick;
    for (const row &r : rows) pick += std::string(pick.empty() ? "" : "|") + r.test;
    runresult ran = CTEST(run, "^e2e\\.(" + pick + ")$", {"PATH=" + bin.path});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::string log = run.read("Testing/Temporary/LastTest.log");
    for (const row &r : rows) {
        std::string name = std::string("e2e.") + r.test, output = OUTPUT_OF(log, name);
        ASSERT_NE(output, "") << name << " did not run\n" << ran.out;
        if (r.skipped) {
            EXPECT_NE(ran.out.find(name + " (Skipped)"), std::string::npos) << name;
            EXPECT_NE(output.find(r.skipped), std::string::npos) << r.skipped << "\n" << output;
        } else {
            EXPECT_TRUE(std::regex_search(ran.out, std::regex(name + " \\.* +Passed")))
                << name << "\n"
                << output;
        }
    }
}

// A socket's address holds 108 bytes: the tests that make one (tmux's among them) hold under a
// long TMPDIR, and leave nothing in it, the death tests' children included.
TEST(Package, TheTestsHoldInALongTemporaryDirectoryAndLeaveNothingThere) {
    if (std::string why = NO_TMUX(); !why.empty()) GTEST_SKIP() << why;
    tempdir parent, run;
    // A hundred characters, or more where the outer TMPDIR is long already.
    size_t pad = parent.path.size() < 99 ? 99 - parent.path.size() : 1;
    std::string tmp = parent.at(std::string(pad, 't'));
    std::filesystem::create_directory(tmp);
    ASSERT_GE(tmp.size(), 100u);
    runresult r = CTEST(run,
                        "platform\\.(DosSpecial|SignalsDeathTest)|e2e\\.(BadDescriptors|Menu\\.Esc|"
                        "TmuxPane|PaneWatch)",
                        {"TMPDIR=" + tmp});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::regex ran("e2e\\.Menu\\.EscLeavesEveryFileAsItWasAndSaysNoDriverWasSelected \\.* +Passed");
    EXPECT_TRUE(std::regex_search(r.out, ran)) << r.out;
    std::string left;
    for (const auto &e : std::filesystem::directory_iterator(tmp))
        left += e.path().filename().string() + "\n";
    EXPECT_EQ(left, "");
}

} // namespace
