// The run from start to end, in process: what it leaves on the screen, in the console and in
// DOS's current drive and directory.
#include <cstring>
#include <gtest/gtest.h>

#include "doscalls/doscalls.h"
#include "platform/hostfs.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/screen.h"
#include "tests/support/tempdir.h"
#include "textwin/conio.h"

namespace {

struct Flow : testing::Test {
    tempdir game;

    // The user's screen before the run: a pattern in many attributes, a small window and the
    // cursor inside it.
    void USERPAGE() {
        for (int i = 0; i < 2000; i++)
            poke(VIDEO_SEG, uint16_t(i * 2), uint16_t((i % 251 + 1) << 8 | (33 + i % 90)));
        window(5, 5, 40, 12);
        textattr(0x1E);
        gotoxy(3, 4);
    }

    int RUN(std::string &out) {
        std::memset(MD, 0, sizeof MD);
        testing::internal::CaptureStdout();
        int status = MACHINE_RUN(MAIN);
        out = testing::internal::GetCapturedStdout();
        return status;
    }

    void EXPECT_UNTOUCHED(const std::vector<uint16_t> &before) {
        std::vector<uint16_t> after = PAGE();
        for (size_t i = 0; i < after.size(); i++) ASSERT_EQ(after[i], before[i]) << "cell " << i;
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.winleft, 5);
        EXPECT_EQ(ti.wintop, 5);
        EXPECT_EQ(ti.winright, 40);
        EXPECT_EQ(ti.winbottom, 12);
        EXPECT_EQ(ti.attribute, 0x1E);
        EXPECT_EQ(wherex(), 3);
        EXPECT_EQ(wherey(), 4);
        EXPECT_TRUE(BIOS_CURSORVISIBLE());
    }

    std::string CURRENT() {
        farptr buf = TESTSTR("", 1);
        CURRENTPATH(buf);
        return FARSTR(buf);
    }
};

TEST_F(Flow, NoDescriptorsLeavesScreenAndDirectoryAsTheyWere) {
    game.mkdir("SUB");
    BOOT_FOR_TEST(game.path);
    SET_DRIVE_CWD(2, "SUB");
    USERPAGE();
    std::vector<uint16_t> before = PAGE();
    std::string out;
    EXPECT_EQ(RUN(out), 2);
    EXPECT_EQ(out, "No music drivers found.\n");
    EXPECT_UNTOUCHED(before);
    EXPECT_EQ(CURRENT(), "C:\\SUB");
}

TEST_F(Flow, ScansTheProgramsDirectoryFromAnotherDrive) {
    game.write("TONEA.ADD", "Tone A\r\n");
    tempdir elsewhere;
    elsewhere.mkdir("WORK");
    elsewhere.write("OTHER.ADD", "Other\r\n");
    BOOT_FOR_TEST(game.path);
    DRIVE_MAP(3, elsewhere.path);
    SET_CURRENT_DRIVE(3);
    SET_DRIVE_CWD(3, "WORK");
    USERPAGE();
    std::vector<uint16_t> before = PAGE();
    std::string out;
    EXPECT_EQ(RUN(out), 1);
    EXPECT_EQ(out, "No driver selected.\n");
    EXPECT_EQ(std::string(MD[0].file), "TONEA.ADV");
    EXPECT_EQ(MD[1].file[0], 0);
    EXPECT_UNTOUCHED(before);
    EXPECT_EQ(CURRENT(), "D:\\WORK");
}

TEST_F(Flow, AChoiceInstallsAndLeavesTheScreenAsItWas) {
    game.write("TONEA.ADD", "Tone A\r\n");
    game.write("TONEA.ADV", "driver A");
    game.write("CARDA.ADD", "Card A\r\n");
    game.write("CARDA.ADV", "driver C");
    // Card A sorts first: Down, then Enter.
    BOOT_FOR_TEST(game.path, std::string("\0P\r", 3));
    USERPAGE();
    std::vector<uint16_t> before = PAGE();
    std::string out;
    EXPECT_EQ(RUN(out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(SOUND, 1);
    EXPECT_EQ(ABORTED, 0);
    EXPECT_EQ(game.read("HARVOX.ADV"), "driver A");
    EXPECT_UNTOUCHED(before);
}

} // namespace
