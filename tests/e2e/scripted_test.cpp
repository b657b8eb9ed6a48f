// The options for scripts and packagers, run as a script runs them, with no terminal and no TERM:
// --install installs an entry as the menu's Enter on it does, --status tells what is installed,
// and --game points an installed copy at a game.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <sstream>

#include "tests/support/gamedir.h"
#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// An empty TERM, handed to runs that must not depend on a terminal type. It stands in the env list
// of RUN_PROGRAM as NAME=VALUE, so a test that needs a real type, such as the one with a pane,
// gives its own entry instead.
const std::string NOTERM = "TERM=";

// The program is started by its name in `dir` and with `dir` as working directory, so it finds the
// game without --game; LINK_PROGRAM(dir) must have run before. `keys` becomes standard input, and
// is empty for the options that read none.
runresult RUN(const tempdir &dir, const std::vector<std::string> &args,
              const std::string &keys = "") {
    return RUN_PROGRAM(
        {.exe = "./harvox-setup", .cwd = dir.path, .args = args, .input = keys, .env = {NOTERM}});
}

// The program where a package puts it, pointed at the game with --game.
runresult RUN_ON(const tempdir &game, const std::vector<std::string> &args,
                 const std::string &keys = "") {
    // A fresh, empty working directory: a program that ignored --game and looked around itself
    // would find no game here. It has to live until the run has ended, which the scope of the
    // function ensures.
    tempdir elsewhere;
    std::vector<std::string> all = {"--game", game.path};
    // The caller's options follow --game and its directory, so this helper covers only that order;
    // the other order is tried at the end of AnInstalledCopyWorksOnTheGameItNames.
    all.insert(all.end(), args.begin(), args.end());
    return RUN_PROGRAM(
        {.exe = HARVOX_EXE, .cwd = elsewhere.path, .args = all, .input = keys, .env = {NOTERM}});
}

// Counts from 0, while --install and --list count from 1, so callers add 1 for a number: TONEA is
// entry 5 and gives 4 here. The name must be one of GAME_DRIVERS in its exact case, since only a
// match ends the loop.
int MENUINDEX(const std::string &driver) {
    int i = 0;
    while (GAME_DRIVERS[i] != driver) i++;
    return i;
}

// The keys that move the choice from the first entry to the one with index `n`; 0 gives no keys at
// all.
std::string DOWNS(int n) {
    std::string keys;
    // Down is two bytes, a zero and a P. The length must be given, because a string made from the
    // bare literal would end at the zero byte and be empty. DOWNS(2) is thus four bytes long.
    for (int i = 0; i < n; i++) keys += std::string("\0P", 2);
    return keys;
}

// A directory's state without its time stamps, which differ between two games filled apart.
std::string CONTENTS(const tempdir &dir) {
    // Drops the third field of each line and keeps the rest: "A 1 2 x" becomes "A 1 x". The
    // multiline flag lets ^ match at every line, not just the first. Tests that compare one
    // directory with itself use state() whole, so that there a changed time stamp counts too.
    return std::regex_replace(dir.state(), std::regex("^(\\S+ \\d+) \\d+ ", std::regex::multiline),
                              "$1 ");
}

