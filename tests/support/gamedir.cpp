/*
 * Builds a game directory whose file contents name their origin, so that reading a file back after
 * a run tells which driver or music set was copied there. The fill and the EXPECT checks share the
 * name tables below, so a change to a table changes both sides. A test can also take a directory
 * as a map of names to contents, apply a printed plan to it, and compare the result with the
 * directory a real run left.
 */
#include "tests/support/gamedir.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/support/runprog.h"

const char *const GAME_DRIVERS[7] = {"BEEPER", "CARDA", "CARDB", "FMCARD",
                                     "TONEA",  "TONEB", "TONEC"};
const char *const GAME_SETS[3] = {"MT32", "SCC1", "HARV"};
const gamechoice GAME_CHOICES[7] = {
    {"TONEA", "TONEA", false, "MT32"},   {"TONEB", "TONEB", false, "SCC1"},
    {"TONEC", "TONEC", false, "SCC1"},   {"CARDA", "CARDA", true, "HARV"},
    {"CARDB", "CARDB", true, "HARV"},    {"BEEPER", nullptr, false, "HARV"},
    {"FMCARD", "FMCARD", false, "HARV"},
};

namespace {

const char *const PARTS[] = {"ZTA-", "ZT1-", "ZT2-"};
const char *const MUSIC[] = {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"};

} // namespace

void LINK_PROGRAM(const tempdir &dir) {
    std::filesystem::create_symlink(REACHABLE(HARVOX_EXE), dir.at("harvox-setup"));
}

void GAME_MUSIC(const tempdir &dir) {
    for (const char *set : GAME_SETS)
        for (const char *part : PARTS)
            dir.write(part + std::string(set) + ".XMI", part + std::string(set));
}

void GAME_FILL(const tempdir &dir, bool titleon) {
    for (const char *d : GAME_DRIVERS) {
        dir.write(std::string(d) + ".ADD", std::string(d) + " driver\r\n");
        dir.write(std::string(d) + ".ADV", d);
    }
    GAME_MUSIC(dir);
    // These old contents match no driver or set, so a file that an installation failed to replace
    // fails the checks.
    for (const char *m : MUSIC) dir.write(m, "old music");
    dir.write("HARVOX.ADV", "old driver");
    dir.write("HARVOX.XMI", "old driver music");
    dir.write(titleon ? "ZTTITLE.SND" : "ZTTITLE.HLD", "sound");
}

std::string TITLE_SOUND_OFF(const std::string &state) {
    std::string off = state;
    // The trailing space ends the name in the listing; only the 11 characters before it are
    // replaced. A state without that name comes back unchanged.
    size_t at = off.find("ZTTITLE.SND ");
    if (at != std::string::npos) off.replace(at, 11, "ZTTITLE.HLD");
    return off;
}

void EXPECT_TITLE_SOUND(const tempdir &dir, bool on, const std::string &what) {
    EXPECT_EQ(dir.read(on ? "ZTTITLE.SND" : "ZTTITLE.HLD"), "sound") << what;
    EXPECT_FALSE(dir.exists(on ? "ZTTITLE.HLD" : "ZTTITLE.SND")) << what;
}

void EXPECT_MUSIC_SET(const tempdir &dir, const std::string &set, const std::string &what) {
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(dir.read(MUSIC[i]), PARTS[i] + set) << what << " " << MUSIC[i];
}

void EXPECT_INSTALLED(const tempdir &dir, const char *active, bool titleon, const std::string &set,
                      const std::string &what) {
    // A null `active` demands that no HARVOX.ADV is left, not that it goes unchecked.
    if (active)
        EXPECT_EQ(dir.read("HARVOX.ADV"), active) << what;
    else
        EXPECT_FALSE(dir.exists("HARVOX.ADV")) << what;
    EXPECT_FALSE(dir.exists("HARVOX.XMI")) << what;
    EXPECT_TITLE_SOUND(dir, titleon, what);
    EXPECT_MUSIC_SET(dir, set, what);
}

gamefiles GAME_FILES(const tempdir &dir) {
    gamefiles files;
    for (const auto &e : std::filesystem::directory_iterator(dir.path)) {
        std::string name = e.path().filename().string();
        // Asked first because is_regular_file follows links, and a linked file would pass for a
        // copy of its target.
        if (e.is_symlink())
            files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else
            files[name] = e.is_regular_file() ? dir.read(name) : "(no file)";
    }
    return files;
}

// Steps work on the outcome of the earlier ones, so their order counts. With TONEA.ADV present,
// "replace", "harvox.adv", "tonea.adv", parted by tabs, gives HARVOX.ADV the content "TONEA" and
// keeps the source.
gamefiles PLAN_APPLIED(gamefiles files, const std::string &plan) {
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string act, name, other;
        std::getline(fields, act, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, other, '\t');
        // DOS takes a name in any case; the game's are in upper case.
        for (std::string *word : {&name, &other})
            for (char &c : *word) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (act == "delete" && files.erase(name) == 1) continue;
        if (act == "replace" && files.count(other) == 1) {
            files[name] = files[other];
            continue;
        }
        // A rename onto an existing name is not applied.
        if (act == "rename" && files.count(name) == 1 && files.count(other) == 0) {
            files[other] = files[name];
            files.erase(name);
            continue;
        }
        if (act == "keep" && files.count(name) == 1 && other.empty()) continue;
        // A step that could not be applied leaves an entry no game directory has, so the
        // comparison fails and shows the line.
        files["(plan) " + line] = "no such step here";
    }
    return files;
}

bool USER_XATTRS() {
    tempdir probe;
    probe.write("probe", "");
    return setxattr(probe.at("probe").c_str(), "user.DOSATTRIB", "0", 1, 0) == 0;
}

std::string DRY_THEN_INSTALL_MOUNTED(const tempdir &dir, const std::string &mounts,
                                     const std::string &entry, const tempdir &logs) {
    if (geteuid() != 0) return "mounting needs root";
    // The logs directory arrives as $1, and each exit status goes to a file there because the
    // script's own status would not tell the two runs apart. A failed mount ends the script before
    // either run. `entry` is pasted in unquoted, so it must be a plain shell word.
    std::string script = "{ " + mounts +
                         "; } || exit; "
                         "./harvox-setup --dry-run --install " +
                         entry +
                         " >\"$1/dry\" 2>\"$1/dryerr\"; echo $? >\"$1/drystatus\"; "
                         "./harvox-setup --install " +
                         entry + " >/dev/null 2>\"$1/err\"; echo $? >\"$1/status\"";
    runresult r = RUN_PROGRAM(
        {.exe = "unshare", .cwd = dir.path, .args = {"-m", "sh", "-c", script, "sh", logs.path}});
    return NO_MOUNT_RUN(r);
}
