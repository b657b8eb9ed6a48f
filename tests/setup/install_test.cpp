// Installing the chosen driver, as the flow runs it once the selector has set SOUND: the active
// driver, the title sound and the music set each driver class leaves; and the wildcard copy.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/dosfs.h"
#include "tests/support/gamedir.h"
#include "tests/support/setuprun.h"
#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;

// A game directory on C: as an installation finds it.
struct game {
    tempdir dir;
    PLAN done{}; // of the last installation, or dry run
    explicit game(bool titleon = true) {
        GAME_FILL(dir, titleon);
        BOOT_FOR_TEST(dir.path);
    }

    // As the flow does it once the selector has chosen `file`.
    void INSTALL_CHOSEN(const char *file, bool dryrun = false) {
        std::memset(MD, 0, sizeof MD);
        std::strcpy(MD[3].file, file);
        SOUND = 3;
        INSTALL_SOUND(done, dryrun);
    }

    std::string MISSED() const { return MISSED_LINES(done); }

    // A dry run of choosing `file` changes nothing and foretells the installation made next: its
    // plan is what the installation changes, and it notes the same files in the same words.
    void FORESEE_THEN_INSTALL(const char *file, const std::string &what) {
        std::string before = dir.state();
        gamefiles files = GAME_FILES(dir);
        INSTALL_CHOSEN(file, true);
        std::string plan = PLAN_LINES(done), missed = MISSED();
        bool unstarted = done.unstarted;
        EXPECT_EQ(dir.state(), before) << what << ": changed by the dry run";
        INSTALL_CHOSEN(file);
        EXPECT_EQ(MISSED(), missed) << what;
        EXPECT_EQ(done.unstarted, unstarted) << what;
        EXPECT_EQ(PLAN_APPLIED(files, plan), GAME_FILES(dir)) << what << ", foreseen:\n" << plan;
    }
};

// A driver file as the selector gives it, and what choosing it leaves.
struct choice {
    std::string file;
    gamechoice leaves;
};

// Each class by its driver, then names as a platform with lower-case names would give them: the
// class names are exact, the title sound rule is not.
std::vector<choice> CHOICES() {
    std::vector<choice> rows;
    for (const gamechoice &c : GAME_CHOICES) rows.push_back({std::string(c.driver) + ".ADV", c});
    rows.push_back({"tonea.adv", {"TONEA", "TONEA", false, "HARV"}});
    rows.push_back({"beeper.adv", {"BEEPER", "BEEPER", false, "HARV"}});
    rows.push_back({"carda.adv", {"CARDA", "CARDA", true, "HARV"}});
    return rows;
}

void EXPECT_CHOICE(game &g, const choice &r, const std::string &what) {
    g.FORESEE_THEN_INSTALL(r.file.c_str(), what);
    const gamechoice &c = r.leaves;
    EXPECT_INSTALLED(g.dir, c.active, c.titleon, c.set, what);
    EXPECT_EQ(HOST_ORDER(g.dir.path).size(), 2 * 7 + 9 + 3 + 1 + (c.active ? 1 : 0)) << what;
}

TEST(Install, EachDriverClassLeavesItsState) {
    for (const choice &r : CHOICES()) {
        for (bool titleon : {true, false}) {
            game g(titleon);
            EXPECT_CHOICE(g, r, r.file + (titleon ? " from on" : " from off"));
        }
    }
}

// Directory time stamps rounded down as a file system of coarse stamps keeps them.
struct CoarseStamps : testing::Test {
    void TearDown() override { DIRSTAMPS_ROUNDED(0ms); }
};

// In two-second steps, as FAT keeps them: the changes of one installation, and of the next,
// fall within one step and leave the directory's stamps as they were.
TEST_F(CoarseStamps, EachChoiceInTurnLeavesItsState) {
    DIRSTAMPS_ROUNDED(2s);
    game g;
    for (int round = 0; round < 2; round++)
        for (const choice &r : CHOICES()) EXPECT_CHOICE(g, r, r.file + " in turn");
}

