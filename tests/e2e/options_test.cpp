// The host's options, answered before the program runs: --help, --version, and --list, whose
// entries are the menu's, in its order, each title as the menu shows it.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// Runs the setup program as a child process in throwaway directories and checks its exit status,
// its output and the files it leaves. LINK_PROGRAM has to come before a run, since RUN starts
// ./harvox-setup from the directory itself. For --list, LISTED splits the output into entries, and
// EXPECT_MENU_ORDER then runs the menu once per entry and compares the driver file it installs
// with the listed one. Titles print differently by locale, so RUN asks for UTF-8 unless a test
// passes another setting.
const std::string UTF8 = "LC_ALL=C.UTF-8";

// With no arguments the program shows its menu and takes `keys` from standard input, so a test can
// choose an entry without a terminal. `locale` is a whole NAME=value setting.
runresult RUN(const tempdir &dir, const std::vector<std::string> &args,
              const std::string &keys = "", const std::string &locale = UTF8) {
    return RUN_PROGRAM(
        {.exe = "./harvox-setup", .cwd = dir.path, .args = args, .input = keys, .env = {locale}});
}

struct entry {
    std::string number, file, title;
};

std::vector<entry> LISTED(const std::string &out) {
    std::vector<entry> entries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // In a line without a tab, tab1 is npos and tab1 + 1 wraps to 0; the second search then
        // covers the whole line and fails too, so checking tab2 alone catches both cases.
        size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        EXPECT_NE(tab2, std::string::npos) << line;
        // EXPECT lets the function go on, and ASSERT cannot be used where a value is returned. The
        // entries read so far go back, and the caller's check of their number fails as well.
        if (tab2 == std::string::npos) break;
        // For "1\tEMPTY.ADV\t" the tabs are at 1 and 11: the file is the 9 characters from 2, and
        // the title starts at 12, the line's length, which substr allows and answers with an empty
        // string.
        entries.push_back(
            {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return entries;
}

// The host file DOS names `dosname`, whatever its case.
std::string HOSTFILE(const tempdir &dir, const std::string &dosname) {
    for (const auto &e : std::filesystem::directory_iterator(dir.path)) {
        std::string name = e.path().filename().string();
        std::string upper = name;
        // toupper is undefined for negative values, which a plain char above 127 may be, hence the
        // cast.
        for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper == dosname) return name;
    }
    return "";
}

// Each listed entry is the one the menu installs as its Nth, chosen with keys on standard input.
void EXPECT_MENU_ORDER(const tempdir &dir, const std::vector<entry> &entries) {
    for (size_t i = 0; i < entries.size(); i++) {
        const entry &e = entries[i];
        SCOPED_TRACE(e.number + " " + e.file);
        EXPECT_EQ(e.number, std::to_string(i + 1));
        std::string keys;
        // The length 2 is given because the key starts with a zero byte, which would otherwise end
        // the string at once. For i = 2 the menu gets two Downs and then Enter.
        for (size_t k = 0; k < i; k++) keys += std::string("\0P", 2);
        ASSERT_EQ(RUN(dir, {}, keys + "\r").status, 0);
        // The speaker driver is installed by leaving no HARVOX.ADV. All runs share one directory,
        // so the file from the entry before must have been removed for this to hold.
        if (e.file == "BEEPER.ADV")
            EXPECT_FALSE(dir.exists("HARVOX.ADV"));
        else
            EXPECT_EQ(dir.read("HARVOX.ADV"), dir.read(HOSTFILE(dir, e.file)));
    }
}

TEST(Options, HelpAndVersionAnswerWithoutTheMenu) {
    tempdir dir; // no drivers: the menu would say so
    LINK_PROGRAM(dir);
    runresult help = RUN(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // GNU's form: the first usage line, then "or:" before each other.
    EXPECT_TRUE(help.out.starts_with(
        "Usage: harvox-setup [--game DIR] [--no-mouse] [--list | --install ENTRY | --status]\n"
        "  or:  harvox-setup [--game DIR] --dry-run --install ENTRY\n"
        "  or:  harvox-setup --help | --version\n"))
        << help.out;
    for (const char *part :
         {"the directory the program\nlies in", "Esc leaves every file", "--list", "--no-mouse",
          "a double click installs it", "--install ENTRY", "--status", "--game DIR",
          "music NAME SOURCE ok|differs|missing|unknown", "Exit status: 0 installed",
          "7 standard output\ncould not be written", "man 6 harvox-setup", "keep NAME"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    runresult version = RUN(dir, {"ignored", "--version", "--help"});
    EXPECT_EQ(version.status, 0);
    // GNU's form: the name and version, the copyright, the licence, the warranty.
    EXPECT_EQ(version.out,
              std::string("harvox-setup ") + HARVOX_VERSION +
                  "\n"
                  "Copyright (C) 2026 the harvox-setup authors\n"
                  "License MIT <https://opensource.org/licenses/MIT>: you are free to change and "
                  "redistribute it.\n"
                  "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
}

// The options the manual page's OPTIONS section describes, each with its word: ".B \-\-list"
// or ".BI \-\-game " DIR"" after a ".TP".
std::set<std::string> MANUAL_OPTIONS() {
    std::ifstream page(std::string(HARVOX_SOURCE_DIR) + "/docs/harvox-setup.6");
    std::set<std::string> options;
    bool inside = false, tagged = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) inside = line == ".SH OPTIONS";
        std::smatch m;
        static const std::regex tag(R"re(^\.BI? ((?:\\-|[a-z])+)(?: " ([A-Z]+)")?$)re");
        if (inside && tagged && std::regex_match(line, m, tag)) {
            std::string name = std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
            options.insert(m[2].matched ? name + " " + m[2].str() : name);
        }
        tagged = line == ".TP";
    }
    return options;
}

// The options --help lists, each with its word: "  --game DIR       the game ...".
std::set<std::string> HELP_OPTIONS(const std::string &help) {
    std::set<std::string> options;
    std::istringstream lines(help);
    static const std::regex option(R"(^  (--[a-z-]+(?: [A-Z]+)?)  .*)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, option)) options.insert(m[1].str());
    return options;
}

TEST(Options, TheManualPageAndHelpNameTheSameOptions) {
    tempdir dir;
    LINK_PROGRAM(dir);
    std::set<std::string> manual = MANUAL_OPTIONS();
    EXPECT_TRUE(manual.contains("--game DIR")) << "the page's options are not read as written";
    EXPECT_EQ(manual, HELP_OPTIONS(RUN(dir, {"--help"}).out));
}

TEST(Options, OtherArgumentsAndThoseAfterTwoDashesStillShowTheMenu) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Those that look like options are said to be none, before the menu; "-" is a file's name.
    struct row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"foo", "-", "/S"}, ""},
        {{"--no-mouse", "--no-mouse=x"},
         "harvox-setup: --no-mouse=x: no such option, ignored (--help lists them)\n"},
        {{"-h", "--lsit", "--", "-x"},
         "harvox-setup: -h: no such option, ignored (--help lists them)\n"
         "harvox-setup: --lsit: no such option, ignored (--help lists them)\n"},
        {{"--HELP", "--list=", "--statu"},
         "harvox-setup: --HELP: no such option, ignored (--help lists them)\n"
         "harvox-setup: --list=: no such option, ignored (--help lists them)\n"
         "harvox-setup: --statu: no such option, ignored (--help lists them)\n"},
    };
    for (const row &r : rows) {
        runresult got = RUN(dir, r.args, "\x1B");
        EXPECT_EQ(got.status, 1) << r.err;
        EXPECT_EQ(got.out, "No driver selected.\n");
        EXPECT_EQ(got.err, r.err);
    }
    for (const char *args : {"foo", "-- --list", "--lis --HELP -h"}) {
        SCOPED_TRACE(args);
        tmuxpane pane(paneopts{.command = std::string("./harvox-setup ") + args, .cwd = dir.path});
        EXPECT_TRUE(pane.waitfor("Midi Drivers Available")) << JOIN_ROWS(pane.text());
        pane.keys({"Escape"});
        EXPECT_EQ(pane.waitexit(), 1);
    }
}

