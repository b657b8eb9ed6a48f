// The only file that speaks to the terminal through ncurses: its macros and its WINDOW type
// stay in here.
#include "platform/host/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#define NCURSES_WIDECHAR 1 // cchar_t and the wide calls
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bios/video.h"
#include "platform/host/colours.h"
#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/host/ready.h"
#include "platform/host/signals.h"
#include "platform/machine/memory.h"

namespace {

int TTYFD = -1;
SCREEN *SCR = nullptr;
FILE *TTYOUT = nullptr;
FILE *TTYIN = nullptr;
termios SAVED{};
bool HAVESAVED = false;
colourmode MODE = MONO;
bool PAIRED[129] = {}; // the colour pairs set since the colours started
bool UTF8 = false;
int CURSOR = -1;        // the visibility last sent
std::string REFUSAL;    // why the terminal cannot show the screen
std::string LEAVE;      // what puts the terminal's screen back, sent from a signal handler
std::string LEAVEMOUSE; // that, once the mouse reports are on: them off first
bool MOUSEABLE = false; // the terminal reports a mouse
bool MOUSEON = false;   // its reports are switched on
volatile sig_atomic_t RESIZED = 0;
constexpr int SIZELIMIT = 1000; // rows or columns that LINES and COLUMNS may name
unsigned long READIES = 0;      // the waits for a key told to the tests
unsigned long KEYBYTES = 0;     // the bytes the keys' reads have given
std::atomic<bool> BELL{false};  // a timer handler may ask for it beside the program's thread

void INIT_COLOURS() {
    const char *nocolor = std::getenv("NO_COLOR");
    bool colours = !(nocolor && *nocolor) && has_colors() && start_color() == OK;
    MODE = COLOUR_MODE(colours, colours ? COLORS : 0, colours ? COLOR_PAIRS : 0);
    if (MODE == MONO) return;
    // Outside the screen the terminal keeps its own colours, where a pair is left for them.
    if (MODE != ANSI8) use_default_colors();
    std::fill(std::begin(PAIRED), std::end(PAIRED), false);
}

// The terminal's rendering of a DOS attribute. A pair is set when first drawn: setting all 128
// at the start took a third of the terminal's start.
void ATTRS(uint8_t attr, attr_t *a, short *pair) {
    cellstyle style = STYLE(MODE, attr);
    if (style.pair != 0 && !PAIRED[style.pair]) {
        init_pair(style.pair, style.fg, style.bg);
        PAIRED[style.pair] = true;
    }
    *a = (style.blink ? A_BLINK : A_NORMAL) | (style.bold ? A_BOLD : A_NORMAL) |
         (style.reverse ? A_REVERSE : A_NORMAL);
    *pair = style.pair;
}

// Which arms of a cell the box-drawing bytes B3h to DAh have: up 1, down 2, left 4, right 8.
constexpr uint8_t ARMS[0xDB - 0xB3] = {
    3,  7, 7,  7,  6,  6,  7,  3,  6,  5,  5,  5,  6, 9, 13, 14, 11, 12, 15, 11,
    11, 9, 10, 13, 14, 11, 12, 15, 13, 13, 14, 14, 9, 9, 10, 10, 15, 15, 5,  10,
};

// A byte on a terminal that has no Unicode: ASCII, the line-drawing set for frames, or "?".
chtype NARROW(uint8_t ch) {
    if (ch > 0x20 && ch < 0x7F) return ch;
    if (ch == 0 || ch == 0x20 || ch == 0xFF) return ' ';
    if (ch >= 0xB0 && ch <= 0xB2) return ACS_CKBOARD;
    if (ch >= 0xDB && ch <= 0xDF) return ACS_BLOCK;
    if (ch < 0xB3 || ch > 0xDA) return '?';
    switch (ARMS[ch - 0xB3]) {
    case 3: return ACS_VLINE;
    case 12: return ACS_HLINE;
    case 10: return ACS_ULCORNER;
    case 6: return ACS_URCORNER;
    case 9: return ACS_LLCORNER;
    case 5: return ACS_LRCORNER;
    case 7: return ACS_RTEE;
    case 11: return ACS_LTEE;
    case 13: return ACS_BTEE;
    case 14: return ACS_TTEE;
    default: return ACS_PLUS;
    }
}

// A row of the screen put in place whole: cell by cell, the library's handling of each character
// took as long as the rest of a screen's drawing.
void DRAWROW(int row, int left, int y, int cols) {
    cchar_t wide[SCREEN_COLS];
    chtype narrow[SCREEN_COLS];
    for (int x = 0; x < cols; x++) {
        uint16_t cell = SCREEN_CELL(x, y);
        attr_t a;
        short pair;
        ATTRS(uint8_t(cell >> 8), &a, &pair);
        if (UTF8) {
            wchar_t w[2] = {wchar_t(CP437_GLYPH(uint8_t(cell))), 0};
            setcchar(&wide[x], w, a, pair, nullptr);
        } else {
            narrow[x] = NARROW(uint8_t(cell)) | a | COLOR_PAIR(pair);
        }
    }
    if (UTF8)
        mvwadd_wchnstr(stdscr, row, left, wide, cols);
    else
        mvwaddchnstr(stdscr, row, left, narrow, cols);
}

// Where the screen stands on the terminal: centred in a larger one. On 24 rows only the bottom
// frame gives way; a terminal smaller still shows what fits, over a line that says so.
struct placing {
    int top, left, rows, cols;
    bool cut;
};

placing PLACING() {
    placing p;
    p.cut = LINES < SCREEN_ROWS - 1 || COLS < SCREEN_COLS;
    p.rows = std::min(SCREEN_ROWS, p.cut ? LINES - 1 : LINES);
    p.cols = std::min(SCREEN_COLS, COLS);
    p.top = std::max(0, (LINES - SCREEN_ROWS) / 2);
    p.left = std::max(0, (COLS - SCREEN_COLS) / 2);
    return p;
}

void NOTICE() {
    char text[128];
    std::snprintf(text, sizeof text, "The screen needs at least 80x24; this terminal is %dx%d.",
                  COLS, LINES);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, LINES - 1, 0, text, COLS);
    wclrtoeol(stdscr);
    wattrset(stdscr, A_NORMAL);
}