TEST(Install, TheTitleSoundFollowsEachNewChoice) {
    game g(true);
    g.FORESEE_THEN_INSTALL("CARDA.ADV", "CARDA");
    EXPECT_TITLE_SOUND(g.dir, true, "CARDA");
    g.FORESEE_THEN_INSTALL("TONEA.ADV", "then TONEA");
    EXPECT_TITLE_SOUND(g.dir, false, "then TONEA");
    EXPECT_MUSIC_SET(g.dir, "MT32", "then TONEA");
    g.FORESEE_THEN_INSTALL("CARDA.ADV", "then CARDA again");
    EXPECT_TITLE_SOUND(g.dir, true, "then CARDA again");
    EXPECT_MUSIC_SET(g.dir, "HARV", "then CARDA again");
    EXPECT_EQ(g.dir.read("HARVOX.ADV"), "CARDA");
}

TEST(Install, BothTitleSoundFilesStayWhenBothArePresent) {
    for (const char *chosen : {"CARDA.ADV", "TONEA.ADV", "FMCARD.ADV"}) {
        game g(true);
        g.dir.write("ZTTITLE.HLD", "held sound");
        g.FORESEE_THEN_INSTALL(chosen, chosen);
        EXPECT_EQ(g.dir.read("ZTTITLE.SND"), "sound") << chosen;
        EXPECT_EQ(g.dir.read("ZTTITLE.HLD"), "held sound") << chosen;
    }
}

void MAKE_READONLY(const tempdir &dir) {
    for (const std::string &name : HOST_ORDER(dir.path)) chmod(dir.at(name).c_str(), 0444);
}

// A private file outside every game directory, for links out of one.
std::string OUTSIDE_FILE() {
    static tempdir outside;
    outside.write("private", "not the game's");
    chmod(outside.at("private").c_str(), 0600);
    return outside.at("private");
}

void LINK_OUT(const tempdir &d, const char *name) {
    std::remove(d.at(name).c_str());
    ASSERT_EQ(symlink(OUTSIDE_FILE().c_str(), d.at(name).c_str()), 0);
}