// The menu's own result is the yardstick: for each choice one game is set up through the menu, and
// then a fresh game for each form of the name must end up with the same contents.
TEST(Install, EachFormOfAnEntrysNameInstallsWhatTheMenuDoes) {
    for (const gamechoice &c : GAME_CHOICES) {
        // The number is the index plus 1, as the list counts: index 4 for TONEA gives "5".
        std::string name = c.driver, lower = name, number = std::to_string(MENUINDEX(name) + 1);
        // The cast matters because tolower takes only the values of unsigned char and EOF; a
        // negative char would be outside its range.
        for (char &ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        tempdir bymenu;
        GAME_FILL(bymenu);
        LINK_PROGRAM(bymenu);
        // Asserted, not expected: without a good installation by the menu there is nothing to
        // compare the five forms with.
        ASSERT_EQ(RUN(bymenu, {}, DOWNS(MENUINDEX(name)) + "\r").status, 0) << name;
        for (const std::string &form : {name, lower, name + ".ADV", lower + ".Adv", number}) {
            SCOPED_TRACE(form);
            // A new game for each form, so that a form that installs nothing cannot pass on the
            // files left by the one before.
            tempdir dir;
            GAME_FILL(dir);
            LINK_PROGRAM(dir);
            // Keys on standard input are not the option's: they would choose another entry.
            runresult r = RUN(dir, {"--install", form}, std::string("\0H\r", 3));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            // Checked against the table as well as against the menu's game; the comparison alone
            // would pass if the menu and the option were wrong in the same way.
            EXPECT_INSTALLED(dir, c.active, c.titleon, c.set, form);
            EXPECT_EQ(CONTENTS(dir), CONTENTS(bymenu));
        }
    }
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // The word joined to the option by an equals sign, here in lower case, must work like the word
    // given apart.
    runresult r = RUN(dir, {"--install=tonea"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_INSTALLED(dir, "TONEA", false, "MT32", "--install=tonea");
}

// Run from a terminal, even one that could not show the menu, it draws nothing and leaves the
// terminal as it was, the keys typed there not read.
TEST(Install, OnATerminalLeavesItAsItWas) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Both runs use the same game, so the second installs TONEC over itself and has to come out
    // the same.
    for (const char *term : {"xterm-256color", "dumb"}) {
        SCOPED_TRACE(term);
        // The text in `before` is on the pane ahead of the program's start. It is the witness that
        // nothing cleared or scrolled the screen.
        tmuxpane pane(paneopts{.command = "./harvox-setup --install TONEC",
                               .cwd = dir.path,
                               .before = "earlier\n",
                               .env = {std::string("TERM=") + term}});
        EXPECT_EQ(pane.waitexit(), 0);
        std::vector<std::string> rows = pane.text();
        EXPECT_EQ(rows.at(0), "earlier");
        // Row 0 holds the earlier text and every other row must be empty, so even one line of
        // output or a leftover of the menu would fail here.
        for (size_t i = 1; i < rows.size(); i++) EXPECT_EQ(rows[i], "") << JOIN_ROWS(rows);
        // Terminal modes do not show in the pane's text, so they are compared separately, as stty
        // tells them before and after.
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
        EXPECT_INSTALLED(dir, "TONEC", false, "SCC1", term);
    }
}

TEST(Install, AnEntryThatNamesNoDriverChangesNothing) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // One game serves all the entries, as none may change it; the state is compared once, after
    // the last.
    std::string before = dir.state();
    // Seven drivers: 0, a negative and 8 are no entries; neither is a name that only begins one.
    for (const char *entry : {"0", "00", "-1", "8", "99999999999999999999", "2x", "TONE", "TONEAB",
                              "TONEA.ADD", "TONEA.", "HARVOX", "*"}) {
        // The long number does not fit in 64 bits and must not wrap round to a valid entry.
        // HARVOX.ADV is in a filled game but is the active driver, not one to choose, and the star
        // must not be taken as a pattern.
        SCOPED_TRACE(entry);
        // The error names the directory by its resolved path, hence canonical() below: the
        // temporary directory may itself be reached through a symbolic link.
        runresult r = RUN(dir, {"--install", entry});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "harvox-setup: --install " + std::string(entry) + ": no such driver in " +
                             std::filesystem::canonical(dir.path).string() +
                             "; no file was changed (--list shows the entries)\n");
    }
    EXPECT_EQ(dir.state(), before);
}

// An option that takes a word, without one, says what it wants and changes nothing.
TEST(Install, AnOptionWithoutItsWordSaysWhatItRequires) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::string before = dir.state();
    // Which word is missing decides the status: 1 for a driver, as for an unknown one, and 4 for a
    // directory, as for one that cannot be used. An empty word counts as none, in either way of
    // writing it.
    const std::string install = "harvox-setup: option '--install' requires a driver (--help "
                                "tells more)\n",
                      game = "harvox-setup: option '--game' requires a directory (--help tells "
                             "more)\n";
    // Two rows hold a good option beside the faulty one. In the row with TONEA the installation
    // must not be done before the missing directory is noticed, which the state compared at the
    // end would show.
    struct row {
        std::vector<std::string> args;
        int status;
        // A reference to one of the two messages above, which must therefore outlive the rows.
        const std::string &err;
    } rows[] = {
        {{"--install"}, 1, install},  {{"--install", ""}, 1, install},
        {{"--install="}, 1, install}, {{"--game", dir.path, "--install"}, 1, install},
        {{"--game"}, 4, game},        {{"--install", "TONEA", "--game"}, 4, game},
        {{"--game="}, 4, game},       {{"--list", "--game", ""}, 4, game},
    };
    for (const row &r : rows) {
        runresult got = RUN(dir, r.args);
        // The count of arguments is printed too because several rows begin with the same option.
        EXPECT_EQ(got.status, r.status) << r.args[0] << " " << r.args.size();
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, r.err);
    }
    EXPECT_EQ(dir.state(), before);
}