TEST(Options, ListGivesTheDemoGamesMenuInOrder) {
    tempdir dir;
    // Copied because the menu runs below install into the directory. Without the recursive option,
    // copy takes the files directly in the game's directory and no subdirectories.
    std::filesystem::copy(std::string(HARVOX_SOURCE_DIR) + "/examples/game", dir.path);
    LINK_PROGRAM(dir);
    runresult r = RUN(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<entry> entries = LISTED(r.out);
    ASSERT_EQ(entries.size(), 9u) << r.out;
    EXPECT_EQ(entries[0].file, "NOMUSIC.ADV");
    EXPECT_EQ(entries[0].title, "(No music at all)");
    EXPECT_EQ(entries[5].file, "BEEPER.ADV");
    EXPECT_EQ(entries[5].title, "PC speaker (beeps only)");
    EXPECT_MENU_ORDER(dir, entries);
}

TEST(Options, ListShowsOddDescriptorsAsTheMenuDoesAndNoControlByte) {
    tempdir dir;
    auto driver = [&](const std::string &name, const std::string &title) {
        dir.write(name + ".ADD", title);
        dir.write(name + ".ADV", name);
    };
    driver("EMPTY", "");
    driver("NOEOL", "No line end");
    driver("lower", "lower-case names\r\n");
    driver("LONG", std::string(50, 'L') + "\r\n");
    driver("ESC", "\x1b[31mRed\a\tTab\x9b"
                  "2J\r\n");
    driver("HIGH", "Caf\x82 \xC9\xCD\xBB\r\n");
    // Every control byte but the line's ends and DOS's end of file (1Ah), then DEL.
    std::string controls;
    for (int b = 1; b < 0x20; b++)
        if (b != '\n' && b != '\r' && b != 0x1A) controls += char(b);
    driver("CTRL", controls + "\x7f\r\n");
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    runresult r = RUN(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    // Sorted by their bytes: ESC before the letters. A descriptor's last byte is taken for its
    // line end, and its title holds 39 bytes at most.
    const std::string want = "1\tEMPTY.ADV\t\n"
                             "2\tCTRL.ADV\t☺☻♥♦♣♠•◘○♂♀♫☼►◄↕‼¶§▬↨↑↓←∟↔▲▼⌂\n"
                             "3\tESC.ADV\t←[31mRed•○Tab¢2J\n"
                             "4\tHIGH.ADV\tCafé ╔═╗\n"
                             "5\tLONG.ADV\t" +
                             std::string(39, 'L') +
                             "\n"
                             "6\tNOEOL.ADV\tNo line en\n"
                             "7\tLOWER.ADV\tlower-case names\n";
    EXPECT_EQ(r.out, want);
    EXPECT_MENU_ORDER(dir, LISTED(r.out));
    // Without Unicode in the locale, the glyphs beyond ASCII are question marks.
    runresult ascii = RUN(dir, {"--list"}, "", "LC_ALL=C");
    EXPECT_NE(ascii.out.find("2\tCTRL.ADV\t" + std::string(29, '?') + "\n"), std::string::npos)
        << ascii.out;
    EXPECT_NE(ascii.out.find("3\tESC.ADV\t?[31mRed??Tab?2J\n"), std::string::npos) << ascii.out;
    EXPECT_NE(ascii.out.find("4\tHIGH.ADV\tCaf? ???\n"), std::string::npos) << ascii.out;
}

TEST(Options, ListOfAHundredAndFiftyDescriptorsGivesTheHundredTheMenuHolds) {
    tempdir dir;
    for (int i = 0; i < 150; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "D%03d", i);
        dir.write(std::string(name) + ".ADD", std::string("Driver ") + name + "\r\n");
        dir.write(std::string(name) + ".ADV", name);
    }
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    runresult r = RUN(dir, {"--list"});
    EXPECT_EQ(r.status, 0);
    std::vector<entry> entries = LISTED(r.out);
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_MENU_ORDER(dir, entries);
    // The last number --list gives is an entry, the next is none.
    runresult last = RUN(dir, {"--install", "100"});
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(dir.read("HARVOX.ADV"), entries[99].file.substr(0, 4));
    runresult past = RUN(dir, {"--install", "101"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("--install 101: no such driver"), std::string::npos) << past.err;
}

TEST(Options, ListWithoutDriversSaysSoAndWhereItLooked) {
    tempdir dir;
    LINK_PROGRAM(dir);
    runresult r = RUN(dir, {"--list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "No music drivers found.\n");
    EXPECT_NE(r.err.find("no driver descriptors (*.ADD) in"), std::string::npos) << r.err;
}

// An answer that does not reach standard output is no answer: a script must not take it for one.
TEST(Options, AnAnswerThatCannotBeWrittenSaysSoWithStatusSeven) {
    tempdir dir;
    std::filesystem::copy(std::string(HARVOX_SOURCE_DIR) + "/examples/game", dir.path);
    LINK_PROGRAM(dir);
    struct {
        const char *redirect, *why;
    } outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const char *option : {"--list", "--help", "--version"}) {
        for (const auto &o : outputs) {
            std::string command = std::string("exec ./harvox-setup ") + option + " " + o.redirect;
            runresult r = RUN_PROGRAM({.exe = "sh", .cwd = dir.path, .args = {"-c", command}});
            EXPECT_EQ(r.status, 7) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err,
                      std::string("harvox-setup: cannot write to standard output: ") + o.why + "\n")
                << command;
        }
    }
}

TEST(Options, ListOnATerminalLeavesItAsItWas) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // The text in `before` is on the screen when the program starts; a program that cleared the
    // screen or switched to another would lose it from row 0.
    tmuxpane pane(
        paneopts{.command = "./harvox-setup --list", .cwd = dir.path, .before = "earlier\n"});
    EXPECT_EQ(pane.waitexit(), 0);
    std::vector<std::string> rows = pane.text();
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[0], "earlier");
    // The entries follow the user's earlier lines, the screen never taken over.
    for (int i = 0; i < 7; i++) {
        const std::string &row = rows[size_t(i) + 1];
        std::string title = std::string(GAME_DRIVERS[i]) + " driver";
        EXPECT_EQ(row.substr(0, 1), std::to_string(1 + i)) << JOIN_ROWS(rows);
        // Only the row's two ends are compared, as the width of the gaps that the tabs leave on
        // the screen does not matter here.
        EXPECT_EQ(row.substr(row.size() - title.size()), title) << JOIN_ROWS(rows);
    }
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// The entries are those of the program's own directory, from wherever it is started: one of
// its subdirectories (a directory of C:) or a directory DOS has as D:.
TEST(Options, ListGivesTheProgramsDirectoryWhereverItIsStarted) {
    tempdir dir, elsewhere;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    dir.mkdir("sub");
    // A descriptor in each starting directory serves as a decoy: were the current directory
    // searched, its title would turn up in the output.
    dir.write("sub/SUB.ADD", "Not a driver of the game\r\n");
    elsewhere.write("OTHER.ADD", "Not one either\r\n");
    runresult own = RUN(dir, {"--list"});
    ASSERT_EQ(own.status, 0);
    ASSERT_EQ(LISTED(own.out).size(), 7u) << own.out;
    for (const std::string &start : {dir.at("sub"), elsewhere.path}) {
        // The program is named by its full path, since the current directory is no longer the one
        // it lies in.
        runresult r = RUN_PROGRAM(
            {.exe = dir.at("harvox-setup"), .cwd = start, .args = {"--list"}, .env = {UTF8}});
        EXPECT_EQ(r.status, 0) << start;
        EXPECT_EQ(r.out, own.out) << start;
    }
}

} // namespace