TEST(Install, EachFileNotInstalledIsNamedWithWhy) {
    struct row {
        const char *what, *chosen;
        void (*spoil)(const tempdir &);
        const char *lines;
        bool unchanged;       // no file of the game changed
        bool titleoff;        // but the title sound, switched off all the same
        bool xattrs = false;  // it sets DOS attributes, which not every file system keeps
        bool faulted = false; // a fault of the host no dry run can know of
    } rows[] = {
        {"a full installation", "TONEA.ADV", [](const tempdir &) {}, "", false},
        {"the driver file missing", "TONEB.ADV",
         [](const tempdir &d) { std::remove(d.at("TONEB.ADV").c_str()); },
         "HARVOX.ADV: not installed: TONEB.ADV is missing\n", true},
        // The entry of a descriptor HARVOX.ADD keeps the active driver, which is not there.
        {"the active driver chosen and missing", "HARVOX.ADV",
         [](const tempdir &d) { std::remove(d.at("HARVOX.ADV").c_str()); },
         "HARVOX.ADV: not installed: HARVOX.ADV is missing\n", true},
        // A driver file the copy's search does not find is as good as missing, said as it is.
        {"the driver file hidden", "TONEB.ADV",
         [](const tempdir &d) { ASSERT_TRUE(SET_DOSATTRIB(d.at("TONEB.ADV"), "0x2")); },
         "HARVOX.ADV: not installed: TONEB.ADV is marked hidden\n", true, false, true},
        {"the driver file a system file", "TONEB.ADV",
         [](const tempdir &d) { ASSERT_TRUE(SET_DOSATTRIB(d.at("TONEB.ADV"), "0x4")); },
         "HARVOX.ADV: not installed: TONEB.ADV is marked as a system file\n", true, false, true},
        {"the driver file a link out of the game", "TONEB.ADV",
         [](const tempdir &d) { LINK_OUT(d, "TONEB.ADV"); },
         "HARVOX.ADV: not installed: TONEB.ADV is a link out of the game directory\n", true},
        {"a music source missing", "TONEA.ADV",
         [](const tempdir &d) { std::remove(d.at("ZT1-MT32.XMI").c_str()); },
         "LAUNCH.XMI: not installed: ZT1-MT32.XMI is missing\n", false},
        {"a music source hidden", "TONEA.ADV",
         [](const tempdir &d) { ASSERT_TRUE(SET_DOSATTRIB(d.at("ZTA-MT32.XMI"), "0x6")); },
         "TITLE.XMI: not installed: ZTA-MT32.XMI is marked as a system file\n", false, false, true},
        {"a music source a link out of the game", "TONEA.ADV",
         [](const tempdir &d) { LINK_OUT(d, "ZT2-MT32.XMI"); },
         "ZT.XMI: not installed: ZT2-MT32.XMI is a link out of the game directory\n", false},
        // The close that puts the copied driver on the disk: after the plan's closes of the four
        // sources and the four files they are compared with, and the copy's of its source, at
        // its sync and at the close itself.
        {"the driver's sync finds the disk full", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x3E, 10, ENOSPC); },
         "HARVOX.ADV: not installed whole: the disk is full\n", false, false, false, true},
        {"the driver's close finds the quota spent", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x3E, 11, EDQUOT); },
         "HARVOX.ADV: not installed whole: the disk is full\n", false, false, false, true},
        {"both title sounds, switching off", "TONEA.ADV",
         [](const tempdir &d) { d.write("ZTTITLE.HLD", "held sound"); },
         "ZTTITLE.SND: not renamed to ZTTITLE.HLD, which is there too\n", false},
        {"both title sounds, switching on", "CARDA.ADV",
         [](const tempdir &d) { d.write("ZTTITLE.HLD", "held sound"); },
         "ZTTITLE.HLD: not renamed to ZTTITLE.SND, which is there too\n", false},
        // As a copy from a CD leaves a game.
        {"every file read-only", "TONEA.ADV", MAKE_READONLY,
         "HARVOX.XMI: not removed: the file is read-only\n"
         "HARVOX.ADV: not installed: the file is read-only\n"
         "TITLE.XMI: not installed: the file is read-only\n"
         "LAUNCH.XMI: not installed: the file is read-only\n"
         "ZT.XMI: not installed: the file is read-only\n",
         true},
        {"the speaker driver over a read-only driver", "BEEPER.ADV",
         [](const tempdir &d) { chmod(d.at("HARVOX.ADV").c_str(), 0444); },
         "HARVOX.ADV: not removed: the file is read-only\n", true},
        // The host refuses the one rename of an ordinary driver's installation, either way.
        {"the title sound's rename refused", "FMCARD.ADV",
         [](const tempdir &) { FAULT_INJECT(0x56, 1, EPERM); },
         "ZTTITLE.SND: the title sound is still on: the file could not be renamed\n", false, false,
         false, true},
        {"the title sound's rename back refused", "CARDA.ADV",
         [](const tempdir &d) {
             std::rename(d.at("ZTTITLE.SND").c_str(), d.at("ZTTITLE.HLD").c_str());
             FAULT_INJECT(0x56, 1, EPERM);
         },
         "ZTTITLE.HLD: the title sound is still off: the file could not be renamed\n", false, false,
         false, true},
    };
    tempdir probe;
    probe.write("probe", "");
    bool xattrs = SET_DOSATTRIB(probe.at("probe"), "0");
    for (const row &r : rows) {
        if (r.xattrs && !xattrs) {
            std::printf("[ SKIPPED  ] %s: no user xattrs on this file system\n", r.what);
            continue;
        }
        game g;
        r.spoil(g.dir);
        std::string before = g.dir.state();
        if (r.faulted)
            g.INSTALL_CHOSEN(r.chosen);
        else
            g.FORESEE_THEN_INSTALL(r.chosen, r.what);
        EXPECT_EQ(g.MISSED(), r.lines) << r.what;
        if (r.unchanged) {
            EXPECT_EQ(g.dir.state(), r.titleoff ? TITLE_SOUND_OFF(before) : before) << r.what;
        }
    }
}

