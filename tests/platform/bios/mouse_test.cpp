// The mouse driver's services as a program calls them, fed as the host feeds it: presence, the
// position in points, the counts of presses and releases, the range, and the pointer's counter.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/bios/mouse.h"
#include "platform/bios/video.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

mouseevent AT(mouseact act, int col, int row, uint8_t button = 0, int8_t notches = 0) {
    mouseevent e;
    e.act = act;
    e.col = col;
    e.row = row;
    e.button = button;
    e.notches = notches;
    return e;
}

struct MouseDriver : testing::Test {
    tempdir c;
    void SetUp() override {
        BOOT_FOR_TEST(c.path);
        MOUSE_CONNECT(true);
        uint16_t buttons;
        ASSERT_EQ(MOUSE_RESET(&buttons), 0xFFFF);
        EXPECT_EQ(buttons, 3);
    }
    static uint16_t X() {
        uint16_t x, y;
        MOUSE_STATUS(&x, &y);
        return x;
    }
    static uint16_t Y() {
        uint16_t x, y;
        MOUSE_STATUS(&x, &y);
        return y;
    }
};

TEST_F(MouseDriver, NoMouseAnswersNothing) {
    MOUSE_CONNECT(false);
    uint16_t buttons = 7, count = 7, x = 7, y = 7;
    EXPECT_EQ(MOUSE_RESET(&buttons), 0);
    EXPECT_EQ(buttons, 0);
    MOUSE_EVENT(AT(MOUSE_PRESS, 5, 5));
    EXPECT_FALSE(MOUSE_NEWS());
    EXPECT_EQ(MOUSE_PRESSES(0, &count, &x, &y), 0);
    EXPECT_EQ(count + x + y, 0);
    MOUSE_SHOW();
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x0720); // no pointer drawn
    EXPECT_FALSE(MOUSE_ASKED());
    // A mouse connected is as after a reset, though no program asked for it yet; the BIOS's
    // reset takes it away again, and what programs asked of it.
    MOUSE_CONNECT(true);
    EXPECT_FALSE(MOUSE_ASKED());
    EXPECT_EQ(X(), 320);
    EXPECT_EQ(Y(), 100);
    MOUSE_EVENT(AT(MOUSE_PRESS, 79, 24));
    EXPECT_EQ(X(), 632);
    MOUSE_RESET(&buttons);
    EXPECT_TRUE(MOUSE_ASKED());
    BIOS_RESET();
    EXPECT_FALSE(MOUSE_ASKED());
    EXPECT_EQ(MOUSE_RESET(&buttons), 0);
}

TEST_F(MouseDriver, ResetCentresThePointerAndForgetsTheCounts) {
    EXPECT_EQ(X(), 320);
    EXPECT_EQ(Y(), 100);
    MOUSE_EVENT(AT(MOUSE_PRESS, 3, 4));
    MOUSE_XRANGE(100, 200);
    uint16_t buttons, count, x, y;
    MOUSE_RESET(&buttons);
    EXPECT_EQ(MOUSE_PRESSES(0, &count, &x, &y), 1); // the button is still held
    EXPECT_EQ(count, 0);
    MOUSE_SETPOS(700, 300);
    EXPECT_EQ(X(), 639); // the range is the whole screen again
    EXPECT_EQ(Y(), 199);
}