// The terminal's cursor stands where a screen reader is to read, shown only as the BIOS cursor is.
void DRAW() {
    placing p = PLACING();
    for (int row = 0; row < p.rows; row++) DRAWROW(p.top + row, p.left, row, p.cols);
    if (p.cut) NOTICE();
    uint8_t col, row;
    VIDEO_READER(&col, &row);
    bool inside = row < p.rows && col < p.cols;
    if (inside) wmove(stdscr, p.top + row, p.left + col);
    int show = BIOS_CURSORVISIBLE() && inside ? 1 : 0;
    if (show != CURSOR) curs_set(show);
    CURSOR = show;
    wnoutrefresh(stdscr);
    doupdate();
    if (BELL.exchange(false)) beep();
}

void RESIZE() {
    RESIZED = 0;
    winsize ws{};
    if (ioctl(TTYFD, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    // A signal that brings no new size repaints nothing: a storm of them would keep the terminal
    // busy with whole screens and the keys waiting.
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resize_term(ws.ws_row, ws.ws_col);
    werase(stdscr);
    clearok(curscr, TRUE);
}

void ONRESIZE(int) {
    RESIZED = 1;
}

void ADDCAP(const char *name) {
    char *s = tigetstr(const_cast<char *>(name));
    if (s && reinterpret_cast<intptr_t>(s) != -1) LEAVE += s; // -1: not a string capability
}

void RAWKEYS() {
    termios t = SAVED;
    cfmakeraw(&t);
    t.c_oflag |= OPOST; // our own output is ncurses', which expects it
    tcsetattr(TTYFD, TCSANOW, &t);
}

// The Debian package whose terminal database holds the type `term`, where another than
// ncurses-term's.
std::string PACKAGE_OF(const std::string &term) {
    if (term == "foot" || term.starts_with("foot-")) return "foot-terminfo";
    if (term == "kitty" || term.starts_with("kitty-") || term == "xterm-kitty")
        return "kitty-terminfo";
    return "";
}

// Why newterm refused the terminal type `term`: unknown to the database, or known and of no use.
std::string NO_SCREEN(const std::string &named, const char *term) {
    int found = 0;
    if (setupterm(term, TTYFD, &found) == OK) del_curterm(cur_term);
    if (found == 1) return named + " cannot show a screen";
    std::string package = PACKAGE_OF(term);
    return named + " is not in the terminal database (" +
           (package.empty() ? "Debian's package ncurses-term adds most terminals to it"
                            : "Debian's package " + package + " adds it") +
           ")";
}

// Whether LINES or COLUMNS (`name`), read as ncurses reads it, names more than the terminal's
// own size `own` (0: not known) or more than any terminal has: ncurses would keep every cell of
// it, and draw where nobody sees.
bool OVERSIZED(const char *name, int own) {
    const char *value = std::getenv(name);
    if (!value) return false;
    char *end = nullptr;
    long n = std::strtol(value, &end, 0);
    return end != value && *end == 0 && (n > SIZELIMIT || (own > 0 && n > own));
}

// The size from LINES and COLUMNS where they fit, else the terminal's own.
void TAKE_SIZE() {
    winsize ws{};
    if (ioctl(TTYFD, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    bool own = OVERSIZED("LINES", ws.ws_row) || OVERSIZED("COLUMNS", ws.ws_col);
    use_env(!own);
    use_tioctl(own);
}

// The button-event tracking where the terminal has it, press and release where it has only
// that; reported in the SGR form where it has it, the older one where not.
constexpr const char *MOUSEON_SEQ = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char *MOUSEOFF = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// A screen that has never been left sends each cursor move to the terminal on its own, dozens of
// writes a screen, each waking the terminal. Left once, with what leaving says sent nowhere, it
// gathers each update into one write; coming back takes the screen's modes and its alternate
// screen again. It comes back before the colours start: a return with them on would reset the
// terminal's palette.
void LEAVE_UNSEEN() {
    int out = fileno(TTYOUT);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int kept = fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (nowhere < 0 || kept < 0 || dup2(nowhere, out) < 0) {
        if (nowhere >= 0) close(nowhere);
        if (kept >= 0) close(kept);
        return;
    }
    endwin();
    dup2(kept, out);
    close(kept);
    close(nowhere);
    doupdate();
}

void SEND(const char *text) {
    std::fflush(TTYOUT);
    ssize_t n = write(TTYFD, text, std::strlen(text));
    (void)n;
}

bool OPEN_SCREEN() {
    const char *term = std::getenv("TERM");
    if (!term || !*term) {
        REFUSAL = "TERM is not set";
        return false;
    }
    std::string named = "the terminal type TERM=" + HOST_SHOWN(term);
    TAKE_SIZE();
    TTYOUT = fdopen(dup(TTYFD), "w");
    TTYIN = fdopen(dup(TTYFD), "r");
    if (TTYOUT && TTYIN) SCR = newterm(nullptr, TTYOUT, TTYIN);
    if (!SCR) REFUSAL = NO_SCREEN(named, term);
    // A terminal that cannot place the cursor cannot show a screen.
    if (SCR && !tigetstr(const_cast<char *>("cup"))) {
        REFUSAL = named + " cannot place the cursor";
        endwin();
        delscreen(SCR);
        SCR = nullptr;
    }
    if (!SCR) {
        if (TTYOUT) std::fclose(TTYOUT);
        if (TTYIN) std::fclose(TTYIN);
        TTYOUT = TTYIN = nullptr;
        return false;
    }
    // Blanks are sent as blanks, in their colours, rather than erased in the current colour:
    // then every cell holds its colour whatever the terminal makes of an erase.
    back_color_erase = FALSE;
    LEAVE_UNSEEN();
    raw();
    noecho();
    nonl();
    INIT_COLOURS();
    ADDCAP("sgr0");
    ADDCAP("cnorm");
    ADDCAP("rmcup");
    const char *kmous = tigetstr(const_cast<char *>("kmous"));
    MOUSEABLE =
        (kmous && reinterpret_cast<intptr_t>(kmous) != -1) || std::strncmp(term, "xterm", 5) == 0;
    LEAVEMOUSE = std::string(MOUSEOFF) + LEAVE;
    werase(stdscr);
    return true;
}

// The text rows the program left on its screen, from the first that is not blank to the last.
std::string LEFTOVER() {
    std::string out, pendingrows;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        std::string bytes;
        for (int col = 0; col < SCREEN_COLS; col++) bytes += char(SCREEN_CELL(col, row));
        std::string line = CP437_TEXT(bytes);
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) {
            if (!out.empty()) pendingrows += "\n";
            continue;
        }
        out += pendingrows + line + "\n";
        pendingrows.clear();
    }
    return out;
}

// Tells the tests that the program waits for a key with the screen up to date, unless a key is
// there already: the keys read so far, where they come from and the terminal's size. The
// terminal's title carries the count too, after the screen's bytes, so that a test knows when the
// terminal has taken them all.
void TELL_READY(pollfd p) {
    if (poll(&p, 1, 0) != 0) return;
    READIES++;
    if (SCR) {
        std::fflush(TTYOUT);
        std::string title = "\x1b]2;harvox-ready " + std::to_string(READIES) + "\x1b\\";
        ssize_t n = write(TTYFD, title.data(), title.size());
        (void)n;
    }
    READY_SAY("ready " + std::to_string(READIES) + " " + std::to_string(KEYBYTES) + " " +
              (isatty(p.fd) ? "terminal " : "file ") + std::to_string(SCR ? COLS : 0) + "x" +
              std::to_string(SCR ? LINES : 0));
}

} // namespace

bool TERMINAL_START(int ttyfd) {
    READIES = KEYBYTES = 0;
    MOUSEABLE = MOUSEON = false;
    UTF8 = LOCALE_UTF8();
    REFUSAL.clear();
    SIGNALS_CATCH(ONRESIZE);
    TTYFD = ttyfd;
    if (TTYFD < 0 || tcgetattr(TTYFD, &SAVED) != 0) {
        TTYFD = -1;
        return true;
    }
    HAVESAVED = true;
    // Armed before the modes change; what puts the screen back is made while the signals wait,
    // so that one sent meanwhile finds it whole.
    LEAVE.clear();
    sigset_t held = SIGNALS_HOLD();
    SIGNALS_ARM(TTYFD, SAVED, LEAVE);
    bool shown = OPEN_SCREEN();
    if (shown) {
        // The outcome line must wait for the user's screen to come back, as the messages do.
        if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    } else {
        RAWKEYS();
    }
    SIGNALS_RELEASE(held);
    return shown;
}

std::string TERMINAL_REFUSAL() {
    return REFUSAL;
}

void TERMINAL_SHOW() {
    if (!SCR) return;
    if (RESIZED) RESIZE();
    DRAW();
}

void TERMINAL_BELL() {
    BELL = true;
}

void TERMINAL_END() {
    std::string text = LEFTOVER();
    if (SCR) {
        DRAW();
        if (MOUSEON) SEND(MOUSEOFF);
        MOUSEON = false;
        endwin();
    }
    if (HAVESAVED) {
        tcflush(TTYFD, TCIFLUSH); // keys typed but not read do not spill into the shell
        tcsetattr(TTYFD, TCSANOW, &SAVED);
    }
    SIGNALS_DISARM();
    if (SCR) {
        delscreen(SCR);
        SCR = nullptr;
        std::fclose(TTYOUT);
        std::fclose(TTYIN);
        ssize_t n = write(TTYFD, text.data(), text.size());
        (void)n;
    } else {
        std::fputs(text.c_str(), stdout);
    }
    HAVESAVED = false;
}

bool TERMINAL_HASMOUSE(int fd) {
    // The screen's /dev/tty is the session's terminal: so are the keys, when the session they
    // lead to is the same.
    pid_t session = SCR ? tcgetsid(TTYFD) : -1;
    return MOUSEABLE && session != -1 && tcgetsid(fd) == session;
}

void TERMINAL_MOUSEON() {
    if (MOUSEON || !SCR) return;
    MOUSEON = true;
    // The signals' way out switches the reports off from before they are on.
    sigset_t held = SIGNALS_HOLD();
    SIGNALS_ARM(TTYFD, SAVED, LEAVEMOUSE);
    SIGNALS_RELEASE(held);
    SEND(MOUSEON_SEQ);
}

bool TERMINAL_SCREENCELL(int col, int row, int *screencol, int *screenrow) {
    placing p = PLACING();
    *screencol = std::clamp(col - p.left, 0, std::max(p.cols, 1) - 1);
    *screenrow = std::clamp(row - p.top, 0, std::max(p.rows, 1) - 1);
    return p.rows > 0 && p.cols > 0 && *screencol == col - p.left && *screenrow == row - p.top;
}

ssize_t TERMINAL_READ(int fd, uint8_t *buf, size_t max, int timeout_ms) {
    // A resize is held back from the look at RESIZED until the wait, which takes it: one that
    // came between the two would otherwise wait for the next key to be shown.
    sigset_t winch, old;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    timespec limit{timeout_ms / 1000, long(timeout_ms % 1000) * 1000000};
    for (;;) {
        pthread_sigmask(SIG_BLOCK, &winch, &old);
        if (RESIZED && SCR) TERMINAL_SHOW();
        pollfd p{fd, POLLIN, 0};
        if (timeout_ms < 0 && READY_ON()) TELL_READY(p);
        int r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &old);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return 0;
        if (r < 0) return -1;
        ssize_t n = read(fd, buf, max);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        KEYBYTES += size_t(n);
        if (READY_ON()) READY_SAY("keys " + std::to_string(KEYBYTES));
        return n;
    }
}