// What can be known to fail is found before the first change: a file the installation deletes
// or replaces that is read-only stops it, every file as it was. A read-only file whose name
// alone changes, or that is kept, stops nothing.
TEST(Install, AReadOnlyFileToDeleteOrReplaceStopsItBeforeAnyChange) {
    struct row {
        const char *readonly, *chosen, *lines;
        bool started;
    } rows[] = {
        {"HARVOX.XMI", "TONEA.ADV", "HARVOX.XMI: not removed: the file is read-only\n", false},
        {"HARVOX.ADV", "TONEA.ADV", "HARVOX.ADV: not installed: the file is read-only\n", false},
        {"HARVOX.ADV", "BEEPER.ADV",
         "HARVOX.ADV: not removed: the file is read-only\n"
         "ZT.XMI: not installed: ZT2-HARV.XMI is missing\n",
         false},
        {"TITLE.XMI", "TONEA.ADV", "TITLE.XMI: not installed: the file is read-only\n", false},
        {"LAUNCH.XMI", "CARDA.ADV",
         "LAUNCH.XMI: not installed: the file is read-only\n"
         "ZT.XMI: not installed: ZT2-HARV.XMI is missing\n",
         false},
        {"ZT.XMI", "TONEB.ADV", "ZT.XMI: not installed: the file is read-only\n", false},
        {"ZTTITLE.SND", "TONEA.ADV", "", true},
        // Its source missing, ZT.XMI is kept as it is.
        {"ZT.XMI", "FMCARD.ADV", "ZT.XMI: not installed: ZT2-HARV.XMI is missing\n", true},
    };
    for (const row &r : rows) {
        std::string what = std::string(r.readonly) + " read-only, " + r.chosen;
        game g;
        std::remove(g.dir.at("ZT2-HARV.XMI").c_str());
        chmod(g.dir.at(r.readonly).c_str(), 0444);
        std::string before = g.dir.state();
        g.FORESEE_THEN_INSTALL(r.chosen, what);
        EXPECT_EQ(g.MISSED(), r.lines) << what;
        EXPECT_EQ(g.done.unstarted, !r.started) << what;
        EXPECT_EQ(READONLYIN(g.done), !r.started) << what;
        EXPECT_EQ(g.dir.state() == before, !r.started) << what;
    }
}

