/*
 * Draws framed and cleared rectangles through the console calls, which share one active window,
 * attribute and cursor. NEWWINDOW clears through a temporary window, returns to the full screen,
 * lets BOX draw the frame and writes the title over its top edge. Its colours and the full window
 * stay in force, while CLEARBOX puts back what it found through PUTTEXTINFO.
 */
#include "textwin/window.h"

#include <cstring>
#include <utility>

namespace {

struct frame {
    uint8_t tl, hc, tr, vc, bl, br;
};

// Code page 437 line drawing; an unknown type draws in the single line.
const frame FRAMES[2] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
};

void ORDER(int *x1, int *y1, int *x2, int *y2) {
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (*y1 > *y2) std::swap(*y1, *y2);
}

void EDGE(int x1, int x2, int y, uint8_t left, uint8_t line, uint8_t right) {
    gotoxy(x1, y);
    putch(left);
    for (int x = x1 + 1; x < x2; x++) putch(line);
    putch(right);
}

} // namespace

void NEWWINDOW(int x1, int y1, int x2, int y2, int bc, int fc, const char *title, uint8_t bdchar) {
    if (x1 == x2 || y1 == y2) return;
    ORDER(&x1, &y1, &x2, &y2);
    int w = x2 - x1 + 1;
    textbackground(bc);
    textcolor(fc);
    window(x1, y1, x2, y2);
    clrscr();
    // BOX places its cells by screen coordinates, so the small window must be gone first.
    window(1, 1, 80, 25);
    BOX(x1, y1, x2, y2, bdchar);
    if (title[0] == 0 || w <= 6) return;
    char ctitle[80];
    // At most w - 6 characters, so a line stays beside each corner; w is at most 80.
    size_t keep = std::strlen(title);
    if (keep >= size_t(w - 6)) keep = size_t(w - 6);
    std::memcpy(ctitle, title, keep);
    ctitle[keep] = 0;
    int tw = int(keep) / 2;
    // For x1 = 10, w = 12 and three characters: 10 + 6 - 1 - 1 = 14, the leading blank's column.
    gotoxy(x1 + w / 2 - tw - 1, y1);
    putch(' ');
    cputs(ctitle);
    putch(' ');
}

void BOX(int x1, int y1, int x2, int y2, int type) {
    // Otherwise a corner written at 80, 25 would scroll the finished frame up a row.
    _wscroll = 0;
    if (x1 != x2 && y1 != y2) {
        ORDER(&x1, &y1, &x2, &y2);
        const frame &f = FRAMES[type == 1 ? 1 : 0];
        EDGE(x1, x2, y1, f.tl, f.hc, f.tr);
        for (int y = y1 + 1; y < y2; y++) {
            gotoxy(x1, y);
            putch(f.vc);
            gotoxy(x2, y);
            putch(f.vc);
        }
        EDGE(x1, x2, y2, f.bl, f.hc, f.br);
    }
    _wscroll = 1;
}

void CENTERSTRING(const char *str) {
    int y = wherey();
    gotoxy(CENTERX(wherex(), str), y);
    cputs(str);
}

int CENTERX(int x, const char *str) {
    // 25 characters around x = 40 start at 40 - 12 + 1 = 29.
    return x - int(std::strlen(str)) / 2 + 1;
}

void CLEARBOX(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t bc, uint8_t fc) {
    text_info ti;
    gettextinfo(&ti);
    window(x1, y1, x2, y2);
    textcolor(fc);
    textbackground(bc);
    clrscr();
    PUTTEXTINFO(&ti);
}

void PUTTEXTINFO(const text_info *ti) {
    // The window first: the cursor's place is relative to it.
    window(ti->winleft, ti->wintop, ti->winright, ti->winbottom);
    textattr(ti->attribute);
    gotoxy(ti->curx, ti->cury);
}
