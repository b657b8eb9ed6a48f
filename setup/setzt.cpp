#include "setup/setzt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/rtl/alloc.h"
#include "platform/rtl/rtl.h"
#include "platform/rtl/vectors.h"
#include "setup/crit.h"
#include "textwin/conio.h"
#include "textwin/window.h"

int16_t ABORTED = 0;

namespace {

text_info SAVETI;
char *SAVEBFFR = nullptr;
farptr SAVEDIR = FARDATA(128);
farptr DIRECTORY = FARDATA(128);

// The screen and console state of the start; the cursor's shape stays as it is.
void PUTBACKSCREEN() {
    if (SAVEBFFR) puttext(1, 1, 80, 25, SAVEBFFR);
    PUTTEXTINFO(&SAVETI);
}

void RESTORESCREEN() {
    _setcursortype(_NORMALCURSOR);
    PUTBACKSCREEN();
}

} // namespace

namespace {

// The selector's keys as GETKEY gives them.
enum : uint16_t {
    KEY_NONE = 0, // no key GETKEY gives: the mouse only moves the bar
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_UP = 256 + 0x48,
    KEY_LEFT = 256 + 0x4B,
    KEY_RIGHT = 256 + 0x4D,
    KEY_DOWN = 256 + 0x50,
};

// Gives every cell of row y, columns x1 to x2, the attribute `attr`; the characters stay.
void HIGHLIGHT(int x1, int x2, int y, uint8_t attr) {
    uint8_t bffr[80 * 2];
    gettext(x1, y, x2, y, bffr);
    for (int i = 0; i <= x2 - x1; i++) bffr[i * 2 + 1] = attr;
    puttext(x1, y, x2, y, bffr);
}

// The marker on a frame row: " MORE " in white on red while entries lie beyond it, else the
// double line it covers.
void MARKER(int x, int y, bool more, uint8_t curattr) {
    gotoxy(x, y);
    if (more) {
        textcolor(15);
        textbackground(4);
        cputs(" MORE ");
        textattr(curattr);
    } else {
        cputs("\xCD\xCD\xCD\xCD\xCD\xCD");
    }
}

void BLANKROW(int x1, int x2, int y) {
    gotoxy(x1, y);
    for (int x = x1; x < x2; x++) putch(' ');
}

void SHOWTITLE(int y, int16_t entry) {
    gotoxy(40, y);
    CENTERSTRING(MD[entry].title);
}

// A screen reader reads at the cursor, which the list keeps hidden: it is to read the title.
void READTITLE(int y, int16_t entry) {
    readerxy(CENTERX(40, MD[entry].title), y);
}

struct selector {
    int x1, y1, x2, y2; // the list area
    int16_t h, mid, upper, lower, num;
};

// The bar's row and the first visible entry for the selection s.
void PLACE(const selector &g, int16_t s, int16_t *hl, int16_t *top) {
    *hl = g.mid;
    if (s <= g.upper) *hl = s;
    if (s >= g.lower) *hl = int16_t(s - g.lower + 1 + g.mid);
    if (s < g.mid)
        *top = 0;
    else if (s < g.lower)
        *top = int16_t(s - g.mid);
    else
        *top = int16_t(g.num - g.h);
}

// Moves the rows of the list area by one: up when the list moved on, down when it moved back,
// and draws the entry that came into view.
void SCROLL(const selector &g, int16_t entry, bool up) {
    static uint8_t scrl[4096];
    if (up) {
        gettext(g.x1, g.y1 + 1, g.x2, g.y2, scrl);
        puttext(g.x1, g.y1, g.x2, g.y2 - 1, scrl);
    } else {
        gettext(g.x1, g.y1, g.x2, g.y2 - 1, scrl);
        puttext(g.x1, g.y1 + 1, g.x2, g.y2, scrl);
    }
    int y = up ? g.y2 : g.y1;
    BLANKROW(g.x1, g.x2, y);
    SHOWTITLE(y, entry);
}

// The markers on the frame above and below the list, for the first visible entry `top`.
void MARKERS(const selector &g, int16_t top, uint8_t curattr) {
    MARKER(g.x1 + 2, g.y1 - 1, top != 0, curattr);
    MARKER(g.x1 + 2, g.y2 + 1, top + g.h < g.num, curattr);
}

// The bar moved to the selection s, which is one entry on from where it was, as a key moves it.
void MOVEBAR(const selector &g, int16_t s, int16_t *hl, int16_t *top) {
    HIGHLIGHT(g.x1, g.x2, g.y1 + *hl, 0x70);
    int16_t ot = *top;
    PLACE(g, s, hl, top);
    if (*top > ot) SCROLL(g, int16_t(*top + g.h - 1), true);
    if (*top < ot) SCROLL(g, *top, false);
    HIGHLIGHT(g.x1, g.x2, g.y1 + *hl, 0x0F);
}

// The last click on the list, which a second one on its cell soon after makes a double click.
struct lastclick {
    int16_t col = 0, row = 0; // 0: none
    uint32_t tick = 0;
};

// Half a second of the BIOS's 18.2 ticks a second.
constexpr uint32_t DOUBLECLICK = 9;

uint32_t TICKS() {
    return peekl(MK_FP(0x40, 0x6C));
}

// The next key, or what the mouse asks of the list in the keys' terms: a click on a row moves
// the bar to its entry, one on the bar's entry or a double click is Enter (on the entry clicked
// first), the wheel moves the bar one entry a notch. *to takes the entry the bar is to reach.
// A click elsewhere, or anything else the mouse does, is waited past.
uint16_t LISTINPUT(const selector &g, int16_t s, int16_t top, int16_t *to, lastclick &last) {
    for (;;) {
        if (WAITINPUT()) {
            last = lastclick{};
            return GETKEY();
        }
        int16_t col, row;
        uint16_t clicks = MOUSECLICKS(&col, &row);
        if (clicks > 0) {
            bool onlist = col >= g.x1 && col <= g.x2 && row >= g.y1 && row <= g.y2;
            uint32_t now = TICKS();
            bool twice =
                onlist && col == last.col && row == last.row && now - last.tick <= DOUBLECLICK;
            last = onlist ? lastclick{col, row, now} : lastclick{};
            if (!onlist) continue;
            int16_t entry = int16_t(top + row - g.y1);
            *to = twice ? s : entry;
            return clicks > 1 || twice || entry == s ? KEY_ENTER : KEY_NONE;
        }
        int16_t wheel = MOUSEWHEEL();
        if (wheel != 0) {
            *to = int16_t(std::clamp(s + wheel, 0, g.num - 1));
            return KEY_NONE;
        }
    }
}

const char *const BANNER = "HARVOX Setup - Music Driver Installation";

// Draws the main screen and the list box, and lets the user pick: sets SOUND and ABORTED.
void MENU(int16_t n) {
    NEWWINDOW(1, 1, 80, 25, 1, 15, BANNER, 0);
    gotoxy(40, 3);
    CENTERSTRING("Midi Driver Selection Menu");
    gotoxy(40, 24);
    CENTERSTRING("Press ESC to cancel DEMO.");
    ABORTED = 0;
    int top = n >= 15 ? 6 : 13 - n / 2;
    int bottom = n >= 15 ? 20 : top + n + 1;
    NEWWINDOW(16, top, 63, bottom, 7, 0, "Midi Drivers Available", 1);
    SOUND = SELECTSOUND(17, top + 1, 62, bottom - 1, 0, n);
    CLEARBOX(16, 6, 63, 20, 1, 15);
    if (SOUND == -1) ABORTED = 1;
    CLEARBOX(2, 24, 79, 24, 1, 15);
}

} // namespace