// A name the installation removes, replaces or renames that DOS does not see, though the game may:
// nothing is written through it or anywhere else, and it is named with what is in the way.
TEST(Install, ANameInAFormDosDoesNotTakeStopsItBeforeAnyChange) {
    enum kind { LINKOUT, FIFO, DIRECTORY };
    struct row {
        const char *name, *chosen;
        kind k;
        const char *lines;
    } rows[] = {
        {"HARVOX.XMI", "TONEA.ADV", LINKOUT,
         "HARVOX.XMI: is a link out of the game directory: remove it\n"},
        {"HARVOX.XMI", "TONEA.ADV", FIFO,
         "HARVOX.XMI: is no file but a FIFO, a socket or a device: remove it\n"},
        {"HARVOX.XMI", "TONEA.ADV", DIRECTORY, "HARVOX.XMI: is a directory: remove it\n"},
        {"HARVOX.ADV", "TONEA.ADV", LINKOUT,
         "HARVOX.ADV: is a link out of the game directory: remove it\n"},
        {"HARVOX.ADV", "BEEPER.ADV", FIFO,
         "HARVOX.ADV: is no file but a FIFO, a socket or a device: remove it\n"},
        {"ZTTITLE.SND", "TONEA.ADV", LINKOUT,
         "ZTTITLE.SND: is a link out of the game directory: remove it\n"},
        // The name the title sound is renamed to, and the one it is renamed from.
        {"ZTTITLE.HLD", "TONEA.ADV", LINKOUT,
         "ZTTITLE.HLD: is a link out of the game directory: remove it\n"},
        {"ZTTITLE.HLD", "CARDA.ADV", FIFO,
         "ZTTITLE.HLD: is no file but a FIFO, a socket or a device: remove it\n"},
        {"TITLE.XMI", "TONEA.ADV", LINKOUT,
         "TITLE.XMI: is a link out of the game directory: remove it\n"},
        {"LAUNCH.XMI", "CARDA.ADV", FIFO,
         "LAUNCH.XMI: is no file but a FIFO, a socket or a device: remove it\n"},
        {"ZT.XMI", "TONEC.ADV", DIRECTORY, "ZT.XMI: is a directory: remove it\n"},
    };
    for (const row &r : rows) {
        std::string what = std::string(r.name) + " in the way, " + r.chosen;
        game g;
        std::remove(g.dir.at(r.name).c_str());
        if (r.k == LINKOUT) LINK_OUT(g.dir, r.name);
        if (r.k == FIFO) {
            ASSERT_EQ(mkfifo(g.dir.at(r.name).c_str(), 0644), 0);
        }
        if (r.k == DIRECTORY) g.dir.mkdir(r.name);
        std::string before = g.dir.state();
        g.FORESEE_THEN_INSTALL(r.chosen, what);
        EXPECT_EQ(g.MISSED(), r.lines) << what;
        EXPECT_TRUE(g.done.unstarted) << what;
        EXPECT_FALSE(READONLYIN(g.done)) << what;
        EXPECT_EQ(g.dir.state(), before) << what;
    }
}

// Each step of the installation's plan, from the directory as it stands.
TEST(Install, ThePlanSaysWhatTheInstallationWillDoToEachName) {
    struct row {
        const char *chosen;
        void (*spoil)(const tempdir &);
        const char *plan;
    } rows[] = {
        {"TONEA.ADV", [](const tempdir &) {},
         "delete HARVOX.XMI\nreplace HARVOX.ADV TONEA.ADV\nrename ZTTITLE.SND ZTTITLE.HLD\n"
         "replace TITLE.XMI ZTA-MT32.XMI\nreplace LAUNCH.XMI ZT1-MT32.XMI\n"
         "replace ZT.XMI ZT2-MT32.XMI\n"},
        {"BEEPER.ADV",
         [](const tempdir &d) {
             std::remove(d.at("HARVOX.XMI").c_str());
             std::remove(d.at("ZT2-HARV.XMI").c_str());
         },
         "delete HARVOX.ADV\nrename ZTTITLE.SND ZTTITLE.HLD\n"
         "replace TITLE.XMI ZTA-HARV.XMI\n"
         "replace LAUNCH.XMI ZT1-HARV.XMI\nkeep ZT.XMI\n"},
        {"CARDA.ADV",
         [](const tempdir &d) {
             std::remove(d.at("HARVOX.ADV").c_str());
             std::rename(d.at("ZTTITLE.SND").c_str(), d.at("ZTTITLE.HLD").c_str());
         },
         "delete HARVOX.XMI\nreplace HARVOX.ADV CARDA.ADV\nrename ZTTITLE.HLD ZTTITLE.SND\n"
         "replace TITLE.XMI ZTA-HARV.XMI\nreplace LAUNCH.XMI ZT1-HARV.XMI\n"
         "replace ZT.XMI ZT2-HARV.XMI\n"},
        {"CARDB.ADV", [](const tempdir &d) { std::remove(d.at("HARVOX.XMI").c_str()); },
         "replace HARVOX.ADV CARDB.ADV\nkeep ZTTITLE.SND\n"
         "replace TITLE.XMI ZTA-HARV.XMI\n"
         "replace LAUNCH.XMI ZT1-HARV.XMI\nreplace ZT.XMI ZT2-HARV.XMI\n"},
    };
    for (const row &r : rows) {
        game g;
        r.spoil(g.dir);
        std::memset(MD, 0, sizeof MD);
        std::strcpy(MD[0].file, r.chosen);
        SOUND = 0;
        int16_t Roland = CLASSIFY();
        PLAN plan;
        PLANINSTALL(r.chosen, Roland, BEEPER, plan);
        std::string said;
        for (int16_t i = 0; i < plan.n; i++) {
            const PLANSTEP &s = plan.step[i];
            if (!CHANGES(s) && !s.there) continue;
            said += std::string(PLANWORDS[s.act]) + " " + s.name;
            if (s.act == PLAN_REPLACE || s.act == PLAN_RENAME) said += std::string(" ") + s.other;
            said += "\n";
        }
        EXPECT_EQ(said, r.plan) << r.chosen;
    }
}

