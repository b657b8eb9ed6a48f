/*
 * Draws text by writing character and attribute pairs straight into the page at VIDEO_SEG, and
 * reads the cursor back from the BIOS data area before it is used, so no second copy can go stale.
 * The window is held in absolute 1-based coordinates; gotoxy, wherex and their like translate from
 * and to window coordinates, while window, gettext and puttext take absolute ones. cputs and
 * cprintf send each byte through putch, the one place that wraps and scrolls. CONIO_RESET needs
 * the screen and cursor set up first.
 */
#include "textwin/conio.h"

#include "platform/bios/video.h"
#include "platform/machine/memory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Rows to go down when a line wraps at the right edge. With 0 the text starts again on the same
// row; a line feed moves down either way.
int _wscroll = 1;

namespace {

// Active window, absolute and 1-based.
int WINLEFT = 1, WINTOP = 1, WINRIGHT = SCREEN_COLS, WINBOTTOM = SCREEN_ROWS;
unsigned char ATTRIBUTE = 0x07;
unsigned char NORMATTR = 0x07;

// A cell is two bytes, the character and then its attribute: at 80 columns (3, 2) lies at (80 + 2)
// * 2 = 164.
uint16_t CELLOFF(int x, int y) {
    return uint16_t(((y - 1) * SCREEN_COLS + (x - 1)) * 2);
}

bool ONSCREEN(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= SCREEN_ROWS &&
           left <= right && top <= bottom;
}

// The cursor in absolute 1-based coordinates, straight from the BIOS data area.
void GETPOS(int *x, int *y) {
    uint8_t col, row;
    BIOS_GETCURSOR(&col, &row);
    *x = col + 1;
    *y = row + 1;
}

void SETPOS(int x, int y) {
    BIOS_SETCURSOR(uint8_t(x - 1), uint8_t(y - 1));
}

void SCROLLUP() {
    // Going from the top down, each row is read before it is overwritten. A window of one row
    // skips this loop and is only blanked.
    for (int y = WINTOP; y < WINBOTTOM; y++)
        for (int x = WINLEFT; x <= WINRIGHT; x++)
            poke(VIDEO_SEG, CELLOFF(x, y), peek(VIDEO_SEG, CELLOFF(x, y + 1)));
    for (int x = WINLEFT; x <= WINRIGHT; x++)
        poke(VIDEO_SEG, CELLOFF(x, WINBOTTOM), uint16_t(ATTRIBUTE << 8 | ' '));
}

} // namespace

void CONIO_RESET() {
    WINLEFT = 1;
    WINTOP = 1;
    WINRIGHT = SCREEN_COLS;
    WINBOTTOM = SCREEN_ROWS;
    int x, y;
    GETPOS(&x, &y);
    // SCREEN_CELL counts from 0, hence the - 1; the attribute is the high byte of the cell under
    // the cursor.
    NORMATTR = ATTRIBUTE = uint8_t(SCREEN_CELL(x - 1, y - 1) >> 8);
    _wscroll = 1;
}

void gettextinfo(text_info *r) {
    int x, y;
    GETPOS(&x, &y);
    r->winleft = uint8_t(WINLEFT);
    r->wintop = uint8_t(WINTOP);
    r->winright = uint8_t(WINRIGHT);
    r->winbottom = uint8_t(WINBOTTOM);
    r->attribute = ATTRIBUTE;
    r->normattr = NORMATTR;
    r->currmode = 3;
    r->screenheight = SCREEN_ROWS;
    r->screenwidth = SCREEN_COLS;
    r->curx = uint8_t(x - WINLEFT + 1);
    r->cury = uint8_t(y - WINTOP + 1);
}

void window(int left, int top, int right, int bottom) {
    // A rectangle that is inverted or off the screen changes neither window nor cursor.
    if (!ONSCREEN(left, top, right, bottom)) return;
    WINLEFT = left;
    WINTOP = top;
    WINRIGHT = right;
    WINBOTTOM = bottom;
    SETPOS(left, top);
}

void textcolor(int newcolor) {
    // Keeps the background and takes the blink bit from newcolor: 0x17 with colour 14 becomes 0x10
    // | 0x0E = 0x1E.
    ATTRIBUTE = uint8_t((ATTRIBUTE & 0x70) | (newcolor & 0x8F));
}

void textbackground(int newcolor) {
    // Only three bits of colour fit here, so 9 gives the same background as 1; the blink bit and
    // the foreground stay.
    ATTRIBUTE = uint8_t((ATTRIBUTE & 0x8F) | ((newcolor << 4) & 0x70));
}

