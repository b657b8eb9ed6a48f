// The bash completion, sourced into a bash of its own and asked as bash asks it: the words of the
// line so far and the one under the cursor.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

const std::string SCRIPT = std::string(HARVOX_SOURCE_DIR) + "/completion/harvox-setup.bash";

// A word of bash, quoted.
std::string Q(const std::string &word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What the completion offers for `words`, the last one under the cursor, one a line.
std::string OFFERED(const std::vector<std::string> &words, const std::string &cwd = ".",
                    const std::string &home = "/nonexistent") {
    std::string line;
    for (const std::string &w : words) line += Q(w) + " ";
    std::string script = "source " + Q(SCRIPT) + " || exit 9\n" +
                         "[[ $(complete -p harvox-setup) == *_harvox_setup* ]] || exit 8\n" +
                         "COMP_WORDS=(" + line + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
                         "_harvox_setup\n"
                         "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    runresult r = RUN_PROGRAM(
        {.exe = "bash", .cwd = cwd, .args = {"--norc", "-c", script}, .env = {"HOME=" + home}});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out == "\n" ? "" : r.out;
}

TEST(Completion, OffersTheOptions) {
    struct row {
        std::vector<std::string> words;
        const char *offered;
    } rows[] = {
        {{"harvox-setup", "--"},
         "--game\n--no-mouse\n--list\n--install\n--dry-run\n--status\n--help\n--version\n"},
        {{"harvox-setup", "--st"}, "--status\n"},
        {{"harvox-setup", "--install", "TONEA", "--d"}, "--dry-run\n"},
        {{"harvox-setup", "--game", "/", "--i"}, "--install\n"},
        {{"harvox-setup", "--x"}, ""},
        {{"harvox-setup", "fo"}, ""}, // not an option: nothing to offer
        {{"harvox-setup", ""}, ""},
    };
    for (const row &r : rows) EXPECT_EQ(OFFERED(r.words), r.offered) << r.words.back();
}

TEST(Completion, OffersTheGamesEntriesAfterInstall) {
    tempdir parent;
    parent.mkdir("my game");
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string all = "BEEPER\nCARDA\nCARDB\nFMCARD\nTONEA\nTONEB\nTONEC\n";
    std::filesystem::create_symlink(dir.path, parent.at("game"));
    struct row {
        std::vector<std::string> words;
        std::string cwd, offered;
    } rows[] = {
        // The program as typed finds its own directory: a link in the game, run from anywhere.
        {{dir.at("harvox-setup"), "--install", ""}, parent.path, all},
        {{"./harvox-setup", "--install", "t"}, dir.path, "TONEA\nTONEB\nTONEC\n"},
        {{"./harvox-setup", "--install", "CARDA"}, dir.path, "CARDA\n"},
        {{"./harvox-setup", "--install", "tonea.a"}, dir.path, "TONEA\n"},
        {{"./harvox-setup", "--install", "X"}, dir.path, ""},
        // An installed copy, on the game --game names: quoted, or by ~/.
        {{HARVOX_EXE, "--game", dir.path, "--install", "CARD"}, parent.path, "CARDA\nCARDB\n"},
        {{HARVOX_EXE, "--game", Q(dir.path), "--install", "B"}, parent.path, "BEEPER\n"},
        {{HARVOX_EXE, "--install", ""}, parent.path, ""}, // the build holds no game
        {{"no-such-program", "--install", ""}, dir.path, ""},
        {{HARVOX_EXE, "--game", "~/game", "--install", "TONEC"}, parent.path, "TONEC\n"},
    };
    for (const row &r : rows)
        EXPECT_EQ(OFFERED(r.words, r.cwd, parent.path), r.offered)
            << r.words[0] << " " << r.words.back();
    // After --game, directories.
    EXPECT_EQ(OFFERED({"harvox-setup", "--game", "my"}, parent.path), "my game\n");
    EXPECT_EQ(OFFERED({"harvox-setup", "--game", "no"}, parent.path), "");
}

} // namespace