// What the dry run tells of each name: a delete only of a file there, a replace only where the
// bytes are not the source's already (a music name not there comes to be), keep for the rest.
TEST(Install, ADryRunTellsEachChangeAndEachNameKept) {
    struct row {
        const char *what, *chosen;
        void (*spoil)(game &);
        const char *plan, *missed;
    } rows[] = {
        {"as found", "TONEA.ADV", [](game &) {},
         "delete\tHARVOX.XMI\nreplace\tHARVOX.ADV\tTONEA.ADV\nrename\tZTTITLE.SND\tZTTITLE.HLD\n"
         "replace\tTITLE.XMI\tZTA-MT32.XMI\nreplace\tLAUNCH.XMI\tZT1-MT32.XMI\n"
         "replace\tZT.XMI\tZT2-MT32.XMI\n",
         ""},
        {"installed already", "TONEA.ADV", [](game &g) { g.INSTALL_CHOSEN("TONEA.ADV"); },
         "keep\tHARVOX.ADV\nkeep\tZTTITLE.HLD\nkeep\tTITLE.XMI\nkeep\tLAUNCH.XMI\nkeep\tZT.XMI\n",
         ""},
        {"one music file the source's, another not there", "CARDA.ADV",
         [](game &g) {
             g.dir.write("LAUNCH.XMI", "ZT1-HARV");
             std::remove(g.dir.at("ZT.XMI").c_str());
         },
         "delete\tHARVOX.XMI\nreplace\tHARVOX.ADV\tCARDA.ADV\nkeep\tZTTITLE.SND\n"
         "replace\tTITLE.XMI\tZTA-HARV.XMI\nkeep\tLAUNCH.XMI\nreplace\tZT.XMI\tZT2-HARV.XMI\n",
         ""},
        {"nothing to delete, a source missing", "BEEPER.ADV",
         [](game &g) {
             for (const char *name : {"HARVOX.XMI", "HARVOX.ADV", "ZT2-HARV.XMI"})
                 std::remove(g.dir.at(name).c_str());
         },
         "rename\tZTTITLE.SND\tZTTITLE.HLD\nreplace\tTITLE.XMI\tZTA-HARV.XMI\n"
         "replace\tLAUNCH.XMI\tZT1-HARV.XMI\nkeep\tZT.XMI\n",
         "ZT.XMI: not installed: ZT2-HARV.XMI is missing\n"},
        {"both title sounds", "FMCARD.ADV",
         [](game &g) { g.dir.write("ZTTITLE.HLD", "held sound"); },
         "delete\tHARVOX.XMI\nreplace\tHARVOX.ADV\tFMCARD.ADV\nkeep\tZTTITLE.SND\n"
         "replace\tTITLE.XMI\tZTA-HARV.XMI\nreplace\tLAUNCH.XMI\tZT1-HARV.XMI\n"
         "replace\tZT.XMI\tZT2-HARV.XMI\n",
         "ZTTITLE.SND: not renamed to ZTTITLE.HLD, which is there too\n"},
        {"the driver missing", "TONEB.ADV",
         [](game &g) { std::remove(g.dir.at("TONEB.ADV").c_str()); }, "",
         "HARVOX.ADV: not installed: TONEB.ADV is missing\n"},
    };
    for (const row &r : rows) {
        game g;
        r.spoil(g);
        g.INSTALL_CHOSEN(r.chosen, true);
        EXPECT_EQ(PLAN_LINES(g.done), r.plan) << r.what;
        EXPECT_EQ(g.MISSED(), r.missed) << r.what;
    }
}

