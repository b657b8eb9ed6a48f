// The install script the two commands and CI share, run against stand-ins for dpkg-query, id,
// apt-get and sudo that note what they were asked to do.
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

const std::string SCRIPT = std::string(HARVOX_SOURCE_DIR) + "/tests/deps.sh";

// A machine of stand-ins: `installed` names the packages present, one a line.
struct machine {
    tempdir dir;
    explicit machine(const std::string &installed) {
        dir.write("installed", installed);
        // The loop over the arguments leaves the last one, the package asked for, in $last. Whole
        // lines are compared, so "make" does not match "cmake". Each name in `installed` must end
        // in a newline: read fails on an unfinished last line and the loop would skip it.
        TOOL("dpkg-query", "for last; do :; done\n"
                           "while read -r p; do\n"
                           "  [ \"$p\" = \"$last\" ] && printf 'install ok installed' && exit 0\n"
                           "done < \"$STUBS/installed\"\n"
                           "exit 1\n");
        // Prints the uid given to RUN whatever its arguments, so one machine can be run as root
        // and as a user.
        TOOL("id", "echo \"$STUB_UID\"\n");
        // Notes its arguments and succeeds, but leaves `installed` as it is: a second run would
        // find the same packages missing.
        TOOL("apt-get", "echo \"apt-get $*\" >> \"$STUBS/log\"\n");
    }
    // The bodies may use only what sh has built in, since PATH holds no other tools. Without the
    // execute bits the script could not run them.
    void TOOL(const std::string &name, const std::string &body) const {
        dir.write(name, "#!/bin/sh\n" + body);
        chmod(dir.at(name).c_str(), 0755);
    }
    // sudo that lets the user in without a password, or asks for one (and there is no one to
    // type it).
    void SUDO(bool askspassword) const {
        // The -n probe exits before the log line, so it leaves no trace. A real call logs "sudo"
        // and then execs the command, whose own line follows it. Until SUDO is called, the machine
        // has no sudo at all.
        TOOL("sudo", "if [ \"$1\" = -n ]; then exit " + std::string(askspassword ? "1" : "0") +
                         "; fi\n"
                         "echo sudo >> \"$STUBS/log\"\n"
                         "exec \"$@\"\n");
    }
    runresult RUN(const std::vector<std::string> &args, int uid) const {
        std::vector<std::string> all = {SCRIPT};
        all.insert(all.end(), args.begin(), args.end());
        // bash goes by the path IN_PATH gives, as the child's own PATH does not hold it.
        return RUN_PROGRAM(
            {.exe = IN_PATH("bash"),
             .args = all,
             .env = {"PATH=" + dir.path, "STUBS=" + dir.path, "STUB_UID=" + std::to_string(uid)}});
    }
    std::string log() const { return dir.read("log"); }
};

// What the command "tests" needs, foot-terminfo aside.
const char *const ALL =
    "cmake\nmake\ng++\nlibncurses-dev\nlibgtest-dev\ntmux\nncurses-term\nbash-completion\nstrace\n";

TEST(Deps, NothingIsInstalledWhenAllIsPresent) {
    machine m(ALL);
    // A sudo that would work is there, so an empty log shows that the script chose not to use it.
    m.SUDO(false);
    for (int uid : {0, 1000}) {
        runresult r = m.RUN({"tests"}, uid);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "all present: cmake make g++ libncurses-dev libgtest-dev tmux ncurses-term "
                  "bash-completion strace\n");
    }
    EXPECT_EQ(m.log(), "");
}

TEST(Deps, AsRootTheMissingOnesComeThroughAptGetAfterAnUpdate) {
    machine m("cmake\nmake\ng++\n");
    runresult r = m.RUN({"demo", "extra-tool"}, 0);
    // Succeeds with no sudo on the machine: root calls apt-get directly. Packages named after the
    // command join its own at the end of the list.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "installing: libncurses-dev ncurses-term extra-tool\n");
    EXPECT_EQ(
        m.log(),
        "apt-get update\n"
        "apt-get install -y --no-install-recommends libncurses-dev ncurses-term extra-tool\n");
}

// Each command's packages, on a machine that has none of them.
TEST(Deps, EachCommandInstallsAllItNeeds) {
    struct row {
        const char *command, *packages;
    } rows[] = {
        {"demo", "cmake make g++ libncurses-dev ncurses-term"},
        {"tests", "cmake make g++ libncurses-dev libgtest-dev tmux ncurses-term bash-completion "
                  "strace"},
        {"fuzz", "cmake make clang libclang-rt-14-dev libncurses-dev"},
    };
    for (const row &r : rows) {
        // With nothing installed, the missing packages are the command's full list, in its order.
        machine m("");
        runresult run = m.RUN({r.command}, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string("installing: ") + r.packages + "\n");
        EXPECT_EQ(m.log(), std::string("apt-get update\n"
                                       "apt-get install -y --no-install-recommends ") +
                               r.packages + "\n");
    }
}