int16_t SELECTSOUND(int x1, int y1, int x2, int y2, int16_t cur, int16_t num) {
    uint8_t cell[2];
    gettext(x1, y1 - 1, x1, y1 - 1, cell);
    uint8_t curattr = cell[1];
    selector g;
    g.x1 = x1;
    g.y1 = y1;
    g.x2 = x2;
    g.y2 = y2;
    g.h = int16_t(y2 - y1 + 1);
    g.num = num;
    g.mid = int16_t((g.h - 1) / 2);
    g.upper = int16_t(g.mid - 1);
    g.lower = int16_t(num - g.mid - (g.h % 2 == 0 ? 1 : 0));
    int16_t s = cur, hl, top;
    PLACE(g, s, &hl, &top);
    for (int j = 0; j < g.h; j++) SHOWTITLE(y1 + j, int16_t(top + j));
    HIGHLIGHT(x1, x2, y1 + hl, 0x0F);
    // The terminal shows its own pointer: the driver's stays hidden.
    bool mouse = MOUSEINIT() == 1;
    lastclick last;
    for (;;) {
        MARKERS(g, top, curattr);
        READTITLE(y1 + hl, s);
        int16_t to = s;
        uint16_t ch = mouse ? LISTINPUT(g, s, top, &to, last) : GETKEY();
        switch (ch) {
        case KEY_ESC: to = -1; break;
        case KEY_UP:
        case KEY_LEFT:
            if (s > 0) to = int16_t(s - 1);
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
            if (s < num - 1) to = int16_t(s + 1);
            break;
        default: break;
        }
        // A click further on goes there as that many keys would, one entry at a time.
        int16_t from = s;
        while (to >= 0 && s != to) {
            s = int16_t(s + (to > s ? 1 : -1));
            MOVEBAR(g, s, &hl, &top);
        }
        if (ch == KEY_ENTER || ch == KEY_ESC) {
            if (s != from) MARKERS(g, top, curattr); // as the keys' moves would have left them
            HIGHLIGHT(x1, x2, y1 + hl, 0x70);
            return to < 0 ? to : s;
        }
    }
}