// Each cause a failed copy can have, as the host gives it; the files of a game run by its owner.
TEST(Install, EachCauseOfAFailedCopyIsNamed) {
    struct row {
        const char *what, *chosen;
        void (*spoil)(const tempdir &);
        const char *lines;
    } rows[] = {
        {"the driver there but not to be opened", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x3D, 1, EACCES); },
         "HARVOX.ADV: not installed: TONEA.ADV cannot be read: the system refuses to read it\n"},
        {"the active driver's creation refused", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x3C, 1, EACCES); },
         "HARVOX.ADV: not installed: the file cannot be written\n"},
        // A copy's write that fits no more: the disk full, or the file at its largest size,
        // which a disk with room left meets all the same.
        {"the driver's write finds the disk full", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x40, 1, ENOSPC); },
         "HARVOX.ADV: not installed whole: the disk is full\n"},
        {"the driver's write meets the limit on a file's size", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x40, 1, EFBIG); },
         "HARVOX.ADV: not installed whole: it reached the limit on a file's size\n"},
        // The default handler of the critical error fails the call: the plan's read of the
        // driver, before any change.
        {"a disk error reading the driver", "TONEA.ADV",
         [](const tempdir &) { FAULT_INJECT(0x3F, 1, EIO); },
         "HARVOX.ADV: not installed: TONEA.ADV cannot be read: the disk failed to read it\n"},
        {"no memory left for the copy's buffer", "TONEA.ADV",
         [](const tempdir &) { DOS_ALLOC(DOS_ALLOC(0xFFFF).dx); },
         "HARVOX.ADV: not installed: not enough memory\n"
         "TITLE.XMI: not installed: not enough memory\n"
         "LAUNCH.XMI: not installed: not enough memory\n"
         "ZT.XMI: not installed: not enough memory\n"},
    };
    for (const row &r : rows) {
        game g;
        r.spoil(g.dir);
        g.INSTALL_CHOSEN(r.chosen);
        FAULT_CLEAR();
        EXPECT_EQ(g.MISSED(), r.lines) << r.what;
    }
    game g;
    std::string before = g.dir.state();
    rows[0].spoil(g.dir);
    g.INSTALL_CHOSEN(rows[0].chosen);
    EXPECT_EQ(g.dir.state(), before) << "a driver that cannot be read changes nothing";
}

TEST(Install, AMissingMusicSourceKeepsItsMusicNamesOldContents) {
    game g;
    std::remove(g.dir.at("ZT1-MT32.XMI").c_str());
    g.FORESEE_THEN_INSTALL("TONEA.ADV", "ZT1-MT32.XMI missing");
    EXPECT_EQ(g.dir.read("TITLE.XMI"), "ZTA-MT32");
    EXPECT_EQ(g.dir.read("LAUNCH.XMI"), "old music");
    EXPECT_EQ(g.dir.read("ZT.XMI"), "ZT2-MT32");
}

