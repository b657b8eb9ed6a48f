// What an installation puts on the disk before it says it is done, watched and failed from
// outside the program with strace: each file written is synced before its close and the game
// directory before the end, and a sync or close that fails is a file not installed whole.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

// TONEA, the fifth entry: it installs the driver and the three music files.
const std::string CHOOSE = std::string("\0P\0P\0P\0P\r", 9);
const char *const WRITTEN[] = {"HARVOX.ADV", "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"};

struct Synced : testing::Test {
    tempdir dir;
    std::string real; // the game directory as the kernel names it
    void SetUp() override {
        if (std::string why = NO_STRACE(); !why.empty()) GTEST_SKIP() << why;
        real = std::filesystem::canonical(dir.path);
    }
    // The program run under strace with `options` in a game as an installation finds it.
    runresult TRACED(const std::vector<std::string> &options, const std::string &keys) {
        for (const auto &e : std::filesystem::directory_iterator(dir.path))
            std::filesystem::remove_all(e.path());
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        std::vector<std::string> args = options;
        args.push_back("./harvox-setup");
        // The leak checker stops the program's threads by tracing them, which a traced program
        // cannot.
        return RUN_PROGRAM({.exe = "strace",
                            .cwd = dir.path,
                            .args = args,
                            .input = keys,
                            .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    }
};

TEST_F(Synced, EachWrittenFileBeforeItsCloseAndTheDirectoryBeforeTheEnd) {
    tempdir logs;
    runresult out = TRACED({"-f", "-y", "-o", logs.at("log"), "-e",
                            "trace=fsync,fdatasync,close,exit_group,openat,openat2"},
                           CHOOSE);
    ASSERT_EQ(out.status, 0) << out.err;
    // Every sync, the closes of the files written, and the end, in their order. A descriptor
    // opened O_PATH only looks at a file, one opened to read it (to compare it) only reads it:
    // its close is none of the written file's.
    std::vector<std::string> seen;
    std::ifstream log(logs.at("log"));
    std::regex call(R"((fsync|fdatasync|close)\((\d+)<([^>]*)>\)|exit_group)");
    std::regex looking(R"(openat2?\(.*(O_PATH|O_RDONLY).*\) = (\d+)<)");
    std::set<std::string> written, looked;
    for (const char *name : WRITTEN) written.insert(real + "/" + name);
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (std::regex_search(line, m, looking)) looked.insert(m[2]);
        if (!std::regex_search(line, m, call)) continue;
        if (m[1] == "close" && looked.erase(m[2]) > 0) continue;
        if (m[1] == "close" && !written.contains(m[3])) continue;
        seen.push_back(m[1].matched ? m[1].str() + " " + m[3].str() : "exit");
    }
    std::vector<std::string> want;
    for (const char *name : WRITTEN) {
        want.push_back("fsync " + real + "/" + name);
        want.push_back("close " + real + "/" + name);
    }
    want.push_back("fsync " + real);
    want.push_back("exit");
    EXPECT_EQ(seen, want);
}

TEST_F(Synced, AFailedSyncOrCloseIsAFileNotInstalledWhole) {
    const std::string incomplete = "Installation incomplete!\n";
    struct row {
        const char *what;
        std::vector<std::string> options;
        std::string keys, out, err;
        int status;
    } rows[] = {
        {"EIO at the first sync, retried",
         {"-e", "inject=fsync:error=EIO:when=1"},
         CHOOSE + "r",
         incomplete,
         "harvox-setup: HARVOX.ADV: not installed whole: the disk failed to write it\n",
         6},
        {"EIO at every sync of the driver, retried twice, then Esc",
         {"-P", real + "/HARVOX.ADV", "-e", "inject=fsync:error=EIO"},
         CHOOSE + "rr",
         "Installation terminated!\n",
         "harvox-setup: " + real + "/HARVOX.ADV: input/output error\n",
         3},
        {"ENOSPC at the second sync",
         {"-e", "inject=fsync:error=ENOSPC:when=2"},
         CHOOSE,
         incomplete,
         "harvox-setup: TITLE.XMI: not installed whole: the disk is full\n",
         6},
        {"EIO at the close of the game music, retried",
         // The plan's read of it meets the fault first, at the close of what it only read.
         {"-P", real + "/ZT.XMI", "-e", "inject=close:error=EIO"},
         CHOOSE + "rr",
         incomplete,
         "harvox-setup: ZT.XMI: not installed whole: the disk failed to write it\n",
         6},
        {"EDQUOT at the close of the launch music",
         {"-P", real + "/LAUNCH.XMI", "-e", "inject=close:error=EDQUOT"},
         CHOOSE,
         incomplete,
         "harvox-setup: LAUNCH.XMI: not installed whole: the disk is full\n",
         6},
        {"EIO at the directory's sync",
         {"-P", real, "-e", "inject=fsync:error=EIO"},
         CHOOSE,
         "",
         "harvox-setup: " + real +
             ": the changes to the directory may not be on the disk: input/output error\n",
         6},
    };
    for (const row &r : rows) {
        std::vector<std::string> options = {"-o", "/dev/null"};
        options.insert(options.end(), r.options.begin(), r.options.end());
        runresult out = TRACED(options, r.keys);
        EXPECT_EQ(out.status, r.status) << r.what;
        EXPECT_EQ(out.out, r.out) << r.what;
        EXPECT_EQ(out.err, r.err) << r.what;
    }
}

} // namespace
