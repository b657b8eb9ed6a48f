// The list selector with a mouse on the in-memory screen: what each click, double click and turn
// of the wheel chooses, and that it leaves the very screen the keys that do the same leave.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/machine/memory.h"
#include "platform/machine/timer.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/screen.h"
#include "tests/support/tempdir.h"
#include "textwin/window.h"

namespace {

// What the host gives at one wait for input: keys, mouse events, or both, after `later` ticks
// of the BIOS's clock have passed.
struct input {
    std::string keys;
    std::vector<mouseevent> mice;
    uint32_t later = 0;
};

std::vector<input> SCRIPT;
size_t NEXT = 0;

bool SCRIPTED(int, std::string &keys) {
    if (NEXT == SCRIPT.size()) return false;
    const input &in = SCRIPT[NEXT++];
    if (in.later) pokel(MK_FP(0x40, 0x6C), peekl(MK_FP(0x40, 0x6C)) + in.later);
    keys += in.keys;
    for (const mouseevent &e : in.mice) MOUSE_EVENT(e);
    return true;
}

mouseevent EVENT(mouseact act, int x, int y, uint8_t button = 0, int8_t notches = 0) {
    mouseevent e;
    e.act = act;
    e.button = button;
    e.notches = notches;
    e.col = x - 1; // the console's columns and rows from 1, the driver's from 0
    e.row = y - 1;
    return e;
}

// A click of `button` on the cell (x, y); `times` clicks that the host gives together.
input CLICK(int x, int y, uint8_t button = 0, int times = 1) {
    input in;
    for (int i = 0; i < times; i++) {
        in.mice.push_back(EVENT(MOUSE_PRESS, x, y, button));
        in.mice.push_back(EVENT(MOUSE_RELEASE, x, y, button));
    }
    return in;
}

input WHEEL(int8_t notches) {
    input in;
    in.mice.push_back(EVENT(MOUSE_WHEEL, 40, 10, 0, notches));
    return in;
}

input KEYS(const std::string &keys) {
    input in;
    in.keys = keys;
    return in;
}

input LATER(input in, uint32_t ticks) {
    in.later = ticks;
    return in;
}

struct selected {
    int16_t chosen;
    std::vector<uint16_t> page;
};

// The list box of 13 rows over `num` entries, on rows 7 to 19 of columns 17 to 62, with the
// host's input given in turns; then the input has ended.
selected SELECT(const std::vector<input> &script, bool mouse, int16_t num = 20, int16_t cur = 0) {
    tempdir game;
    BOOT_FOR_TEST(game.path);
    SCRIPT = script;
    NEXT = 0;
    KEYBOARD_FROM(SCRIPTED);
    MOUSE_CONNECT(mouse);
    std::memset(MD, 0, sizeof MD);
    for (int i = 0; i < num; i++) std::snprintf(MD[i].title, sizeof MD[i].title, "Entry %02d", i);
    NEWWINDOW(16, 6, 63, 20, 7, 0, "Midi Drivers Available", 1);
    disable(); // the BIOS's clock holds still: only the script moves it on
    int16_t chosen = SELECTSOUND(17, 7, 62, 19, cur, num);
    enable();
    return {chosen, PAGE()};
}

const std::string DOWN("\0P", 2), UP("\0H", 2), ESC = "\x1b", ENTER = "\r";

std::string TIMES(int n, const std::string &key) {
    std::string keys;
    for (int i = 0; i < n; i++) keys += key;
    return keys;
}

TEST(MouseSelector, EachActEndsInTheScreenItsKeysGive) {
    struct row {
        const char *what;
        std::vector<input> mouse;
        std::string keys; // that do the same
        int16_t chosen;
        int16_t cur = 0;
    } rows[] = {
        {"a click on the last row moves the bar there", {CLICK(40, 19)}, TIMES(12, DOWN), -1},
        {"anywhere along the row", {CLICK(17, 19), KEYS(ENTER)}, TIMES(12, DOWN) + ENTER, 12},
        {"and back up", {CLICK(62, 19), CLICK(20, 8)}, TIMES(12, DOWN) + TIMES(5, UP), -1},
        {"a click on the bar is Enter", {CLICK(40, 7)}, ENTER, 0},
        {"also once moved", {CLICK(40, 10), CLICK(30, 10)}, TIMES(3, DOWN) + ENTER, 3},
        // The first click scrolls the list, so that the second finds another entry on its row:
        // the double click is Enter on the entry clicked first.
        {"a double click", {CLICK(40, 19), CLICK(40, 19)}, TIMES(12, DOWN) + ENTER, 12},
        {"a double click given at once", {CLICK(40, 19, 0, 2)}, TIMES(12, DOWN) + ENTER, 12},
        {"a second click half a second later is a click",
         {CLICK(40, 19), LATER(CLICK(40, 19), 10)},
         TIMES(18, DOWN),
         -1},
        {"a second click within it",
         {CLICK(40, 19), LATER(CLICK(40, 19), 9)},
         TIMES(12, DOWN) + ENTER,
         12},
        {"a second click on another cell", {CLICK(40, 19), CLICK(41, 19)}, TIMES(18, DOWN), -1},
        {"a key between the clicks",
         {CLICK(40, 19), KEYS(UP), CLICK(40, 19)},
         TIMES(12, DOWN) + UP + TIMES(6, DOWN),
         -1},
        {"the wheel moves one entry a notch",
         {WHEEL(1), WHEEL(1), WHEEL(-1), WHEEL(3), KEYS(ENTER)},
         DOWN + DOWN + UP + TIMES(3, DOWN) + ENTER,
         4},
        {"not past the first", {WHEEL(-1), KEYS(ENTER)}, UP + ENTER, 0},
        {"nor past the last", {WHEEL(2), KEYS(ENTER)}, TIMES(2, DOWN) + ENTER, 19, 18},
        {"elsewhere a click does nothing",
         {CLICK(16, 10), CLICK(63, 10), CLICK(40, 6), CLICK(40, 20), CLICK(40, 1), CLICK(1, 25),
          CLICK(40, 12, 1), CLICK(40, 12, 2), KEYS(ENTER)},
         ENTER,
         0},
        {"nor does a button let go", {{"", {EVENT(MOUSE_RELEASE, 40, 12)}}, KEYS(ENTER)}, ENTER, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        selected keys = SELECT({KEYS(r.keys)}, false, 20, r.cur);
        selected mouse = SELECT(r.mouse, true, 20, r.cur);
        EXPECT_EQ(keys.chosen, r.chosen);
        EXPECT_EQ(mouse.chosen, r.chosen);
        for (size_t i = 0; i < keys.page.size(); i++)
            EXPECT_EQ(mouse.page[i], keys.page[i]) << i % 80 + 1 << "," << i / 80 + 1;
    }
}

// A list of fewer rows than 13: a click above it does nothing, one on its last row is its last
// entry; the pointer stays hidden.
TEST(MouseSelector, AShortListAndNoPointer) {
    tempdir game;
    BOOT_FOR_TEST(game.path);
    SCRIPT = {CLICK(40, 9), CLICK(40, 9)};
    NEXT = 0;
    KEYBOARD_FROM(SCRIPTED);
    MOUSE_CONNECT(true);
    std::memset(MD, 0, sizeof MD);
    for (int i = 0; i < 3; i++) std::snprintf(MD[i].title, sizeof MD[i].title, "Entry %02d", i);
    NEWWINDOW(16, 11, 63, 15, 7, 0, "Midi Drivers Available", 1);
    EXPECT_EQ(SELECTSOUND(17, 12, 62, 14, 0, 3), -1); // row 9 is above the list
    SCRIPT = {CLICK(40, 14), KEYS(ENTER)};
    NEXT = 0;
    KEYBOARD_FROM(SCRIPTED);
    EXPECT_EQ(SELECTSOUND(17, 12, 62, 14, 0, 3), 2);
    uint16_t x, y;
    MOUSE_STATUS(&x, &y);
    EXPECT_EQ(ATTR(int(x / 8) + 1, int(y / 8) + 1), 0x70); // no inverted cell under the pointer
}

} // namespace
