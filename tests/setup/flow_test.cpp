// The run from start to end, in process: what it leaves on the screen, in the console and in
// DOS's current drive and directory.
#include <gtest/gtest.h>

#include "platform/dos/drives.h"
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

} // namespace