// A word that names a driver file is that driver, though it is all digits; other digits are
// the numbers --list prints.
TEST(Install, ADriverNamedInDigitsIsThatDriverBeforeANumber) {
    // The game has seven drivers and 01 becomes the eighth, so both "01" and "8" reach it. "1" and
    // "001" are not its name, so they are read as the number 1, which is BEEPER.
    struct row {
        const char *word, *installed;
    } rows[] = {{"01", "01"}, {"01.adv", "01"}, {"8", "01"}, {"1", "BEEPER"}, {"001", "BEEPER"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        tempdir dir;
        GAME_FILL(dir);
        dir.write("01.ADD", "ZZ the last driver\r\n");
        dir.write("01.ADV", "01");
        LINK_PROGRAM(dir);
        // Makes sure first that the list numbers its entries from 1, the numbering the digits
        // below rely on.
        ASSERT_EQ(RUN(dir, {"--list"}).out.substr(0, 2), "1\t");
        runresult got = RUN(dir, {"--install", r.word});
        EXPECT_EQ(got.status, 0) << got.err;
        // BEEPER leaves no HARVOX.ADV, so a missing file is read as empty text, and empty is what
        // the rows for BEEPER expect.
        EXPECT_EQ(dir.exists("HARVOX.ADV") ? dir.read("HARVOX.ADV") : "",
                  std::string(r.installed) == "BEEPER" ? "" : r.installed);
    }
}

// As the menu's: one line on standard output, then each file on standard error, in that order
// also where both go to one file.
TEST(Install, AnIncompleteInstallationSaysSoAsTheMenusDoes) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // TONEA calls for the MT32 music, so without these two sources LAUNCH.XMI and ZT.XMI cannot be
    // made, while TITLE.XMI still can.
    std::filesystem::remove(dir.at("ZT1-MT32.XMI"));
    std::filesystem::remove(dir.at("ZT2-MT32.XMI"));
    // Both streams share one open file and so one position, and the log shows the order in which
    // they were really written. An outcome line still held in a buffer while the errors go out
    // would land after them.
    runresult r = RUN_PROGRAM({.exe = "/bin/sh",
                               .cwd = dir.path,
                               .args = {"-c", "./harvox-setup --install TONEA >log 2>&1"},
                               .env = {NOTERM}});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(dir.read("log"), "Installation incomplete!\n"
                               "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n"
                               "harvox-setup: ZT.XMI: not installed: ZT2-MT32.XMI is missing\n");
    // Missing music does not hold back the driver: it is installed even though the status is 6.
    EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
}

// The status of an installation is its own, whether or not its outcome line could be written:
// the failed write is said after the files.
TEST(Install, AnIncompleteInstallationKeepsItsStatusWithAnUnwritableOutput) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    std::filesystem::remove(dir.at("ZT2-MT32.XMI"));
    // Every write to /dev/full fails with "no space left", so the outcome line is sure to be lost.
    runresult r = RUN_PROGRAM({.exe = "/bin/sh",
                               .cwd = dir.path,
                               .args = {"-c", "exec ./harvox-setup --install TONEA >/dev/full"},
                               .env = {NOTERM}});
    // 6 for the incomplete installation wins over the failed write. With --status it is the other
    // way round: there unwritable output gives 7.
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "harvox-setup: ZT.XMI: not installed: ZT2-MT32.XMI is missing\n"
                     "harvox-setup: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(dir.read("HARVOX.ADV"), "TONEA");
}

