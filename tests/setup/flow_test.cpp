// The run from start to end, in process: what it leaves on the screen, in the console and in
// DOS's current drive and directory.
#include <cstring>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/dos/critical.h"
#include "platform/dos/drives.h"
#include "platform/dos/testswitch.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/gamedir.h"
#include "tests/support/screen.h"
#include "tests/support/setuprun.h"
#include "tests/support/tempdir.h"

namespace {

struct Flow : testing::Test {
    tempdir game;
};

TEST_F(Flow, NoDescriptorsLeavesScreenAndDirectoryAsTheyWere) {
    game.mkdir("SUB");
    BOOT_FOR_TEST(game.path);
    // Drives count from 0 for A:, so 2 is C:.
    SET_DRIVE_CWD(2, "SUB");
    std::vector<uint16_t> before = USERPAGE();
    std::string out;
    EXPECT_EQ(RUN_SETUP(out), 2);
    EXPECT_EQ(out, "No music drivers found.\n");
    EXPECT_USERPAGE(before);
    EXPECT_EQ(CURRENT_DIR(), "C:\\SUB");
}

TEST_F(Flow, ScansTheProgramsDirectoryFromAnotherDrive) {
    game.write("TONEA.ADD", "Tone A\r\n");
    tempdir elsewhere;
    elsewhere.mkdir("WORK");
    // A descriptor on the current drive, which the scan must not list.
    elsewhere.write("OTHER.ADD", "Other\r\n");
    BOOT_FOR_TEST(game.path);
    DRIVE_MAP(3, elsewhere.path);
    SET_CURRENT_DRIVE(3);
    SET_DRIVE_CWD(3, "WORK");
    std::vector<uint16_t> before = USERPAGE();
    std::string out;
    // No keys were given, and the end of input reads as Esc in the selector.
    EXPECT_EQ(RUN_SETUP(out), 1);
    EXPECT_EQ(out, "No driver selected.\n");
    EXPECT_EQ(std::string(MD[0].file), "TONEA.ADV");
    EXPECT_EQ(MD[1].file[0], 0);
    EXPECT_USERPAGE(before);
    EXPECT_EQ(CURRENT_DIR(), "D:\\WORK");
}

TEST_F(Flow, AChoiceInstallsAndLeavesTheScreenAsItWas) {
    game.write("TONEA.ADD", "Tone A\r\n");
    game.write("TONEA.ADV", "driver A");
    game.write("CARDA.ADD", "Card A\r\n");
    game.write("CARDA.ADV", "driver C");
    GAME_MUSIC(game);
    // Card A sorts first: Down, then Enter.
    BOOT_FOR_TEST(game.path, std::string("\0P\r", 3));
    std::vector<uint16_t> before = USERPAGE();
    std::string out;
    EXPECT_EQ(RUN_SETUP(out), 0);
    EXPECT_EQ(out, "");
    // Entries count from 0: Card A is 0, and one Down reaches Tone A at 1.
    EXPECT_EQ(SOUND, 1);
    EXPECT_EQ(ABORTED, 0);
    EXPECT_EQ(game.read("HARVOX.ADV"), "driver A");
    EXPECT_USERPAGE(before);
}

// --install's way through the flow: the entry its word names, chosen from the one catalogue of
// the run, reached by the keys typed once that catalogue is read.
struct Scripted : Flow {
    void TearDown() override {
        SCRIPTCHOICE = nullptr;
        FAULT_CLEAR();
    }
};

int16_t TONEA_BY_KEYS(int16_t count) {
    return CHOOSEBYKEYS("TONEA", count);
}

// Whatever host call fails, and however, the run installs the driver named or none: never
// another, and never status 0 without it whole.
TEST_F(Scripted, NoFaultOfAHostCallInstallsAnotherDriver) {
    SCRIPTCHOICE = TONEA_BY_KEYS;
    GAME_FILL(game);
    BOOT_FOR_TEST(game.path);
    FAULT_CLEAR();
    std::string out;
    ASSERT_EQ(RUN_SETUP(out), 0);
    unsigned calls = FAULT_COUNT();
    ASSERT_GT(calls, 50u);
    for (int err : {EIO, EACCES}) {
        for (unsigned nth = 1; nth <= calls; nth++) {
            std::string what = std::to_string(nth) + (err == EIO ? " EIO" : " EACCES");
            tempdir dir;
            GAME_FILL(dir);
            BOOT_FOR_TEST(dir.path);
            FAULT_INJECT(0, nth, err);
            int status = RUN_SETUP(out);
            FAULT_CLEAR();
            EXPECT_TRUE(status >= 0 && status <= 6 && status != 4 && status != 5)
                << what << ": " << status;
            std::string active = dir.read("HARVOX.ADV");
            EXPECT_TRUE(active == "old driver" || std::string("TONEA").starts_with(active))
                << what << ": " << active;
            if (status == 0) EXPECT_INSTALLED(dir, "TONEA", false, "MT32", what);
        }
    }
}

// Under the same fault of any host call, the dry run foretells the installation: the two look
// alike up to the check before the first change, so they end alike, say the same lines, and the
// plan told is the one carried out. A fault is never a file hidden, missing or none.
TEST_F(Scripted, UnderAnyFaultTheDryRunForetellsTheInstallation) {
    SCRIPTCHOICE = TONEA_BY_KEYS;
    GAME_FILL(game);
    BOOT_FOR_TEST(game.path);
    FAULT_CLEAR();
    std::string out;
    ASSERT_EQ(RUN_SETUP(out, true), 0);
    unsigned looks = FAULT_COUNT();
    for (int err : {EIO, EACCES, ENOSPC, EINTR}) {
        for (unsigned nth = 1; nth <= looks; nth++) {
            std::string what = std::to_string(nth) + " " + std::strerror(err);
            tempdir dry, done;
            GAME_FILL(dry);
            GAME_FILL(done);
            gamefiles before = GAME_FILES(done);
            std::string unchanged = done.state();
            BOOT_FOR_TEST(dry.path);
            FAULT_INJECT(0, nth, err);
            int drystatus = RUN_SETUP(out, true);
            std::string plan = PLAN_LINES(RUN_PLAN), lines = MISSED_LINES(RUN_PLAN);
            bool unstarted = RUN_PLAN.F && RUN_PLAN.unstarted;
            const diskfault *f = TERMINATING_FAULT();
            std::string fault =
                f ? f->path.substr(dry.path.size()) + " " + std::to_string(f->err) : "";
            BOOT_FOR_TEST(done.path);
            FAULT_INJECT(0, nth, err);
            EXPECT_EQ(RUN_SETUP(out), drystatus) << what << ": " << lines;
            FAULT_CLEAR();
            EXPECT_EQ(MISSED_LINES(RUN_PLAN), lines) << what;
            f = TERMINATING_FAULT();
            EXPECT_EQ(f ? f->path.substr(done.path.size()) + " " + std::to_string(f->err) : "",
                      fault)
                << what;
            if (unstarted) {
                EXPECT_EQ(done.state(), unchanged) << what;
            }
            if (drystatus == 0 || (drystatus == 6 && !unstarted)) {
                EXPECT_EQ(PLAN_APPLIED(before, plan), GAME_FILES(done)) << what << ":\n" << plan;
            }
            for (const char *wrong : {"hidden", "missing", "system file", "no such"})
                EXPECT_EQ(lines.find(wrong), std::string::npos) << what << ": " << lines;
        }
    }
}

// A disk error while the game directory is listed is one, met as the menu meets it: the prompt,
// and Terminate at the end of the keys; no driver is taken for missing.
TEST_F(Scripted, ADiskErrorListingTheDirectoryIsMetAtThePrompt) {
    SCRIPTCHOICE = TONEA_BY_KEYS;
    GAME_FILL(game);
    std::string before = game.state();
    // The search, then a descriptor's open and its read.
    for (uint8_t function : {0x4E, 0x3D, 0x3F}) {
        BOOT_FOR_TEST(game.path);
        FAULT_INJECT(function, 1, EIO);
        std::string out;
        EXPECT_EQ(RUN_SETUP(out), 3) << int(function);
        EXPECT_EQ(out, "") << int(function);
        ASSERT_NE(TERMINATING_FAULT(), nullptr);
        EXPECT_EQ(TERMINATING_FAULT()->err, EIO);
        // The directory itself, or the descriptor in it.
        EXPECT_EQ(TERMINATING_FAULT()->path.rfind(game.path, 0), 0u) << TERMINATING_FAULT()->path;
        EXPECT_EQ(game.state(), before) << int(function);
    }
}

// Keys that bring the bar elsewhere than the entry named install nothing, nor does a word that
// names none; the screen is put back as it was.
TEST_F(Scripted, TheEntryNamedIsInstalledOnlyWhenTheBarEndsOnIt) {
    struct row {
        int16_t (*choice)(int16_t);
        const char *err;
    } rows[] = {
        {[](int16_t count) {
             CHOOSEBYKEYS("CARDA", count);
             return ENTRYNAMED("TONEA", count);
         },
         "harvox-setup: TONEA.ADV: the menu's bar did not come to it; no file was changed\n"},
        {[](int16_t count) { return CHOOSEBYKEYS("NOSUCH", count); }, ""},
    };
    GAME_FILL(game);
    std::string before = game.state();
    for (const row &r : rows) {
        SCRIPTCHOICE = r.choice;
        BOOT_FOR_TEST(game.path);
        std::vector<uint16_t> page = USERPAGE();
        std::string out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RUN_SETUP(out), 1);
        std::fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
        EXPECT_EQ(out, "");
        EXPECT_EQ(game.state(), before);
        EXPECT_USERPAGE(page);
    }
}

TEST(EntryNamed, ADriverFileBeforeANumber) {
    std::memset(MD, 0, sizeof MD);
    const char *files[] = {"BEEPER.ADV", "01.ADV", "TONEA.ADV"};
    for (int i = 0; i < 3; i++) std::strcpy(MD[i].file, files[i]);
    struct row {
        const char *word;
        int16_t entry;
    } rows[] = {{"01", 1},
                {"01.adv", 1},
                {"1", 0},
                {"001", 0},
                {"3", 2},
                {"tonea", 2},
                {"Tonea.Adv", 2},
                {"4", -1},
                {"0", -1},
                {"0001", 0},
                {"00000000000000000000001", 0},
                {"1000", -1},
                {"TONEA.", -1},
                {"", -1},
                {"TONE", -1},
                {"-1", -1}};
    for (const row &r : rows) EXPECT_EQ(ENTRYNAMED(r.word, 3), r.entry) << r.word;
    // The catalogue's last of a hundred, in three digits.
    EXPECT_EQ(ENTRYNAMED("100", MAXDRIVERS), MAXDRIVERS - 1);
    EXPECT_EQ(ENTRYNAMED("0100", MAXDRIVERS), MAXDRIVERS - 1);
}

} // namespace
