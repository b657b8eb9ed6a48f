// A screen drawn through the console, for the terminal tests: a colour table, frames, text
// that holds terminal control bytes, the line-drawing glyphs, and the code of each key GETKEY
// gives, with the cursor below it, until "q"; "h" hides the cursor, "t" ends the program from
// inside DOS, leaving a line on a cleared screen.
#include <cstdio>

#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "textwin/conio.h"

namespace {

int KEYSCREEN() {
    textattr(0x1F);
    clrscr();
    cputs("KEYSCREEN");
    for (int bg = 0; bg < 8; bg++) {
        gotoxy(1, 3 + bg);
        for (int fg = 0; fg < 16; fg++) {
            textattr(bg * 16 + fg);
            putch('A' + fg);
        }
    }
    textattr(0x1F);
    gotoxy(1, 12);
    for (unsigned char c : {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9})
        putch(c);
    gotoxy(1, 13);
    for (char c : {'\x1b', '[', '2', 'J', '\a', '\0', 'E', 'N', 'D'}) putch(c);
    gotoxy(1, 15);
    // The shades, every line-drawing glyph, the blocks, and one glyph past them.
    for (int c = 0xB0; c <= 0xE0; c++) putch(c);
    _setcursortype(_NORMALCURSOR);
    for (int n = 0; n < 100; n++) {
        unsigned key = GETKEY();
        gotoxy(1, 20);
        cprintf("KEY %u;   ", key);
        gotoxy(5, 22);
        if (key == 'q') break;
        if (key == 'h') _setcursortype(_NOCURSOR);
        if (key == 't') {
            textattr(0x0F);
            clrscr();
            cprintf("Ended from inside DOS.\r\n");
            DOS_EXIT(3);
        }
    }
    textattr(0x07);
    clrscr();
    std::printf("keyscreen done\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return HOST_MAIN(argc, argv, KEYSCREEN);
}
