// Direct output to the text page, the cursor and the teletype, and the keyboard status.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/host/keysource.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

constexpr uint16_t BACKDROP = 0x072E; // '.' in grey on black: any cell written shows

struct Screen : testing::Test {
    tempdir c;
    void SetUp() override {
        BOOT_FOR_TEST(c.path);
        FILL(BACKDROP);
    }
    static void FILL(uint16_t cell) {
        for (int i = 0; i < SCREEN_COLS * SCREEN_ROWS; i++) poke(VIDEO_SEG, uint16_t(i * 2), cell);
    }
};

// The page as it should be: the backdrop, with `text` in `attr` from a column of a row.
std::vector<uint16_t> PAGE_WITH(int col, int row, const std::string &text, uint8_t attr) {
    std::vector<uint16_t> page(size_t(SCREEN_COLS) * SCREEN_ROWS, BACKDROP);
    for (size_t i = 0; i < text.size(); i++)
        page.at(size_t(row * SCREEN_COLS + col) + i) = uint16_t(attr << 8 | uint8_t(text[i]));
    return page;
}

std::vector<uint16_t> PAGE() {
    std::vector<uint16_t> page;
    for (int row = 0; row < SCREEN_ROWS; row++)
        for (int col = 0; col < SCREEN_COLS; col++) page.push_back(SCREEN_CELL(col, row));
    return page;
}

// The page past its 4000 bytes, which nothing may write.
std::string BEHIND_PAGE() {
    return std::string(reinterpret_cast<const char *>(FARADDR(VIDEO_SEG, 4000)), 200);
}

// A string at an offset other than 0, which would make it none for TPRINT.
farptr STR(const std::string &s) {
    farptr p = MK_FP(0x6000, 0x10);
    FARSTRCPY(p, s);
    return p;
}

std::string CURSOR() {
    uint8_t col, row;
    BIOS_GETCURSOR(&col, &row);
    return std::to_string(col) + "," + std::to_string(row);
}

TEST_F(Screen, TPrintWritesItsFieldAndCutsOffWhatLiesOutsideTheScreen) {
    const char *const none = nullptr;
    struct printcase {
        int x, y, ln;
        int col;            // where the field lands
        const char *string; // nullptr: no string (offset 0)
        std::string cells;  // what the field holds, in 1Fh
    } cases[] = {
        {0, 0, 0, 0, "Hi", "Hi "},
        {0, 0, 0, 0, none, ""},
        {5, 2, 10, 5, none, std::string(10, ' ')},
        {10, 3, 3, 10, "ABCDEF", "ABC"},
        {75, 1, 10, 75, "ABCDEFGHIJ", "ABCDE"},
        {-3, 0, 8, 0, "ABCDEFGH", "DEFGH"},
        {-10, 0, 100, 0, "ABCDEFGHIJKL", "KL" + std::string(78, ' ')},
        {-5, 0, 5, 0, "ABCDEFG", ""},
        {-5, 0, 6, 0, "ABCDEFG", "F"},
        {-5, 0, 10, 0, "AB", std::string(5, ' ')},
        {-5, 0, 0, 0, "ABCDEFG", "FG "},
        {0, 24, 3, 0, "xyz", "xyz"},
        {0, 25, 3, 0, "xyz", ""},
        {0, -1, 3, 0, "xyz", ""},
        {80, 0, 3, 0, "xyz", ""},
        {79, 0, 3, 79, "xyz", "x"},
        {0, 0, -1, 0, "xyz", ""},
        {-32768, 0, 32767, 0, "xyz", ""},
    };
    for (const printcase &k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) + " LN " +
                     std::to_string(k.ln) + " " + (k.string ? k.string : "no string"));
        FILL(BACKDROP);
        BIOS_SETCURSOR(7, 7);
        farptr s = k.string ? STR(k.string) : farptr{0, 0};
        // Only the low byte of COLOR counts.
        TPRINT(int16_t(k.x), int16_t(k.y), int16_t(k.ln), s, 0x551F);
        EXPECT_EQ(PAGE(), PAGE_WITH(k.col, k.y, k.cells, 0x1F));
        EXPECT_EQ(CURSOR(), "7,7");
    }
}

