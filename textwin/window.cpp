#include "textwin/window.h"

void PUTTEXTINFO(const text_info *ti) {
    // The window first: the cursor's place is relative to it.
    window(ti->winleft, ti->wintop, ti->winright, ti->winbottom);
    textattr(ti->attribute);
    gotoxy(ti->curx, ti->cury);
}
