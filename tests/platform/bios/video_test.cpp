// The BIOS teletype output on the text page.
#include <gtest/gtest.h>
#include <string>

#include "platform/bios/video.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

struct Teletype : testing::Test {
    tempdir c;
    void SetUp() override {
        BOOT_FOR_TEST(c.path);
        PAINT();
    }
    // Each row in an attribute of its own, with its letter in every cell.
    static void PAINT() {
        for (int row = 0; row < SCREEN_ROWS; row++)
            for (int col = 0; col < SCREEN_COLS; col++)
                poke(VIDEO_SEG, uint16_t((row * SCREEN_COLS + col) * 2),
                     uint16_t((0x10 + row) << 8 | ('a' + row)));
    }
};

void TYPE(const std::string &bytes) {
    for (char ch : bytes) BIOS_TELETYPE(uint8_t(ch));
}

std::string CURSOR() {
    uint8_t col, row;
    BIOS_GETCURSOR(&col, &row);
    return std::to_string(col) + "," + std::to_string(row);
}

// A character in the attribute the cells of a row were painted in.
uint16_t CELL(int row, char ch) {
    return uint16_t((0x10 + row) << 8 | uint8_t(ch));
}

TEST_F(Teletype, WritesAtTheCursorKeepingAttributesAndActsOnControlBytes) {
    struct typecase {
        int col, row;
        std::string bytes;
        std::string cursor;
        int checkcol, checkrow; // a cell, and the character it holds then
        char holds;
    } cases[] = {
        {10, 2, "AB", "12,2", 11, 2, 'B'},
        {10, 2, "A\r", "0,2", 10, 2, 'A'},
        {10, 2, "A\n", "11,3", 11, 3, 'd'},
        {10, 2, "\bX", "10,2", 9, 2, 'X'},
        {0, 2, "\bX", "1,2", 0, 2, 'X'},
        {10, 2, "\a", "10,2", 10, 2, 'c'},
        {79, 2, "AB", "1,3", 0, 3, 'B'},
        {3, 2, std::string("\0\x1b", 2), "5,2", 4, 2, '\x1b'},
        // A cursor beyond the screen writes on its last column and row.
        {200, 100, "Z", "0,24", 79, 23, 'Z'},
    };
    for (const typecase &k : cases) {
        SCOPED_TRACE(std::to_string(k.col) + "," + std::to_string(k.row) + " " + k.bytes);
        PAINT();
        BIOS_SETCURSOR(uint8_t(k.col), uint8_t(k.row));
        TYPE(k.bytes);
        EXPECT_EQ(CURSOR(), k.cursor);
        int attrrow = k.checkrow + (k.col == 200 ? 1 : 0); // that one scrolled
        EXPECT_EQ(SCREEN_CELL(k.checkcol, k.checkrow), CELL(attrrow, k.holds));
    }
}

TEST_F(Teletype, ScrollsTheScreenUpWhenTheCursorPassesTheBottomRow) {
    pokeb(VIDEO_SEG, (24 * SCREEN_COLS + 6) * 2 + 1, 0x4F);
    BIOS_SETCURSOR(5, 24);
    TYPE("Q\n");
    // Every row moved up one, with its attribute; the new bottom row blank in the attribute
    // of the cell the cursor stood on.
    for (int row = 0; row < SCREEN_ROWS - 1; row++) {
        SCOPED_TRACE(row);
        EXPECT_EQ(SCREEN_CELL(0, row), CELL(row + 1, char('a' + row + 1)));
        EXPECT_EQ(SCREEN_CELL(79, row), CELL(row + 1, char('a' + row + 1)));
    }
    EXPECT_EQ(SCREEN_CELL(5, 23), CELL(24, 'Q'));
    for (int col = 0; col < SCREEN_COLS; col++) EXPECT_EQ(SCREEN_CELL(col, 24), 0x4F20);
    EXPECT_EQ(CURSOR(), "6,24");
    // Writing on past the last cell scrolls too.
    BIOS_SETCURSOR(79, 24);
    TYPE("R");
    EXPECT_EQ(SCREEN_CELL(79, 23), 0x4F52);
    EXPECT_EQ(CURSOR(), "0,24");
}

// Bit 5 of the start line hides the cursor; any line, odd ones too, shows it.
TEST_F(Teletype, TheCursorIsHiddenByBitFiveOfItsStartLineAlone) {
    struct {
        uint8_t start, end;
        bool visible;
    } shapes[] = {{0, 7, true},       {6, 7, true},     {7, 7, true},     {0x0B, 0x0C, true},
                  {0x1F, 0x1F, true}, {0x20, 7, false}, {0x27, 7, false}, {0x3F, 0x1F, false}};
    for (const auto &s : shapes) {
        BIOS_SETCURSORSHAPE(s.start, s.end);
        EXPECT_EQ(BIOS_CURSORVISIBLE(), s.visible) << int(s.start);
    }
}

} // namespace
