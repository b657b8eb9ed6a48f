// Console and window operations in any order, on any rectangles and strings the program may
// give them: nothing is written beside the text page, the active window stays on the screen,
// the cursor in the window, and each operation keeps what it promises to keep.
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/bios/video.h"
#include "platform/machine/memory.h"
#include "platform/rtl/rtl.h"
#include "textwin/conio.h"
#include "textwin/window.h"

namespace {

// Two bytes a cell, character and attribute: 80 * 25 * 2 = 4000.
constexpr uint16_t PAGEBYTES = SCREEN_COLS * SCREEN_ROWS * 2;
constexpr uint8_t GUARD = 0xA5;

// The rest of the text page's segment, where the console's offsets would land if they ran off
// the page.
uint8_t *BEYOND() {
    return FARADDR(VIDEO_SEG, PAGEBYTES);
}
// 65536 - 4000 = 61536 bytes, up to the last offset that 16 bits can hold.
constexpr size_t BEYONDBYTES = 0x10000 - PAGEBYTES;

struct rect {
    int left, top, right, bottom;
};

int X(FuzzedDataProvider &in) {
    return in.ConsumeIntegralInRange(1, SCREEN_COLS);
}
int Y(FuzzedDataProvider &in) {
    return in.ConsumeIntegralInRange(1, SCREEN_ROWS);
}

// Two corners in any order, or, `ordered`, left above right.
rect RECT(FuzzedDataProvider &in, bool ordered) {
    // A braced list is evaluated left to right, so the same input gives the same corners with any
    // compiler.
    rect r{X(in), Y(in), X(in), Y(in)};
    if (ordered && r.left > r.right) std::swap(r.left, r.right);
    if (ordered && r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Both ends count and the corners may be crossed: columns 5 to 3 in a single row make (2 + 1) * 1
// = 3 cells.
size_t CELLS(const rect &r) {
    return size_t(std::abs(r.right - r.left) + 1) * size_t(std::abs(r.bottom - r.top) + 1);
}

bool SAMEINFO(const text_info &a, const text_info &b) {
    return a.winleft == b.winleft && a.wintop == b.wintop && a.winright == b.winright &&
           a.winbottom == b.winbottom && a.attribute == b.attribute && a.curx == b.curx &&
           a.cury == b.cury;
}

std::string PAGE() {
    return std::string(reinterpret_cast<const char *>(FARADDR(VIDEO_SEG, 0)), PAGEBYTES);
}

// A rectangle's cells put and read back: what goes in comes out, in buffers of its exact size.
void PUTGET(FuzzedDataProvider &in) {
    rect r = RECT(in, false);
    std::vector<uint8_t> source = in.ConsumeBytes<uint8_t>(CELLS(r) * 2);
    // ConsumeBytes gives fewer bytes when the input runs short; the zeros added here keep puttext
    // from reading past the buffer.
    source.resize(CELLS(r) * 2);
    std::vector<uint8_t> back(source.size());
    int put = puttext(r.left, r.top, r.right, r.bottom, source.data());
    int got = gettext(r.left, r.top, r.right, r.bottom, back.data());
    REQUIRE(put == got, "gettext and puttext take the same rectangles");
    // When both calls refuse, `back` still holds its zeros and there is nothing to compare.
    if (put) REQUIRE(back == source, "gettext gives what puttext put");
}

void CLEAR(FuzzedDataProvider &in) {
    // The corners are ordered because the loops below would check nothing if left exceeded right.
    rect r = RECT(in, true);
    uint8_t bc = in.ConsumeIntegral<uint8_t>(), fc = in.ConsumeIntegral<uint8_t>();
    text_info before, after;
    gettextinfo(&before);
    CLEARBOX(uint8_t(r.left), uint8_t(r.top), uint8_t(r.right), uint8_t(r.bottom), bc, fc);
    gettextinfo(&after);
    REQUIRE(SAMEINFO(before, after), "CLEARBOX keeps the window, attribute and cursor");
    // SCREEN_CELL counts from 0, and the cast drops the attribute, so only the character is
    // checked.
    for (int y = r.top; y <= r.bottom; y++)
        for (int x = r.left; x <= r.right; x++)
            REQUIRE(uint8_t(SCREEN_CELL(x - 1, y - 1)) == ' ', "CLEARBOX blanks its rectangle");
}

void FRAMEDWINDOW(FuzzedDataProvider &in) {
    rect r = RECT(in, false);
    int bc = in.ConsumeIntegral<uint8_t>(), fc = in.ConsumeIntegral<uint8_t>();
    uint8_t type = in.ConsumeIntegral<uint8_t>();
    std::string title = in.ConsumeRandomLengthString(80);
    text_info before, after;
    gettextinfo(&before);
    std::string page = PAGE();
    NEWWINDOW(r.left, r.top, r.right, r.bottom, bc, fc, title.c_str(), type);
    gettextinfo(&after);
    // Corners equal on either axis, say left = right = 10, must leave the page, window, attribute
    // and cursor as they were; crossed corners go on to the check below.
    if (r.left == r.right || r.top == r.bottom) {
        REQUIRE(SAMEINFO(before, after) && PAGE() == page, "a thin window draws nothing");
        return;
    }
    REQUIRE(after.winleft == 1 && after.wintop == 1 && after.winright == SCREEN_COLS &&
                after.winbottom == SCREEN_ROWS,
            "NEWWINDOW leaves the whole screen active");
}

// Runs one operation picked by the input. `saved` belongs to the caller, so that case 14 can put
// back a state that case 13 recorded many operations before.
void OPERATION(FuzzedDataProvider &in, text_info &saved) {
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: {
        rect r = RECT(in, false);
        window(r.left, r.top, r.right, r.bottom);
        break;
    }
    case 1: {
        // Drawn in a statement of its own: the order in which arguments are evaluated is
        // unspecified, and X must take its bytes before Y.
        int x = X(in);
        gotoxy(x, Y(in));
        break;
    }
    case 2: cputs(in.ConsumeRandomLengthString(80).c_str()); break;
    case 3: putch(in.ConsumeIntegral<uint8_t>()); break;
    case 4: cprintf("%s", in.ConsumeRandomLengthString(80).c_str()); break;
    case 5: clrscr(); break;
    case 6: PUTGET(in); break;
    case 7: textattr(in.ConsumeIntegral<uint8_t>()); break;
    case 8: _setcursortype(in.ConsumeIntegralInRange(-1, 3)); break;
    case 9: FRAMEDWINDOW(in); break;
    case 10: {
        rect r = RECT(in, false);
        BOX(r.left, r.top, r.right, r.bottom, in.ConsumeIntegralInRange(0, 2));
        // This must hold even when the default case has set _wscroll to 0 before.
        REQUIRE(_wscroll == 1, "BOX leaves _wscroll at 1");
        break;
    }
    case 11: CENTERSTRING(in.ConsumeRandomLengthString(80).c_str()); break;
    case 12: CLEAR(in); break;
    case 13: gettextinfo(&saved); break;
    case 14: {
        PUTTEXTINFO(&saved);
        text_info now;
        gettextinfo(&now);
        REQUIRE(SAMEINFO(saved, now), "PUTTEXTINFO puts back what was recorded");
        break;
    }
    default: _wscroll = in.ConsumeBool(); break;
    }
}

// Window corners are screen positions, but the cursor counts from 1 within the window: in columns
// 10 to 20, curx runs from 1 to 11.
void REQUIRE_STATE() {
    text_info ti;
    gettextinfo(&ti);
    REQUIRE(ti.winleft >= 1 && ti.wintop >= 1 && ti.winright <= SCREEN_COLS &&
                ti.winbottom <= SCREEN_ROWS && ti.winleft <= ti.winright &&
                ti.wintop <= ti.winbottom,
            "the active window lies on the screen");
    REQUIRE(ti.curx >= 1 && ti.cury >= 1 && ti.curx <= ti.winright - ti.winleft + 1 &&
                ti.cury <= ti.winbottom - ti.wintop + 1,
            "the cursor lies in the active window");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    MEMORY_RESET();
    // The guard goes in after MEMORY_RESET, so that the reset cannot overwrite it. Once is enough:
    // VIDEO_RESET writes only the page's own 4000 bytes of this segment.
    std::memset(BEYOND(), GUARD, BEYONDBYTES);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    VIDEO_RESET();
    CONIO_RESET();
    text_info saved;
    // Filled before the loop, as case 14 may come up before any case 13.
    gettextinfo(&saved);
    // The loop ends because choosing an operation takes at least one byte; numbers drawn after the
    // input is used up are the lowest of their range.
    while (in.remaining_bytes() > 0) {
        OPERATION(in, saved);
        REQUIRE_STATE();
    }
    static const std::vector<uint8_t> guard(BEYONDBYTES, GUARD);
    REQUIRE(std::memcmp(BEYOND(), guard.data(), BEYONDBYTES) == 0,
            "nothing is written beside the text page");
    return 0;
}