// Builds the expected output of --status. `driver` is the whole first line without its end, and
// `states` holds one word for each music file, in the order of `names`. A `set` of "-" means that
// no driver is known, so no source can be named. With MT32 and "ok unknown ok" the middle line
// says LAUNCH.XMI, ZT1-MT32.XMI, unknown. The driver music is always absent here; rows where it is
// present spell out their output.
std::string STATUSLINES(const std::string &driver, const std::string &titlesound,
                        const std::string &set, const std::string &states = "ok ok ok") {
    std::string out = driver + "\ndriver-music\tabsent\ntitle-sound\t" + titlesound + "\n";
    const char *names[] = {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"};
    const char *parts[] = {"ZTA-", "ZT1-", "ZT2-"};
    std::istringstream state(states);
    for (int i = 0; i < 3; i++) {
        std::string s;
        state >> s;
        out += std::string("music\t") + names[i] + "\t" +
               (set == "-" ? "-" : parts[i] + set + ".XMI") + "\t" + s + "\n";
    }
    return out;
}

TEST(Status, AfterEachWholeInstallationItNamesTheDriverAndEveryFileIsInPlace) {
    for (const gamechoice &c : GAME_CHOICES) {
        SCOPED_TRACE(c.driver);
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        ASSERT_EQ(RUN(dir, {"--install", c.driver}).status, 0);
        // Taken after the installation, so that the comparison below sees only what --status
        // itself did.
        std::string before = dir.state();
        runresult r = RUN(dir, {"--status"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  STATUSLINES(std::string("driver\t") + c.driver + ".ADV\t" + c.driver + " driver",
                              c.titleon ? "on" : "off", c.set));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.state(), before) << "it only reads";
    }
}

TEST(Status, NamesEachFileThatIsNotAsInstallingLeavesIt) {
    // Each row installs a driver, lets `change` disturb the result and gives both outputs in full.
    // The complaints come in a fixed order, whatever the order of the changes: driver file, driver
    // music, title sound, then the music files.
    struct row {
        const char *what, *installed;
        // A plain function pointer, so the lambdas in the rows can capture nothing; they reach the
        // game only through their argument.
        void (*change)(const tempdir &);
        std::string out, err;
    } rows[] = {
        {"an installation with a music source missing", "TONEA", [](const tempdir &) {},
         STATUSLINES("driver\tTONEA.ADV\tTONEA driver", "off", "MT32", "ok unknown ok"),
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n"},
        {"changed by hand", "TONEA",
         [](const tempdir &d) {
             // Every kind of deviation at once: one file edited, one removed, the title sound
             // switched on and a driver music put back. Each must get its own line, and none may
             // hide another.
             d.write("TITLE.XMI", "edited");
             std::filesystem::remove(d.at("ZT.XMI"));
             std::filesystem::rename(d.at("ZTTITLE.HLD"), d.at("ZTTITLE.SND"));
             d.write("HARVOX.XMI", "old driver music");
         },
         "driver\tTONEA.ADV\tTONEA driver\ndriver-music\tpresent\ntitle-sound\ton\n"
         "music\tTITLE.XMI\tZTA-MT32.XMI\tdiffers\n"
         "music\tLAUNCH.XMI\tZT1-MT32.XMI\tunknown\n"
         "music\tZT.XMI\tZT2-MT32.XMI\tmissing\n",
         "harvox-setup: HARVOX.XMI: still there: every installation removes it\n"
         "harvox-setup: ZTTITLE.SND: the title sound is on; TONEA.ADV switches it off\n"
         "harvox-setup: TITLE.XMI: differs from ZTA-MT32.XMI, which TONEA.ADV calls for\n"
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n"
         "harvox-setup: ZT.XMI: missing: TONEA.ADV calls for a copy of ZT2-MT32.XMI\n"},
        // Of their sources' sizes, so that only the bytes tell.
        {"a music file changed in its first byte, another in its last", "TONEA",
         [](const tempdir &d) {
             // Flipping one bit always changes the byte and keeps the length. The first and the
             // last byte are chosen to catch a comparison that starts late or stops early; the
             // files must not be empty for front() and back().
             std::string first = d.read("TITLE.XMI"), last = d.read("ZT.XMI");
             first.front() ^= 1;
             last.back() ^= 1;
             d.write("TITLE.XMI", first);
             d.write("ZT.XMI", last);
         },
         STATUSLINES("driver\tTONEA.ADV\tTONEA driver", "off", "MT32", "differs unknown differs"),
         "harvox-setup: TITLE.XMI: differs from ZTA-MT32.XMI, which TONEA.ADV calls for\n"
         "harvox-setup: LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n"
         "harvox-setup: ZT.XMI: differs from ZT2-MT32.XMI, which TONEA.ADV calls for\n"},
        {"the title sound off where the driver keeps it on, and both names", "CARDB",
         [](const tempdir &d) { d.write("ZTTITLE.HLD", "held"); },
         STATUSLINES("driver\tCARDB.ADV\tCARDB driver", "both", "HARV"),
         "harvox-setup: ZTTITLE.HLD: not renamed to ZTTITLE.SND, which is there too\n"},
        {"the title sound switched off by hand", "CARDA",
         [](const tempdir &d) {
             // ZTTITLE.SND is the name while the title sound is on and ZTTITLE.HLD while it is
             // off, so the rename alone is the switch.
             std::filesystem::rename(d.at("ZTTITLE.SND"), d.at("ZTTITLE.HLD"));
         },
         STATUSLINES("driver\tCARDA.ADV\tCARDA driver", "off", "HARV"),
         "harvox-setup: ZTTITLE.HLD: the title sound is off; CARDA.ADV switches it on\n"},
        {"an active driver that is none of the game's", "TONEA",
         [](const tempdir &d) {
             // The text begins with the whole of TONEA's driver file, so a match on the beginning
             // would wrongly name TONEA. With no driver known, the title sound is reported but not
             // judged, and the music has no source to be compared with.
             d.write("HARVOX.ADV", "TONEA, patched");
             d.write("HARVOX.XMI", "old driver music");
         },
         "driver\tunknown\ndriver-music\tpresent\ntitle-sound\toff\n"
         "music\tTITLE.XMI\t-\tunknown\nmusic\tLAUNCH.XMI\t-\tunknown\nmusic\tZT.XMI\t-\tunknown\n",
         "harvox-setup: HARVOX.ADV: matches none of the drivers here\n"
         "harvox-setup: HARVOX.XMI: still there: every installation removes it\n"},
        // The speaker driver is the one that leaves no active driver behind.
        {"no active driver, the speaker driver in the game", "TONEA",
         [](const tempdir &d) { std::filesystem::remove(d.at("HARVOX.ADV")); },
         STATUSLINES("driver\tBEEPER.ADV\tBEEPER driver", "off", "HARV", "differs differs differs"),
         "harvox-setup: TITLE.XMI: differs from ZTA-HARV.XMI, which BEEPER.ADV calls for\n"
         "harvox-setup: LAUNCH.XMI: differs from ZT1-HARV.XMI, which BEEPER.ADV calls for\n"
         "harvox-setup: ZT.XMI: differs from ZT2-HARV.XMI, which BEEPER.ADV calls for\n"},
        {"no active driver and no speaker driver", "TONEA",
         [](const tempdir &d) {
             // Without HARVOX.ADV the speaker driver would be assumed, as in the row before.
             // Removing its descriptor takes it out of the game, and so leaves no driver to name.
             std::filesystem::remove(d.at("HARVOX.ADV"));
             std::filesystem::remove(d.at("BEEPER.ADD"));
         },
         STATUSLINES("driver\tnone", "off", "-", "unknown unknown unknown"),
         "harvox-setup: HARVOX.ADV: missing: no driver is installed\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        // Gone before every installation: drivers with the MT32 music leave LAUNCH.XMI
        // uninstalled, while those with HARV are not affected.
        std::filesystem::remove(dir.at("ZT1-MT32.XMI"));
        // The status is not checked, because with this source missing an installation of TONEA is
        // bound to end with 6.
        RUN(dir, {"--install", r.installed});
        r.change(dir);
        std::string before = dir.state();
        runresult got = RUN(dir, {"--status"});
        EXPECT_EQ(got.status, 6);
        EXPECT_EQ(got.out, r.out);
        EXPECT_EQ(got.err, r.err);
        EXPECT_EQ(dir.state(), before);
    }
}

// Two driver files of the same bytes: the one installed whole is the one installed.
TEST(Status, OfTwoDriversAlikeItNamesTheOneInstalledWhole) {
    for (const char *installed : {"CARDA", "FMCARD"}) {
        SCOPED_TRACE(installed);
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        // Must come before the installation. HARVOX.ADV then holds the same bytes for either
        // driver, and only the other files can tell: CARDA leaves the title sound on, FMCARD
        // leaves it off.
        dir.write("FMCARD.ADV", "CARDA");
        ASSERT_EQ(RUN(dir, {"--install", installed}).status, 0);
        runresult r = RUN(dir, {"--status"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the first line, up to its newline, names the driver.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  std::string("driver\t") + installed + ".ADV\t" + installed + " driver");
    }
}

// Each driver file is compared in turn: however many, the files are all read to the end.
TEST(Status, AmongManyDriversItFindsTheLast) {
    tempdir dir;
    for (int i = 0; i < 40; i++) {
        // D10 to D49, all three characters long, so that the files below are of one size.
        std::string name = "D";
        name += std::to_string(10 + i);
        dir.write(name + ".ADD", "Driver " + name + "\r\n");
        // The name stands at the end, after 5000 equal bytes: all files have 5003 bytes and differ
        // only in the last two. Neither the size nor a first block read from each is enough to
        // find D49.
        dir.write(name + ".ADV", std::string(5000, 'd') + name);
    }
    // Just the music, without the usual drivers or a title sound: the list holds only these forty,
    // and the status below expects "none" for the sound.
    GAME_MUSIC(dir);
    LINK_PROGRAM(dir);
    ASSERT_EQ(RUN(dir, {"--install", "D49"}).status, 0);
    runresult r = RUN(dir, {"--status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, STATUSLINES("driver\tD49.ADV\tDriver D49", "none", "HARV"));
}

TEST(Status, AnActiveDriverThatCannotBeReadIsSaid) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    ASSERT_EQ(RUN(dir, {"--install", "FMCARD"}).status, 0);
    // Writable but not readable: the file is there, yet its bytes cannot be compared with any
    // driver's.
    chmod(dir.at("HARVOX.ADV").c_str(), 0200);
    // Lets users other than the owner enter and list the directory, since the run below may be
    // another user's.
    chmod(dir.path.c_str(), 0755);
    runspec run{.exe = "./harvox-setup", .cwd = dir.path, .args = {"--status"}, .env = {NOTERM}};
    // Root can read a file whatever its mode, so the case exists only for an ordinary user; where
    // UNPRIVILEGED gives a reason, the test is skipped with it.
    if (std::string why = UNPRIVILEGED(run); !why.empty()) GTEST_SKIP() << why;
    runresult r = RUN_PROGRAM(run);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, STATUSLINES("driver\tunknown", "off", "-", "unknown unknown unknown"));
    // Worded differently from a driver that was read and matched nothing, though the output lines
    // for both say unknown.
    EXPECT_EQ(r.err, "harvox-setup: HARVOX.ADV: cannot be read\n");
}

// --status sees the files as the installation does: hidden and system ones are there, a driver
// file copied by hand is that driver, a name in a form DOS does not take is named, and a game
// never set up is said in one line.
TEST(Status, SeesTheFilesAsTheInstallationDoes) {
    // Asked once, before the rows; only the row marked `xattrs` depends on the answer.
    bool xattrs = USER_XATTRS();
    struct row {
        const char *what;
        void (*change)(const tempdir &);
        int status;
        std::string out, err;
        bool xattrs = false;
    } rows[] = {
        {"hidden and system installed files",
         [](const tempdir &d) {
             RUN(d, {"--install", "TONEA"});
             // DOS attributes kept as text in an extended attribute: 0x2 is hidden, 0x4 is system.
             // The length 3 leaves out the zero byte at the end of the literal.
             setxattr(d.at("TITLE.XMI").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
             setxattr(d.at("HARVOX.ADV").c_str(), "user.DOSATTRIB", "0x4", 3, 0);
         },
         0, STATUSLINES("driver\tTONEA.ADV\tTONEA driver", "off", "MT32"), "", true},
        {"TONEA.ADV copied by hand",
         [](const tempdir &d) {
             RUN(d, {"--install", "TONEA"});
             d.write("HARVOX.ADV", "TONEA");
         },
         0, STATUSLINES("driver\tTONEA.ADV\tTONEA driver", "off", "MT32"), ""},
        // The speaker driver installs none: a copy of it is one more file than it leaves.
        {"BEEPER.ADV copied by hand",
         [](const tempdir &d) {
             RUN(d, {"--install", "BEEPER"});
             d.write("HARVOX.ADV", "BEEPER");
         },
         6, STATUSLINES("driver\tBEEPER.ADV\tBEEPER driver", "off", "HARV"),
         "harvox-setup: HARVOX.ADV: still there: BEEPER.ADV installs no driver file\n"},
        {"a game never set up",
         [](const tempdir &d) {
             // The title sound's file stays, so it is still reported as on. With everything else
             // gone, a single line replaces the three that would otherwise name each missing music
             // file.
             for (const char *name :
                  {"HARVOX.ADV", "HARVOX.XMI", "TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"})
                 std::filesystem::remove(d.at(name));
         },
         6,
         STATUSLINES("driver\tBEEPER.ADV\tBEEPER driver", "on", "HARV", "missing missing missing"),
         "harvox-setup: the files of BEEPER.ADV were not installed: --install BEEPER installs "
         "them\n"},
        {"the driver music a FIFO",
         [](const tempdir &d) {
             RUN(d, {"--install", "CARDA"});
             // Opening a FIFO to read waits for a writer, and there is none here: the program has
             // to see what kind of file it is without reading it, or the test would hang.
             mkfifo(d.at("HARVOX.XMI").c_str(), 0644);
         },
         6,
         "driver\tCARDA.ADV\tCARDA driver\ndriver-music\tpresent\ntitle-sound\ton\n"
         "music\tTITLE.XMI\tZTA-HARV.XMI\tok\nmusic\tLAUNCH.XMI\tZT1-HARV.XMI\tok\n"
         "music\tZT.XMI\tZT2-HARV.XMI\tok\n",
         "harvox-setup: HARVOX.XMI: is no file but a FIFO, a socket or a device: remove it\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.xattrs && !xattrs) {
            // A line of its own instead of GTEST_SKIP, which would end the test and drop the rows
            // that follow.
            std::cout << "[ SKIPPED  ] " << r.what << ": no user xattrs on this file system\n";
            continue;
        }
        tempdir dir;
        GAME_FILL(dir);
        LINK_PROGRAM(dir);
        // Here `change` does the installation too, unlike in the table before, because the last
        // but one row must have none.
        r.change(dir);
        std::string before = dir.state();
        runresult got = RUN(dir, {"--status"});
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.out, r.out);
        EXPECT_EQ(got.err, r.err);
        EXPECT_EQ(dir.state(), before);
    }
}

TEST(Status, OutputThatCannotBeWrittenIsSaid) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // Two ways to fail: /dev/full opens but refuses every write, while ">&-" starts the program
    // with standard output closed. The system's reasons differ, so only the message up to the
    // reason is checked.
    for (const char *redirect : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        runresult r =
            RUN_PROGRAM({.exe = "/bin/sh",
                         .cwd = dir.path,
                         .args = {"-c", std::string("./harvox-setup --status ") + redirect}});
        // This game still has its old driver, which alone would give 6; the lost output takes
        // precedence.
        EXPECT_EQ(r.status, 7);
        // The newline at the start of the searched text means that the complaints about the files
        // came first.
        EXPECT_NE(r.err.find("\nharvox-setup: cannot write to standard output: "),
                  std::string::npos)
            << r.err;
    }
}

TEST(Game, AnInstalledCopyWorksOnTheGameItNames) {
    tempdir dir;
    GAME_FILL(dir);
    LINK_PROGRAM(dir);
    // The list made from inside the game is the reference for the one made from elsewhere.
    runresult linked = RUN(dir, {"--list"});
    runresult list = RUN_ON(dir, {"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, linked.out);
    // The menu, from keys on standard input: the second entry.
    runresult menu = RUN_ON(dir, {}, std::string("\0P\r", 3));
    EXPECT_EQ(menu.status, 0) << menu.err;
    EXPECT_INSTALLED(dir, "CARDA", true, "HARV", "the menu");
    // Installed over CARDA from the menu, so it also has to switch the title sound off again and
    // exchange the HARV music for MT32.
    runresult install = RUN_ON(dir, {"--install", "5"});
    EXPECT_EQ(install.status, 0) << install.err;
    EXPECT_INSTALLED(dir, "TONEA", false, "MT32", "--install");
    runresult status = RUN_ON(dir, {"--status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, STATUSLINES("driver\tTONEA.ADV\tTONEA driver", "off", "MT32"));
    // Named relatively, and as --game=DIR.
    std::filesystem::path path(dir.path);
    // Started in the parent directory with only the last part of the path, so the name must be
    // resolved from the working directory.
    runresult relative = RUN_PROGRAM({.exe = HARVOX_EXE,
                                      .cwd = path.parent_path().string(),
                                      .args = {"--game=" + path.filename().string(), "--status"}});
    EXPECT_EQ(relative.out, status.out);
    // After the option, --game is still the game's: an option without a word takes none.
    for (const char *option : {"--status", "--list"}) {
        runresult after = RUN_PROGRAM({.exe = HARVOX_EXE, .args = {option, "--game", dir.path}});
        EXPECT_EQ(after.out, option == std::string("--list") ? list.out : status.out) << option;
    }
}

TEST(Game, ADirectoryThatIsNoneOrHoldsNoDriversIsSaid) {
    tempdir dir;
    dir.write("FILE", "");
    dir.mkdir("EMPTY");
    // The target is relative to the link's own directory, so it leads to EMPTY beside it.
    std::filesystem::create_symlink("EMPTY", dir.at("LINK"));
    // The terminal's control bytes in a name, DEL among them, are shown as ?.
    const std::string odd = "E\x1b[2J\x7f\tX";
    dir.mkdir(odd);
    struct row {
        // Status 4 means that the directory could not be opened as one, 2 that it was opened and
        // holds no drivers.
        std::string game, err;
        int status;
    } rows[] = {
        {dir.at("NOSUCH"),
         "harvox-setup: " + dir.at("NOSUCH") +
             ": no such file or directory: --game is to name the game's directory\n",
         4},
        {dir.at("FILE"),
         "harvox-setup: " + dir.at("FILE") +
             ": not a directory: --game is to name the game's directory\n",
         4},
        {dir.at("EMPTY"),
         "harvox-setup: no driver descriptors (*.ADD) in " +
             std::filesystem::canonical(dir.at("EMPTY")).string() +
             ", the directory --game names\n",
         2},
        // Where it is, as the directory opened says: through the link, by a way round.
        {dir.at("EMPTY/../LINK"),
         "harvox-setup: no driver descriptors (*.ADD) in " +
             std::filesystem::canonical(dir.at("EMPTY")).string() +
             ", the directory --game names\n",
         2},
        {dir.at(odd + "/NOSUCH"),
         "harvox-setup: " + dir.at("E?[2J??X/NOSUCH") +
             ": no such file or directory: --game is to name the game's directory\n",
         4},
        {dir.at(odd),
         "harvox-setup: no driver descriptors (*.ADD) in " +
             std::filesystem::canonical(dir.path).string() +
             "/E?[2J??X, the directory --game names\n",
         2},
    };
    // The same answer is due from the menu and from each option, as the game is looked at before
    // anything is done: even --install 1 gives 2 or 4 here, not the 1 of an unknown entry.
    for (const row &r : rows) {
        for (const std::vector<std::string> &option :
             {std::vector<std::string>{}, {"--list"}, {"--install", "1"}, {"--status"}}) {
            std::vector<std::string> args = {"--game", r.game};
            args.insert(args.end(), option.begin(), option.end());
            runresult got = RUN_PROGRAM({.exe = HARVOX_EXE, .args = args, .env = {NOTERM}});
            EXPECT_EQ(got.status, r.status) << r.game;
            EXPECT_EQ(got.err, r.err);
            // The line on standard output belongs to the case without drivers; when the directory
            // cannot be used, nothing is printed there.
            EXPECT_EQ(got.out, r.status == 2 ? "No music drivers found.\n" : "");
        }
    }
}

} // namespace
