// The emulator launcher of examples/play: the setup first when asked, with the keys of the
// player, then the emulator with its arguments; never the emulator after a setup that failed.
#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

TEST(Play, SetsUpWhenAskedThenStartsTheEmulator) {
    const char *usage = "usage: EMULATOR=COMMAND examples/play [--setup] GAME-DIR [ARGUMENT...]\n";
    struct row {
        const char *what;
        std::vector<std::string> args; // after the script's name; GAME stands for the game
        std::string keys;
        const char *active; // what HARVOX.ADV then holds
        const char *err;    // nullptr: the setup's own lines
        int status;         // the emulator's 0, or the script's own
        bool emulator;      // an emulator command is given
        bool started;
    } rows[] = {
        {"no setup asked", {"GAME", "-conf", "my game.conf"}, "", "old driver", "", 0, true, true},
        {"the setup, the second entry",
         {"--setup", "GAME", "-c", "x"},
         std::string("\0P\r", 3),
         "CARDA",
         "",
         0,
         true,
         true},
        {"the setup left with Esc", {"--setup", "GAME"}, "\x1B", "old driver", "", 0, true, true},
        {"a setup that cannot install",
         {"--setup", "GAME"},
         "\r",
         "old driver",
         nullptr,
         6,
         true,
         false},
        {"no emulator named", {"GAME"}, "", "old driver", usage, 2, false, false},
        {"no game named", {"--setup"}, "", "old driver", usage, 2, true, false},
    };
    for (const row &r : rows) {
        tempdir game, bin;
        GAME_FILL(game);
        if (r.status == 6) chmod(game.at("HARVOX.ADV").c_str(), 0444);
        // The emulator says where it was started and with what.
        bin.write("emulator",
                  "#!/bin/sh\npwd >\"$0.log\"\nfor a; do echo \"$a\"; done >>\"$0.log\"\n");
        chmod(bin.at("emulator").c_str(), 0755);
        std::vector<std::string> args;
        for (const std::string &a : r.args) args.push_back(a == "GAME" ? game.path : a);
        runresult run =
            RUN_PROGRAM({.exe = std::string(HARVOX_SOURCE_DIR) + "/examples/play",
                         .cwd = bin.path,
                         .args = args,
                         .input = r.keys,
                         .env = {"HARVOX_SETUP=" + std::string(HARVOX_EXE),
                                 r.emulator ? "EMULATOR=" + bin.at("emulator") : "EMULATOR="}});
        EXPECT_EQ(run.status, r.status) << r.what << "\n" << run.err;
        if (r.err) {
            EXPECT_EQ(run.err, r.err) << r.what;
        }
        EXPECT_EQ(game.read("HARVOX.ADV"), r.active) << r.what;
        ASSERT_EQ(bin.exists("emulator.log"), r.started) << r.what;
        if (r.started) {
            std::string want = std::filesystem::canonical(bin.path).string() + "\n";
            for (size_t i = 1 + (r.args[0] == "--setup"); i < r.args.size(); i++)
                want += r.args[i] + "\n";
            EXPECT_EQ(bin.read("emulator.log"), want) << r.what;
        }
    }
}

} // namespace
