// The list selector on the in-memory screen: what it gives back and leaves behind once a key has
// ended it.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/screen.h"
#include "tests/support/tempdir.h"
#include "textwin/window.h"

namespace {

const std::string DOWN("\0P", 2), UP("\0H", 2);

// A list box of 13 rows over `num` entries titled "Entry NN", with the keys given.
int16_t SELECT(const std::string &keys, int16_t num, int16_t cur = 0) {
    tempdir game;
    BOOT_FOR_TEST(game.path, keys);
    std::memset(MD, 0, sizeof MD);
    for (int i = 0; i < num; i++) std::snprintf(MD[i].title, sizeof MD[i].title, "Entry %02d", i);
    NEWWINDOW(16, 6, 63, 20, 7, 0, "Midi Drivers Available", 1);
    return SELECTSOUND(17, 7, 62, 19, cur, num);
}

void EXPECT_NO_BAR() {
    for (int y = 7; y <= 19; y++)
        for (int x = 17; x <= 62; x++) ASSERT_EQ(ATTR(x, y), 0x70) << x << "," << y;
}

TEST(Selector, EnterAndEscRemoveTheBarAndGiveTheChoice) {
    struct row {
        std::string keys;
        int16_t chosen;
        const char *first; // the list's first visible row, centred
    } rows[] = {
        {"\r", 0, "Entry 00"},
        {DOWN + DOWN + "\r", 2, "Entry 00"},
        {DOWN + DOWN + "\x1b", -1, "Entry 00"},
        // Letters, digits, Tab, Space and other extended keys (Home, PgDn, F1) do nothing.
        {"a1\t " + std::string("\0G\0Q\0;", 6) + DOWN + "\r", 1, "Entry 00"},
        {UP + UP + "\r", 0, "Entry 00"},
        // Ten down: the list has moved on by four rows.
        {std::string() + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN +
             "\x1b",
         -1, "Entry 04"},
        // The end of the input reads as Esc.
        {DOWN, -1, "Entry 00"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.keys));
        EXPECT_EQ(SELECT(r.keys, 20), r.chosen);
        EXPECT_NO_BAR();
        EXPECT_EQ(GLYPHS(7, 37, 44), r.first);
    }
}

TEST(Selector, StartsOnTheEntryItIsGiven) {
    EXPECT_EQ(SELECT(DOWN + "\r", 20, 18), 19);
    EXPECT_EQ(GLYPHS(7, 37, 44), "Entry 07");
    EXPECT_EQ(SELECT(UP + "\r", 20, 10), 9);
    EXPECT_EQ(GLYPHS(7, 37, 44), "Entry 03");
}

} // namespace