// A descriptor HARVOX.ADD makes the active driver a choice of its own: chosen, it stays as it is
// instead of being deleted before it could be copied.
TEST(Install, TheActiveDriverChosenUnderItsOwnNameIsKept) {
    game g;
    g.dir.write("HARVOX.ADD", "The driver installed now\r\n");
    int16_t n = GETSOUNDFILES();
    SOUND = -1;
    for (int16_t i = 0; i < n; i++)
        if (std::strcmp(MD[i].file, "HARVOX.ADV") == 0) SOUND = i;
    ASSERT_GE(SOUND, 0);
    INSTALL_SOUND(g.done);
    EXPECT_EQ(g.dir.read("HARVOX.ADV"), "old driver");
    EXPECT_FALSE(g.dir.exists("HARVOX.XMI"));
    EXPECT_TITLE_SOUND(g.dir, false, "HARVOX");
    EXPECT_MUSIC_SET(g.dir, "HARV", "HARVOX");

    g.FORESEE_THEN_INSTALL("harvox.adv", "harvox.adv");
    EXPECT_EQ(g.dir.read("HARVOX.ADV"), "old driver");
}

// In steps short enough to pass between the changes of one installation, in a big directory.
TEST_F(CoarseStamps, AnInstallationReadsTheDirectoryAgainAtMostOncePerChange) {
    DIRSTAMPS_ROUNDED(1ms);
    game g;
    for (int i = 0; i < 2000; i++)
        g.dir.write(std::string("F").append(std::to_string(i)) + ".DAT", "");
    ASSERT_TRUE(WAIT_UNTIL_KEPT(g.dir.path));
    unsigned before = DIRECTORY_READS();
    // Four changes: the driver music and the active driver deleted, the active driver created,
    // the title sound renamed.
    g.INSTALL_CHOSEN("TONEA.ADV");
    EXPECT_INSTALLED(g.dir, "TONEA", false, "MT32", "TONEA");
    EXPECT_LE(DIRECTORY_READS() - before, 4u);
}

struct Copy : DosFs {};

TEST_F(Copy, AWildcardSourceEndsAsItsLastMatchInDirectoryOrder) {
    for (const char *name : {"DATA2.BIN", "data1.bin", "DATA3.BIN", "OTHER.BIN"})
        c.write(name, name);
    c.write("DEST.BIN", "old");
    COPY("DATA?.BIN", "DEST.BIN");
    std::string last;
    for (const std::string &host : HOST_ORDER(c.path))
        if (DOS_MATCH("DATA?.BIN", DOSNAME_OF(host))) last = host;
    EXPECT_EQ(c.read("DEST.BIN"), last);
    EXPECT_EQ(HOST_ORDER(c.path).size(), 5u);
}

TEST_F(Copy, ASourceWithADriveAndDirectoryIsReadFromThere) {
    tempdir d;
    d.mkdir("MUSIC");
    d.write("MUSIC/ZTA-HARV.XMI", "from D");
    DRIVE_MAP(3, d.path);
    c.mkdir("GAME");
    c.write("GAME/ZTA-HARV.XMI", "from C");
    SET_DRIVE_CWD(2, "GAME");
    COPY("D:\\MUSIC\\ZTA-*.XMI", "TITLE.XMI");
    EXPECT_EQ(c.read("GAME/TITLE.XMI"), "from D");
    COPY("ZTA-HARV.XMI", "C:\\LAUNCH.XMI");
    EXPECT_EQ(c.read("LAUNCH.XMI"), "from C");
    EXPECT_EQ(HOST_ORDER(d.path + "/MUSIC").size(), 1u);
}

// Nothing to copy, or nowhere to copy to: nothing changes.
TEST_F(Copy, NoMatchOrNoFileToCopyToChangesNothing) {
    c.write("DEST.BIN", "old");
    c.write("SRC.BIN", "new");
    c.mkdir("SUB");
    COPY("NOSUCH.BIN", "DEST.BIN");
    COPY("*.NONE", "DEST.BIN");
    COPY("SRC.BIN", "SUB\\");
    COPY("SRC.BIN", "SUB");
    COPY("SRC.BIN", "C:");
    EXPECT_EQ(c.read("DEST.BIN"), "old");
    EXPECT_TRUE(HOST_ORDER(c.at("SUB")).empty());
    EXPECT_EQ(HOST_ORDER(c.path).size(), 3u);
}

} // namespace