void textattr(int newattr) {
    ATTRIBUTE = uint8_t(newattr);
}

void clrscr() {
    for (int y = WINTOP; y <= WINBOTTOM; y++)
        for (int x = WINLEFT; x <= WINRIGHT; x++)
            poke(VIDEO_SEG, CELLOFF(x, y), uint16_t(ATTRIBUTE << 8 | ' '));
    SETPOS(WINLEFT, WINTOP);
}

// A place in the window in absolute 1-based coordinates; false when it lies outside.
bool INWINDOW(int x, int y, int *ax, int *ay) {
    *ax = WINLEFT + x - 1;
    *ay = WINTOP + y - 1;
    // The outputs are written even when the answer is false, so callers must test it before using
    // them.
    return x >= 1 && y >= 1 && *ax <= WINRIGHT && *ay <= WINBOTTOM;
}

void gotoxy(int x, int y) {
    int ax, ay;
    if (INWINDOW(x, y, &ax, &ay)) SETPOS(ax, ay);
}

void readerxy(int x, int y) {
    int ax, ay;
    if (INWINDOW(x, y, &ax, &ay)) VIDEO_SETREADER(uint8_t(ax - 1), uint8_t(ay - 1));
}

int wherex() {
    int x, y;
    GETPOS(&x, &y);
    return x - WINLEFT + 1;
}

int wherey() {
    int x, y;
    GETPOS(&x, &y);
    return y - WINTOP + 1;
}

int putch(int c) {
    int x, y;
    GETPOS(&x, &y);
    // The BIOS cursor may have been moved behind the console's back; keep writes in the window.
    if (x < WINLEFT || x > WINRIGHT) x = WINLEFT;
    if (y < WINTOP || y > WINBOTTOM) y = WINTOP;
    if (c == '\r') {
        x = WINLEFT;
    } else if (c == '\n') {
        // A line feed keeps the column; text needs "\r\n" to start at the window's left edge.
        y++;
    } else {
        // Only CR and LF steer the cursor; every other byte is a glyph on a PC's text page.
        poke(VIDEO_SEG, CELLOFF(x, y), uint16_t(ATTRIBUTE << 8 | uint8_t(c)));
        if (++x > WINRIGHT) {
            x = WINLEFT;
            y += _wscroll;
        }
    }
    // The glyph is already on the page, so one put in the bottom right corner with _wscroll at 1
    // moves up with its row at once.
    if (y > WINBOTTOM) {
        SCROLLUP();
        y = WINBOTTOM;
    }
    SETPOS(x, y);
    return c;
}

int cputs(const char *str) {
    // An empty string gives 0, otherwise the last byte written.
    int last = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; p++)
        last = putch(*p);
    return last;
}

int cprintf(const char *format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started on the line above
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return 0;
    // vsnprintf reports the length it wanted; longer output is cut to the 4095 bytes the buffer
    // holds.
    if (n >= int(sizeof buf)) n = int(sizeof buf) - 1;
    // By length, not to the first NUL: a %c of 0 is output like any other byte.
    for (int i = 0; i < n; i++) putch(static_cast<unsigned char>(buf[i]));
    return n;
}

// Fills destin row by row with two bytes a cell, so 10 columns by 2 rows need 40 bytes. The window
// plays no part.
int gettext(int left, int top, int right, int bottom, void *destin) {
    if (!ONSCREEN(left, top, right, bottom)) return 0;
    uint8_t *d = static_cast<uint8_t *>(destin);
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            uint16_t off = CELLOFF(x, y);
            *d++ = peekb(VIDEO_SEG, off);
            *d++ = peekb(VIDEO_SEG, uint16_t(off + 1));
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void *source) {
    if (!ONSCREEN(left, top, right, bottom)) return 0;
    const uint8_t *s = static_cast<const uint8_t *>(source);
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            uint16_t off = CELLOFF(x, y);
            pokeb(VIDEO_SEG, off, *s++);
            pokeb(VIDEO_SEG, uint16_t(off + 1), *s++);
        }
    return 1;
}

void _setcursortype(int cur_t) {
    switch (cur_t) {
    // Bit 5 of the start line hides the cursor; BIOS_CURSORVISIBLE tests the same bit.
    case _NOCURSOR: BIOS_SETCURSORSHAPE(0x20, 7); break;
    case _SOLIDCURSOR: BIOS_SETCURSORSHAPE(0, 7); break;
    case _NORMALCURSOR: BIOS_SETCURSORSHAPE(6, 7); break;
    default: break;
    }
}