// Each button counts its own presses and releases, with where the last was, and a call starts its
// count again from 0.
TEST_F(MouseDriver, PressesAndReleasesCountPerButtonUntilRead) {
    MOUSE_EVENT(AT(MOUSE_PRESS, 1, 2, 0));
    MOUSE_EVENT(AT(MOUSE_RELEASE, 1, 2, 0));
    MOUSE_EVENT(AT(MOUSE_PRESS, 79, 24, 0));
    MOUSE_EVENT(AT(MOUSE_PRESS, 10, 3, 1));
    EXPECT_TRUE(MOUSE_NEWS());
    EXPECT_FALSE(MOUSE_NEWS());
    struct {
        bool presses;
        uint16_t button, down, count, x, y;
    } calls[] = {
        {true, 0, 3, 2, 79 * 8, 24 * 8}, {true, 0, 3, 0, 0, 0},
        {true, 3, 3, 0, 0, 0}, // no such button
        {true, 7, 3, 0, 0, 0},           {false, 0, 3, 1, 8, 16},
        {true, 1, 3, 1, 80, 24},         {false, 1, 3, 0, 0, 0},
        {true, 2, 3, 0, 0, 0},           {false, 3, 3, 0, 0, 0},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(std::to_string(c.button) + (c.presses ? " presses" : " releases"));
        uint16_t count = 9, x = 9, y = 9;
        uint16_t down = c.presses ? MOUSE_PRESSES(c.button, &count, &x, &y)
                                  : MOUSE_RELEASES(c.button, &count, &x, &y);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // A release of every button lets go of those held, each counted; one not held counts none.
    MOUSE_EVENT(AT(MOUSE_RELEASE, 4, 4, MOUSE_ALLBUTTONS));
    MOUSE_EVENT(AT(MOUSE_RELEASE, 5, 5, 2));
    uint16_t count, x, y;
    EXPECT_EQ(MOUSE_RELEASES(0, &count, &x, &y), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(x, 32);
    MOUSE_RELEASES(1, &count, &x, &y);
    EXPECT_EQ(count, 1);
    MOUSE_RELEASES(2, &count, &x, &y);
    EXPECT_EQ(count, 0);
}

TEST_F(MouseDriver, TheWheelCountsItsNotchesSigned) {
    MOUSE_EVENT(AT(MOUSE_WHEEL, 6, 7, 0, 1));
    MOUSE_EVENT(AT(MOUSE_WHEEL, 6, 8, 0, 1));
    MOUSE_EVENT(AT(MOUSE_WHEEL, 6, 9, 0, -1));
    MOUSE_EVENT(AT(MOUSE_WHEEL, 6, 9, 0, -1));
    MOUSE_EVENT(AT(MOUSE_WHEEL, 6, 9, 0, -1));
    uint16_t count, x, y;
    MOUSE_PRESSES(0xFFFF, &count, &x, &y);
    EXPECT_EQ(int16_t(count), -1);
    EXPECT_EQ(y, 72);
    MOUSE_PRESSES(0xFFFF, &count, &x, &y);
    EXPECT_EQ(count, 0);
    MOUSE_PRESSES(0, &count, &x, &y);
    EXPECT_EQ(count, 0); // a turn is no press
}

// The range holds the pointer, whatever the host reports or the program asks, and its ends come
// in either order; one beyond the screen stops at its edge.
TEST_F(MouseDriver, TheRangeHoldsThePointer) {
    struct {
        uint16_t xmin, xmax, ymin, ymax;
        int col, row; // reported
        uint16_t x, y;
    } cases[] = {
        {0, 639, 0, 199, 79, 24, 632, 192},  {100, 200, 40, 80, 0, 0, 100, 40},
        {200, 100, 80, 40, 79, 24, 200, 80}, {0, 9999, 0, 9999, 500, 500, 639, 199},
        {320, 320, 0, 199, 3, 3, 320, 24},
    };
    for (const auto &c : cases) {
        MOUSE_XRANGE(c.xmin, c.xmax);
        MOUSE_YRANGE(c.ymin, c.ymax);
        MOUSE_EVENT(AT(MOUSE_PRESS, c.col, c.row));
        uint16_t count, x, y;
        MOUSE_PRESSES(0, &count, &x, &y);
        EXPECT_EQ(x, c.x) << c.xmin << "-" << c.xmax;
        EXPECT_EQ(y, c.y) << c.ymin << "-" << c.ymax;
        EXPECT_EQ(X(), c.x);
    }
    // A new range brings the pointer into it at once; setting the position is held by it too.
    MOUSE_XRANGE(0, 639);
    MOUSE_YRANGE(0, 199);
    MOUSE_SETPOS(600, 150);
    MOUSE_XRANGE(0, 400);
    MOUSE_YRANGE(160, 199);
    EXPECT_EQ(X(), 400);
    EXPECT_EQ(Y(), 160);
    MOUSE_SETPOS(10, 10);
    EXPECT_EQ(X(), 10);
    EXPECT_EQ(Y(), 160);
}

// The pointer shows once the counter is back at 0: its cell in inverse colours, moved with it,
// and its cell given back when it hides or moves, unless the program wrote there meanwhile.
TEST_F(MouseDriver, ThePointerShowsAtCounterZero) {
    SCREEN_PUTCELL(40, 12, 0x1F41); // 'A' white on blue
    SCREEN_PUTCELL(41, 12, 0x1F42);
    MOUSE_SETPOS(320, 96);
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x1F41); // hidden after the reset
    MOUSE_SHOW();
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x6041);
    MOUSE_SHOW(); // the counter goes no higher than 0: one hide hides it
    MOUSE_HIDE();
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x1F41);
    MOUSE_HIDE();
    MOUSE_SHOW();
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x1F41); // two hides take two shows
    MOUSE_SHOW();
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x6041);
    MOUSE_EVENT(AT(MOUSE_MOVE, 41, 12));
    EXPECT_EQ(SCREEN_CELL(40, 12), 0x1F41);
    EXPECT_EQ(SCREEN_CELL(41, 12), 0x6042);
    SCREEN_PUTCELL(41, 12, 0x1F43); // the program draws over the pointer
    MOUSE_HIDE();
    EXPECT_EQ(SCREEN_CELL(41, 12), 0x1F43);
    MOUSE_SHOW();
    EXPECT_EQ(SCREEN_CELL(41, 12), 0x6043);
    uint16_t buttons;
    MOUSE_RESET(&buttons); // hides it
    EXPECT_EQ(SCREEN_CELL(41, 12), 0x1F43);
}

} // namespace
