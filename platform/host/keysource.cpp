#include "platform/host/keysource.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/host/keydecode.h"
#include "platform/host/terminal.h"

namespace {

int SOURCEFD = -1;
keydecoder DECODER;
bool MOUSE = false; // the terminal's mouse is the driver's

// How long an Esc may wait for the rest of a key's sequence, in milliseconds: ESCDELAY, as
// ncurses reads it, or 25.
int ESCDELAY_MS() {
    const char *s = std::getenv("ESCDELAY");
    char *end = nullptr;
    long ms = s ? std::strtol(s, &end, 10) : -1;
    return s && *s && *end == '\0' && ms >= 0 && ms <= 10000 ? int(ms) : 25;
}

bool FROM_FILE(int wait_ms, std::string &keys) {
    uint8_t buf[64];
    ssize_t n = TERMINAL_READ(SOURCEFD, buf, sizeof buf, wait_ms);
    if (n > 0) keys.append(buf, buf + n);
    return n >= 0;
}

// How long the rest of a sequence that came as far as `Esc [` or `Esc O` may take: a slow link
// (ssh, a serial console) may part its bytes by a good many milliseconds.
constexpr int SEQUENCE_MS = 1000;

using keyclock = std::chrono::steady_clock;
keyclock::time_point DEADLINE; // when the incomplete key is given up
unsigned WAITS = 0;            // the decoder's count of waits when DEADLINE was set

// The mouse's reports to the driver, at the screen's cells. A press or a turn of the wheel
// outside the screen is none; a release or a move there is taken at the nearest cell, so that
// no button stays held.
void TAKE_MICE() {
    for (mouseevent e : DECODER.mice) {
        bool inside = TERMINAL_SCREENCELL(e.col, e.row, &e.col, &e.row);
        if (inside || e.act == MOUSE_RELEASE || e.act == MOUSE_MOVE) MOUSE_EVENT(e);
    }
    DECODER.mice.clear();
}

// While a key is incomplete, each read waits for its rest at least the Esc delay, and at most up
// to its deadline, when it is given up: the Esc delay after a lone Esc, a second after the start
// of a sequence.
bool FROM_TERMINAL(int wait_ms, std::string &keys) {
    uint8_t buf[64];
    int wait = wait_ms;
    // A program that asked for the mouse waits: the mouse may act.
    if (MOUSE && wait_ms != 0 && MOUSE_ASKED()) TERMINAL_MOUSEON();
    if (KEYDECODE_WAITING(DECODER) != WAIT_NONE) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(DEADLINE - keyclock::now());
        int ms = int(std::max<long long>(left.count(), 0));
        wait = wait_ms < 0 ? ms : std::min(ms, std::max(wait_ms, ESCDELAY_MS()));
    }
    ssize_t n = TERMINAL_READ(SOURCEFD, buf, sizeof buf, wait);
    if (n > 0) {
        KEYDECODE_FEED(DECODER, buf, size_t(n), keys);
        TAKE_MICE();
        if (DECODER.waits != WAITS) { // a wait began, which its later bytes do not prolong
            WAITS = DECODER.waits;
            bool sequence = KEYDECODE_WAITING(DECODER) == WAIT_SEQUENCE;
            DEADLINE =
                keyclock::now() + std::chrono::milliseconds(sequence ? SEQUENCE_MS : ESCDELAY_MS());
        }
    } else if (n < 0 || keyclock::now() >= DEADLINE) {
        KEYDECODE_TIMEOUT(DECODER, keys);
    }
    return n >= 0;
}

} // namespace

void KEYBOARD_FROM_FD(int fd) {
    SOURCEFD = fd;
    KEYBOARD_FROM(fd >= 0 ? FROM_FILE : nullptr);
}

void KEYBOARD_FROM_TERMINAL(int fd, bool mouse) {
    SOURCEFD = fd;
    DECODER = keydecoder{};
    WAITS = 0;
    KEYBOARD_FROM(fd >= 0 ? FROM_TERMINAL : nullptr);
    MOUSE = mouse && fd >= 0 && TERMINAL_HASMOUSE(fd);
    DECODER.mouse = MOUSE;
    MOUSE_CONNECT(MOUSE);
}