namespace {

farptr FARROOT = FARTEXT("\\");

// The prompt's window and the cells under it: 52 x 7 cells in a buffer of 730 bytes.
constexpr int PX1 = 15, PY1 = 10, PX2 = 66, PY2 = 16;
constexpr size_t PROMPTBUFFER = 730;

const char *const PROMPTFIRST = "A disk error has occured!";

// With the cursor hidden, a screen reader is to read the prompt from its first line.
void DRAWPROMPT() {
    NEWWINDOW(PX1, PY1, PX2, PY2, 4, 15, "", 0);
    gotoxy(40, 11);
    CENTERSTRING(PROMPTFIRST);
    gotoxy(40, 14);
    CENTERSTRING("Press 'R' to retry.");
    gotoxy(40, 15);
    CENTERSTRING("Press ESC to terminate Install Program.");
    readerxy(CENTERX(40, PROMPTFIRST), 11);
}

void TERMINATED() {
    window(1, 1, 80, 25);
    textcolor(15);
    textbackground(0);
    clrscr();
    cprintf("Installation terminated!\r\n");
    CHANGEDIRECTORY(FARROOT);
    _setcursortype(_NORMALCURSOR);
}

} // namespace

uint8_t ERROR_MESSAGE() {
    text_info ti;
    gettextinfo(&ti);
    // Without the buffer the prompt still asks; what lay under it is then not put back.
    char *bffr = static_cast<char *>(std::malloc(PROMPTBUFFER));
    uint8_t ret;
    for (;;) {
        if (bffr) gettext(PX1, PY1, PX2, PY2, bffr);
        DRAWPROMPT();
        // Only the low byte counts, so an extended key is taken by its scan code.
        uint8_t ch = uint8_t(GETKEY());
        if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 'a' + 'A');
        if (bffr) puttext(PX1, PY1, PX2, PY2, bffr);
        if (ch == 27) {
            TERMINATED();
            ret = CRIT_TERMINATE;
            break;
        }
        if (ch == 'R') {
            ret = CRIT_RETRY;
            break;
        }
    }
    std::free(bffr);
    PUTTEXTINFO(&ti);
    return ret;
}

int16_t (*SCRIPTCHOICE)(int16_t count) = nullptr;

namespace {

// The plan of the chosen driver, judged, and carried out unless it may not start or the run only
// tells it: the status, with the outcome said.
int INSTALLCHOSEN(int16_t Roland, bool dryrun, PLAN &plan) {
    PLANINSTALL(MD[SOUND].file, Roland, BEEPER, plan);
    JUDGE(plan);
    if (!plan.unstarted && !dryrun) INSTALL(plan);
    if (MISSEDIN(plan) == 0) return 0;
    if (!dryrun) std::printf("Installation incomplete!\n");
    SAYMISSED(plan);
    return 6;
}

} // namespace

int16_t CHOOSEBYKEYS(const char *word, int16_t count) {
    int16_t entry = ENTRYNAMED(word, count);
    if (entry == -1) return -1;
    std::string keys;
    for (int16_t i = 0; i < entry; i++) keys += std::string("\0P", 2);
    KEYBOARD_FROM_BYTES(keys + "\r");
    return entry;
}

int MAIN(bool dryrun, PLAN *plan) {
    PLAN made;
    if (plan) plan->F = nullptr;
    gettextinfo(&SAVETI);
    // Without the buffer the screen is simply not put back. It lives as long as the process, so
    // a run that starts again takes the one it has.
    if (!SAVEBFFR) SAVEBFFR = static_cast<char *>(std::malloc(4000));
    if (SAVEBFFR) gettext(1, 1, 80, 25, SAVEBFFR);
    CURRENTPATH(SAVEDIR);
    LOADPATH(DIRECTORY);
    CHANGEDIRECTORY(DIRECTORY);
    setvect(0x24, HANDLER_ADDRESS(CRITICAL_ERROR));
    _setcursortype(_NOCURSOR);
    int16_t numsounds = GETSOUNDFILES();
    int status;
    if (numsounds == 0) {
        RESTORESCREEN();
        std::printf("No music drivers found.\n");
        status = 2;
    } else if (int16_t wanted = SCRIPTCHOICE ? SCRIPTCHOICE(numsounds) : 0; wanted == -1) {
        RESTORESCREEN();
        status = 1;
    } else {
        MENU(numsounds);
        int16_t Roland = ABORTED == 0 ? CLASSIFY() : 0;
        // The cursor comes back at the end: while the files are installed a disk-error prompt
        // may come, which waits with it hidden, as the menu does, for a screen reader to read
        // it from its first line.
        PUTBACKSCREEN();
        if (SCRIPTCHOICE && SOUND != wanted) {
            // What was named is what is installed, or nothing.
            std::fprintf(stderr,
                         "harvox-setup: %s: the menu's bar did not come to it; no file was "
                         "changed\n",
                         MD[wanted].file);
            status = 1;
        } else if (ABORTED == 1) {
            std::printf("No driver selected.\n");
            status = 1;
        } else {
            status = INSTALLCHOSEN(Roland, dryrun, plan ? *plan : made);
        }
        _setcursortype(_NORMALCURSOR);
    }
    CHANGEDIRECTORY(SAVEDIR);
    return status;
}

farptr MEMALLOC(int32_t siz) {
    return siz <= 0 ? farptr{0, 0} : farmalloc((unsigned long)siz);
}

void MEMFREE(farptr memory) {
    free(memory);
}