TEST(Deps, AUserIsToldWhichAndWhyThenSudoInstallsThem) {
    machine m("cmake\nmake\ng++\nlibncurses-dev\n");
    m.SUDO(false);
    runresult r = m.RUN({"tests"}, 1000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "installing the Debian packages needed to build and run the tests, with sudo: "
                     "libgtest-dev tmux ncurses-term bash-completion strace\n");
    // Each of the two apt-get calls goes through a sudo of its own.
    EXPECT_EQ(m.log(), "sudo\napt-get update\nsudo\n"
                       "apt-get install -y --no-install-recommends libgtest-dev tmux ncurses-term "
                       "bash-completion strace\n");
}

TEST(Deps, WhereNeitherCanInstallItPrintsTheLineToRunAndFails) {
    for (bool sudo : {false, true}) {
        SCOPED_TRACE(sudo ? "sudo that asks for a password, without a terminal" : "no sudo");
        machine m("cmake\nmake\ng++\n");
        if (sudo) m.SUDO(true);
        runresult r = m.RUN({"demo"}, 1000);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Missing Debian packages, needed to build and run harvox-setup: "
                         "libncurses-dev ncurses-term\n"
                         "Install them as root, then run this again:\n"
                         "  apt-get update && apt-get install --no-install-recommends "
                         "libncurses-dev ncurses-term\n");
        // Even the sudo that asks is only probed with -n; a call beyond that would have been
        // logged.
        EXPECT_EQ(m.log(), "");
    }
}

// foot's terminal description is a package of its own, where this system's lists have it.
TEST(Deps, FootsTerminalDescriptionComesWhereTheSystemHasIt) {
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        machine m("cmake\nmake\ng++\nlibncurses-dev\n");
        // Exits 0 only for "show foot-terminfo" on a system that lists it, and 100 otherwise. The
        // machines of the other tests have no apt-cache, so foot-terminfo is not expected there.
        m.TOOL("apt-cache", std::string("[ \"$1 $2\" = \"show foot-terminfo\" ] && exit ") +
                                (listed ? "0" : "100") + "\nexit 100\n");
        runresult r = m.RUN({"demo"}, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string want = listed ? "ncurses-term foot-terminfo" : "ncurses-term";
        EXPECT_EQ(r.out, "installing: " + want + "\n");
        EXPECT_EQ(m.log(),
                  "apt-get update\napt-get install -y --no-install-recommends " + want + "\n");
    }
    // Listed and already installed: it is named among those present and nothing is fetched.
    machine present(std::string(ALL) + "foot-terminfo\n");
    present.TOOL("apt-cache", "exit 0\n");
    runresult r = present.RUN({"tests"}, 0);
    EXPECT_EQ(r.out, "all present: cmake make g++ libncurses-dev libgtest-dev tmux ncurses-term "
                     "bash-completion strace foot-terminfo\n");
    EXPECT_EQ(present.log(), "");
}

TEST(Deps, AnUnknownCommandIsRefused) {
    machine m(ALL);
    runresult r = m.RUN({"nothing"}, 0);
    // Status 2 tells a wrong command from packages that could not be installed, which give 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: tests/deps.sh demo|tests|fuzz [PACKAGE...]\n");
    EXPECT_EQ(m.log(), "");
}

// On a fresh machine CI has git only once it installed it: before it lists the sources.
TEST(Deps, CIInstallsGitBeforeItNeedsIt) {
    std::ifstream ci(std::string(HARVOX_SOURCE_DIR) + "/.ci/run");
    std::string line, installs;
    bool installed = false;
    while (std::getline(ci, line)) {
        // A later install line replaces the result of an earlier one, so the last before the
        // sources are listed counts. The spaces around git keep longer names from matching, and
        // mean that another word must follow it on the line.
        if (line.find("tests/deps.sh\" tests ") != std::string::npos) {
            installed = line.find(" git ") != std::string::npos;
            installs = line;
        }
        // Stops here so that an install after this point does not count. If the file cannot be
        // read, the loop never runs and the test fails.
        if (line.find("git ls-files") != std::string::npos) break;
    }
    EXPECT_TRUE(installed) << "the packages CI installs first: " << installs;
}

} // namespace
