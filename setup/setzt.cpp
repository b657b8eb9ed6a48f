#include "setup/setzt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "copyeng/filecopy.h"
#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/rtl/alloc.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "platform/rtl/vectors.h"
#include "setup/crit.h"
#include "textwin/conio.h"
#include "textwin/window.h"

MIDIDRIVERS MD[MAXDRIVERS];
int16_t SOUND = -1;
int16_t ABORTED = 0;
int16_t BEEPER = 0;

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

const char *const ACTIVEDRIVER = "HARVOX.ADV";
const char *const MUSICDRIVER = "HARVOX.XMI";
const char *const TITLEON = "ZTTITLE.SND";
const char *const TITLEOFF = "ZTTITLE.HLD";
const MUSICSET MUSICNAMES = {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"};

namespace {

// The library takes its names as far strings.
farptr FARACTIVEDRIVER = FARTEXT(ACTIVEDRIVER);
farptr FARTITLEON = FARTEXT(TITLEON);
farptr FARTITLEOFF = FARTEXT(TITLEOFF);

const MUSICSET MT32 = {"ZTA-MT32.XMI", "ZT1-MT32.XMI", "ZT2-MT32.XMI"};
const MUSICSET SCC1 = {"ZTA-SCC1.XMI", "ZT1-SCC1.XMI", "ZT2-SCC1.XMI"};
const MUSICSET HARV = {"ZTA-HARV.XMI", "ZT1-HARV.XMI", "ZT2-HARV.XMI"};

int UPPER(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

bool SAMENAME(const char *a, const char *b) {
    while (*a && UPPER(*a) == UPPER(*b)) {
        a++;
        b++;
    }
    return UPPER(*a) == UPPER(*b);
}

} // namespace

const MUSICSET &MUSICOF(int16_t Roland) {
    return Roland == 1 ? MT32 : Roland == 2 ? SCC1 : HARV;
}

bool TITLEKEPT(const char *F) {
    return SAMENAME(F, "CARDA.ADV") || SAMENAME(F, "CARDB.ADV");
}

int SORTCMP(const void *a, const void *b) {
    return std::strcmp(static_cast<const MIDIDRIVERS *>(a)->title,
                       static_cast<const MIDIDRIVERS *>(b)->title);
}

int16_t GETSOUNDFILES() {
    ffblk fb;
    int16_t count = 0;
    int done = findfirst("*.ADD", &fb, 0);
    while (!done && count < MAXDRIVERS) {
        MIDIDRIVERS &entry = MD[count];
        size_t base = std::strcspn(fb.ff_name, ".");
        std::snprintf(entry.file, sizeof entry.file, "%.*s.ADV", int(base), fb.ff_name);
        int n = 0;
        int handle = _open(fb.ff_name, _O_RDONLY | _O_TEXT);
        if (handle != -1) {
            n = _read(handle, entry.title, 40);
            _close(handle);
        }
        // The last byte read is the line end, or is dropped as one. A descriptor holds one
        // line: a second one would be drawn over the menu's next row.
        entry.title[n > 0 ? n - 1 : 0] = 0;
        entry.title[std::strcspn(entry.title, "\n")] = 0;
        count++;
        done = findnext(&fb);
    }
    std::qsort(MD, size_t(count), sizeof(MIDIDRIVERS), SORTCMP);
    return count;
}

namespace {

void UNANSWERED(intregs &regs) {
    regs.ax = uint16_t((regs.ax & 0xFF00) | CRIT_TERMINATE);
}

} // namespace

int16_t CATALOGUE() {
    LOADPATH(DIRECTORY);
    CHANGEDIRECTORY(DIRECTORY);
    farptr handler = getvect(0x24);
    setvect(0x24, HANDLER_ADDRESS(UNANSWERED));
    int16_t count = GETSOUNDFILES();
    // What follows reads on with DOS's own answer: a file that cannot be read is said as such.
    setvect(0x24, handler);
    return count;
}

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

int16_t CLASSIFY() {
    const char *F = MD[SOUND].file;
    int16_t Roland = 0;
    if (std::strcmp(F, "TONEA.ADV") == 0) Roland = 1;
    if (std::strcmp(F, "TONEB.ADV") == 0) Roland = 2;
    if (std::strcmp(F, "TONEC.ADV") == 0) Roland = 2;
    BEEPER = std::strcmp(F, "BEEPER.ADV") == 0 ? 1 : 0;
    return Roland;
}

MISSEDFILE MISSED[MAXMISSED];
int16_t NMISSED = 0;
bool UNSTARTED = false;
bool DRYRUN = false;
PLANSTEP FORESEEN[MAXPLAN];
int16_t NFORESEEN = 0;

sameness SAMEFILE(const char *a, const char *b) {
    static char abuf[4096], bbuf[4096];
    int ha = _open(a, _O_RDONLY | _O_BINARY);
    int hb = ha == -1 ? -1 : _open(b, _O_RDONLY | _O_BINARY);
    sameness result = hb == -1 ? BYTES_UNREADABLE : BYTES_SAME;
    while (result == BYTES_SAME) {
        int na = _read(ha, abuf, sizeof abuf), nb = _read(hb, bbuf, sizeof bbuf);
        if (na < 0 || nb < 0)
            result = BYTES_UNREADABLE;
        else if (na != nb || std::memcmp(abuf, bbuf, size_t(na)) != 0)
            result = BYTES_DIFFER;
        else if (na == 0)
            break;
    }
    if (ha != -1) _close(ha);
    if (hb != -1) _close(hb);
    return result;
}

int ATTRIBUTES(const char *name, int search) {
    ffblk fb;
    return findfirst(name, &fb, search) == 0 ? static_cast<unsigned char>(fb.ff_attrib) : -1;
}

void MISS(const char *name, const char *format, const char *what) {
    if (NMISSED == MAXMISSED) return;
    MISSEDFILE &m = MISSED[NMISSED++];
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.why, sizeof m.why, format, what);
    m.readonly = false;
}

bool MISSEDREADONLY() {
    for (int16_t i = 0; i < NMISSED; i++)
        if (MISSED[i].readonly) return true;
    return false;
}

void SAYMISSED() {
    for (int16_t i = 0; i < NMISSED; i++)
        std::fprintf(stderr, "harvox-setup: %s: %s\n", MISSED[i].name, MISSED[i].why);
    if (UNSTARTED) std::fprintf(stderr, "harvox-setup: no file was changed\n");
}

namespace {

farptr FARNAME(const char *name) {
    static farptr scratch = FARDATA(13);
    std::snprintf(reinterpret_cast<char *>(FARADDR(scratch)), 13, "%s", name);
    return scratch;
}

// Why the copy's search, of ordinary files only, does not find `name`, in the player's words.
const char *UNSEEN(const char *name) {
    static char why[64];
    ffblk fb;
    const char *what = DOS_UNSEEN(FARNAME(name)) == UNSEEN_LINKOUT
                           ? "is a link out of the game directory"
                       : findfirst(name, &fb, FA_HIDDEN | FA_SYSTEM) != 0 ? "is missing"
                       : (fb.ff_attrib & FA_SYSTEM) != 0 ? "is marked as a system file"
                                                         : "is marked hidden";
    std::snprintf(why, sizeof why, "%s %s", name, what);
    return why;
}

bool READONLY(const char *name) {
    int attrib = ATTRIBUTES(name);
    return attrib != -1 && (attrib & FA_RDONLY) != 0;
}

void MISSREADONLY(const char *name, const char *format) {
    int16_t at = NMISSED;
    MISS(name, format, "the file is read-only");
    if (NMISSED > at) MISSED[at].readonly = true;
}

// Why `name` cannot be read to its end, in the player's words; nullptr when it can.
const char *UNREADABLE(const char *name) {
    static char buf[4096];
    int handle = _open(name, _O_RDONLY | _O_BINARY);
    int n = handle == -1 ? -1 : 0;
    while (handle != -1 && (n = _read(handle, buf, sizeof buf)) > 0) {
    }
    int error = _doserrno;
    if (handle != -1) _close(handle);
    if (n == 0) return nullptr;
    return error == DOSERR_ACCESS ? "the system refuses to read it" : "the disk failed to read it";
}

// Why a copy of `source` to `destination` failed with the DOS error `error`, in the player's
// words. Looked into only after a failure, so that a whole installation costs nothing more: a
// source that does not read now is what failed, not the destination.
void MISSEDCOPY(const char *source, const char *destination, int error) {
    if (error == -1 && DOS_SHORTWRITE() == SHORT_FILESIZE) {
        MISS(destination, "not installed whole: it reached the limit on a file's size");
    } else if (error == -1 || error == DOSERR_DISKFULL) {
        MISS(destination, "not installed whole: the disk is full");
    } else if (error == DOSERR_WRITEFAULT) {
        MISS(destination, "not installed whole: the disk failed to write it");
    } else if (ATTRIBUTES(source, 0) == -1) {
        MISS(destination, "not installed: %s", UNSEEN(source));
    } else if (READONLY(destination)) {
        MISSREADONLY(destination, "not installed: %s");
    } else if (const char *why = UNREADABLE(source)) {
        char what[64];
        std::snprintf(what, sizeof what, "%s cannot be read: %s", source, why);
        MISS(destination, "not installed: %s", what);
    } else if (error == DOSERR_SHARING) {
        MISS(destination, "not installed: the file is in use");
    } else if (error == DOSERR_NOMEMORY) {
        MISS(destination, "not installed: not enough memory");
    } else if (error == DOSERR_ACCESS) {
        MISS(destination, "not installed: the file cannot be written");
    } else {
        MISS(destination, "not installed: the disk could not be read or written");
    }
}

void INSTALLCOPY(const char *source, const char *destination) {
    int error = COPY(source, destination);
    if (error != 0) MISSEDCOPY(source, destination, error);
}

// A file the installation removes, and what keeps it.
void REMOVE(const char *name) {
    if (MDELETE(FARNAME(name)) || ATTRIBUTES(name) == -1) return;
    if (READONLY(name))
        MISSREADONLY(name, "not removed: %s");
    else
        MISS(name, "not removed");
}

// The title sound under the one name that says on or off. A game without one has nothing to
// switch. A dry run, which renamed nothing, knows only of the new name taken.
void CHECKTITLESOUND(bool on) {
    const char *want = on ? TITLEON : TITLEOFF, *other = on ? TITLEOFF : TITLEON;
    if (ATTRIBUTES(other) == -1) return;
    if (ATTRIBUTES(want) != -1) {
        MISS(other, "not renamed to %s, which is there too", want);
    } else if (!DRYRUN) {
        // Read-only keeps no file from its new name: the rename failed for another reason.
        MISS(other, on ? "the title sound is still off: the file could not be renamed"
                       : "the title sound is still on: the file could not be renamed");
    }
}

// Something is at `name`, for DOS or only for the host.
bool THERE(const char *name) {
    return ATTRIBUTES(name, FA_HIDDEN | FA_SYSTEM | FA_DIREC) != -1 ||
           DOS_UNSEEN(FARNAME(name)) != UNSEEN_NONE;
}

// What can be known to fail before the first change: the driver file not to be copied, a file
// to delete or replace that is read-only, a name in a form DOS does not take. Each is noted;
// gives whether the installation may start.
bool STARTABLE(const char *F, const PLANSTEP *plan, int16_t n) {
    // The copy takes what its search finds: ordinary files.
    if (BEEPER == 0 && ATTRIBUTES(F, 0) == -1) {
        MISS(ACTIVEDRIVER, "not installed: %s", UNSEEN(F));
    } else if (BEEPER == 0 && !IFEXISTS(FARNAME(F))) {
        MISS(ACTIVEDRIVER, "not installed: %s cannot be read", F);
    }
    for (int16_t i = 0; i < n; i++) {
        const PLANSTEP &s = plan[i];
        if (s.act == PLAN_KEEP) continue;
        const char *names[2] = {s.name, s.act == PLAN_RENAME ? s.other : nullptr};
        bool blocked = false;
        for (const char *name : names)
            if (const char *why = name ? INTHEWAY(name) : nullptr; why && !blocked) {
                MISS(name, "%s", why);
                blocked = true;
            }
        // Read-only keeps a file's contents, not its name: a rename goes ahead.
        if (!blocked && s.act != PLAN_RENAME && READONLY(s.name))
            MISSREADONLY(s.name, s.act == PLAN_DELETE ? "not removed: %s" : "not installed: %s");
    }
    return NMISSED == 0;
}

} // namespace

const char *const PLANWORDS[4] = {"keep", "delete", "replace", "rename"};

const char *INTHEWAY(const char *name) {
    switch (DOS_UNSEEN(FARNAME(name))) {
    case UNSEEN_LINKOUT: return "is a link out of the game directory: remove it";
    case UNSEEN_SPECIAL: return "is no file but a FIFO, a socket or a device: remove it";
    case UNSEEN_NONE: break;
    }
    int attrib = ATTRIBUTES(name, FA_HIDDEN | FA_SYSTEM | FA_DIREC);
    return attrib != -1 && (attrib & FA_DIREC) ? "is a directory: remove it" : nullptr;
}

int16_t PLANINSTALL(const char *F, int16_t Roland, PLANSTEP plan[MAXPLAN]) {
    // Every installation deletes the driver music, there or not: a look that failed must not
    // leave it.
    int16_t n = 0;
    plan[n++] = {PLAN_DELETE, MUSICDRIVER, nullptr};
    // A driver chosen under the active driver's own name is already in place; deleting the
    // active driver first would lose it.
    if (SAMENAME(F, ACTIVEDRIVER))
        plan[n++] = {PLAN_KEEP, ACTIVEDRIVER, nullptr};
    else
        plan[n++] = {BEEPER == 0 ? PLAN_REPLACE : PLAN_DELETE, ACTIVEDRIVER,
                     BEEPER == 0 ? F : nullptr};
    // The title sound goes back on before each decision, and off again unless the driver keeps
    // it: of the two renames, what is left.
    bool on = TITLEKEPT(F);
    const char *want = on ? TITLEON : TITLEOFF, *other = on ? TITLEOFF : TITLEON;
    if (THERE(other))
        plan[n++] = {PLAN_RENAME, other, want};
    else if (THERE(want))
        plan[n++] = {PLAN_KEEP, want, nullptr};
    const MUSICSET &set = MUSICOF(Roland);
    const char *sources[3] = {set.title, set.launch, set.game};
    const char *names[3] = {MUSICNAMES.title, MUSICNAMES.launch, MUSICNAMES.game};
    for (int i = 0; i < 3; i++)
        plan[n++] = {ATTRIBUTES(sources[i], 0) != -1 ? PLAN_REPLACE : PLAN_KEEP, names[i],
                     sources[i]};
    return n;
}

namespace {

void CARRYOUT(const PLANSTEP &s) {
    switch (s.act) {
    case PLAN_DELETE: REMOVE(s.name); break;
    case PLAN_REPLACE:
        // The active driver is made anew: a copy over it would write into its other links.
        if (s.name == ACTIVEDRIVER) MDELETE(FARACTIVEDRIVER);
        INSTALLCOPY(s.other, s.name);
        break;
    case PLAN_RENAME: rtl::rename(s.name, s.other); break;
    case PLAN_KEEP:
        if (s.other) MISS(s.name, "not installed: %s", UNSEEN(s.other));
        break;
    }
}

// What CARRYOUT(s) would leave, noted in FORESEEN; a failure that can be known now noted in
// MISSED as CARRYOUT would note it. Nothing changes.
void FORESEE(const PLANSTEP &s) {
    bool there = ATTRIBUTES(s.name) != -1;
    PLANSTEP will = s;
    const PLANSTEP kept = {PLAN_KEEP, s.name, nullptr};
    switch (s.act) {
    case PLAN_DELETE: break;
    case PLAN_REPLACE:
        // The source is one the search finds: only its reading can fail. A copy whose source
        // opens cuts its file to what it wrote; one that does not open leaves it (a music file:
        // the driver's is checked before any change).
        if (UNREADABLE(s.other)) {
            MISSEDCOPY(s.other, s.name, DOSERR_ACCESS);
            if (!IFEXISTS(FARNAME(s.other))) will = kept;
        } else if (there && SAMEFILE(s.other, s.name) == BYTES_SAME) {
            will = kept;
        }
        break;
    // Taken, the new name keeps the file from it: CHECKTITLESOUND says so.
    case PLAN_RENAME:
        if (ATTRIBUTES(s.other) != -1) will = kept;
        break;
    case PLAN_KEEP:
        CARRYOUT(s); // which changes nothing
        will = kept;
        break;
    }
    if (there || will.act == PLAN_REPLACE) FORESEEN[NFORESEEN++] = will;
}

} // namespace

int16_t INSTALL(int16_t Roland) {
    const char *F = MD[SOUND].file;
    NMISSED = 0;
    NFORESEEN = 0;
    PLANSTEP plan[MAXPLAN];
    int16_t n = PLANINSTALL(F, Roland, plan);
    UNSTARTED = !STARTABLE(F, plan, n);
    if (UNSTARTED) return NMISSED;
    void (*step)(const PLANSTEP &) = DRYRUN ? FORESEE : CARRYOUT;
    // The music comes last, after the title sound is told.
    int16_t music = int16_t(n - 3);
    for (int16_t i = 0; i < music; i++) step(plan[i]);
    CHECKTITLESOUND(TITLEKEPT(F));
    for (int16_t i = music; i < n; i++) step(plan[i]);
    return NMISSED;
}

int COPY(const char *source, const char *destination) {
    char drive[MAXDRIVE], dir[MAXDIR], file[MAXFILE], ext[MAXEXT];
    // A prefix and a file name always fit in a full name.
    char srcpath[MAXDRIVE + MAXDIR - 1], dstpath[MAXDRIVE + MAXDIR - 1];
    char tfname[MAXFILE + MAXEXT - 1], srcname[MAXPATH], dstname[MAXPATH];
    // Absent parts split as "", so each prefix is simply what was there.
    fnsplit(source, drive, dir, file, ext);
    std::snprintf(srcpath, sizeof srcpath, "%s%s", drive, dir);
    fnsplit(destination, drive, dir, file, ext);
    std::snprintf(dstpath, sizeof dstpath, "%s%s", drive, dir);
    std::snprintf(tfname, sizeof tfname, "%s%s", file, ext);
    std::snprintf(dstname, sizeof dstname, "%s%s", dstpath, tfname);
    ffblk fb;
    int error = DOSERR_NOFILE;
    for (int done = findfirst(source, &fb, 0); !done; done = findnext(&fb)) {
        std::snprintf(srcname, sizeof srcname, "%s%s", srcpath, fb.ff_name);
        // The buffer is the one failure that leaves no DOS error behind.
        _doserrno = DOSERR_NOMEMORY;
        error = FILECOPY(srcname, dstname) == 0 ? 0 : _doserrno;
    }
    return error;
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

int16_t ENTRYNAMED(const char *word, int16_t count) {
    char adv[sizeof MD[0].file + 4];
    std::snprintf(adv, sizeof adv, "%s.ADV", word);
    for (int16_t i = 0; i < count; i++)
        if (SAMENAME(word, MD[i].file) || SAMENAME(adv, MD[i].file)) return i;
    size_t len = std::strlen(word);
    if (len == 0 || std::strspn(word, "0123456789") != len) return -1;
    // Past the last entry is past it, however many digits.
    const char *digits = word + std::strspn(word, "0");
    if (std::strlen(digits) > 3) return -1;
    int number = std::atoi(digits);
    return number >= 1 && number <= count ? int16_t(number - 1) : int16_t(-1);
}

int16_t CHOOSEBYKEYS(const char *word, int16_t count) {
    int16_t entry = ENTRYNAMED(word, count);
    if (entry == -1) return -1;
    std::string keys;
    for (int16_t i = 0; i < entry; i++) keys += std::string("\0P", 2);
    KEYBOARD_FROM_BYTES(keys + "\r");
    return entry;
}

int MAIN() {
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
        } else if (INSTALL(Roland) == 0) {
            status = 0;
        } else {
            if (!DRYRUN) std::printf("Installation incomplete!\n");
            SAYMISSED();
            status = 6;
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