TEST_F(Screen, TPrintTakesAnOffsetOfZeroForNoStringWhateverItsSegment) {
    farptr s = TESTSTR("zz");
    ASSERT_EQ(s.off, 0);
    TPRINT(0, 0, 4, s, 0x1F);
    EXPECT_EQ(PAGE(), PAGE_WITH(0, 0, "    ", 0x1F));
    TPRINT(0, 0, 0, s, 0x1F);
    EXPECT_EQ(PAGE(), PAGE_WITH(0, 0, "    ", 0x1F));
}

TEST_F(Screen, TColorRunsOnIntoTheNextRowAndStopsAtTheScreensEnd) {
    std::string behind = BEHIND_PAGE();
    TCOLOR(70, 3, 20, 0x114E);
    std::vector<uint16_t> want = PAGE_WITH(70, 3, std::string(20, '.'), 0x4E);
    EXPECT_EQ(PAGE(), want);
    TCOLOR(5, 5, 0, 0x4E);
    EXPECT_EQ(PAGE(), want);
    FILL(BACKDROP);
    TCOLOR(70, 24, 20, 0x4E);
    EXPECT_EQ(PAGE(), PAGE_WITH(70, 24, std::string(10, '.'), 0x4E));
    TCOLOR(0, 30, 5, 0x4E);
    EXPECT_EQ(BEHIND_PAGE(), behind);
    BIOS_SETCURSOR(3, 4);
    TCOLOR(0, 0, 2000, 0x70);
    EXPECT_EQ(PAGE(), std::vector<uint16_t>(2000, 0x702E));
    EXPECT_EQ(CURSOR(), "3,4");
}

TEST_F(Screen, WritelnFollowsALineFeedWithACarriageReturnAndAddsNoLineEnd) {
    TEXTCURSOR(5, 3);
    WRITELN(STR("A\nB"));
    std::vector<uint16_t> want = PAGE_WITH(5, 3, "A", 0x07);
    want[size_t(4) * SCREEN_COLS] = 0x0742;
    EXPECT_EQ(PAGE(), want);
    EXPECT_EQ(CURSOR(), "1,4");
    TEXTCURSOR(0, 0);
    WRITELN(STR("AB"));
    EXPECT_EQ(CURSOR(), "2,0");
    WRITELN(STR("C\n"));
    EXPECT_EQ(CURSOR(), "0,1");
    // A carriage return of its own goes back without a line feed.
    WRITELN(STR("xy\rZ"));
    EXPECT_EQ(SCREEN_CELL(0, 1), 0x075A);
    EXPECT_EQ(CURSOR(), "1,1");
}

TEST_F(Screen, TextCursorTakesTheLowBytesUntested) {
    TEXTCURSOR(0x1234, 0xFF19);
    EXPECT_EQ(CURSOR(), "52,25");
}

TEST(KeyStat, SeesAWaitingKeyAndLeavesItForGetKey) {
    tempdir c;
    BOOT_FOR_TEST(c.path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    KEYBOARD_FROM_FD(fds[0]);
    EXPECT_EQ(KEYSTAT(), 0);
    ASSERT_EQ(write(fds[1], "x\0H", 3), 3);
    EXPECT_EQ(KEYSTAT(), 1);
    EXPECT_EQ(KEYSTAT(), 1);
    EXPECT_EQ(GETKEY(), 'x');
    EXPECT_EQ(KEYSTAT(), 1);
    EXPECT_EQ(GETKEY(), 328);
    EXPECT_EQ(KEYSTAT(), 0);
    // At the end of the input a key waits: the Esc that every read then gives.
    close(fds[1]);
    EXPECT_EQ(KEYSTAT(), 1);
    EXPECT_EQ(GETKEY(), 27);
    EXPECT_EQ(KEYSTAT(), 1);
    close(fds[0]);
}

TEST(KeyStat, SeesATerminalsKeyOnceItsSequenceIsWhole) {
    tempdir c;
    BOOT_FOR_TEST(c.path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    KEYBOARD_FROM_TERMINAL(fds[0]);
    ASSERT_EQ(write(fds[1], "\x1b[B", 3), 3);
    EXPECT_EQ(KEYSTAT(), 1);
    EXPECT_EQ(GETKEY(), 336);
    // A lone Esc is a key once the Esc delay has passed without more.
    ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
    int polls = 0;
    while (!KEYSTAT() && polls < 1000) polls++;
    EXPECT_EQ(GETKEY(), 27);
    EXPECT_EQ(KEYSTAT(), 0);
    close(fds[1]);
    close(fds[0]);
}

} // namespace
