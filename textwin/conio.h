// The text console interface the windows are drawn with: an 80x25 colour text screen,
// an active window, a current attribute and the cursor. Coordinates are 1-based.
#pragma once

struct text_info {
    unsigned char winleft; // active window, absolute screen coordinates
    unsigned char wintop;
    unsigned char winright;
    unsigned char winbottom;
    unsigned char attribute; // current attribute: background x 16 + foreground
    unsigned char normattr;  // attribute of the screen when the program started
    unsigned char currmode;  // video mode (3: 80-column colour text)
    unsigned char screenheight;
    unsigned char screenwidth;
    unsigned char curx; // cursor, relative to the active window
    unsigned char cury;
};

enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };

void gettextinfo(text_info *r);
void window(int left, int top, int right, int bottom);
void textcolor(int newcolor);
void textbackground(int newcolor);
void textattr(int newattr);
void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
int putch(int c);
int cputs(const char *str);
int cprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int gettext(int left, int top, int right, int bottom, void *destin);
int puttext(int left, int top, int right, int bottom, const void *source);
void _setcursortype(int cur_t);
// Where a screen reader is to read while the cursor is hidden, until the cursor next moves;
// nothing on the screen changes.
void readerxy(int x, int y);

// While 0, writing the window's last cell does not scroll it.
extern int _wscroll;
