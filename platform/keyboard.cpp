#include "platform/keyboard.h"

#include <chrono>
#include <cstdlib>
#include <deque>

#include "platform/critical.h"
#include "platform/dos.h"
#include "platform/keydecode.h"
#include "platform/terminal.h"
#include "platform/timer.h"

namespace {

std::deque<uint8_t> QUEUE;
int SOURCEFD = -1; // -1: no more input behind the queue
bool DECODE = false;
bool ENDED = false;
keydecoder DECODER;
std::chrono::steady_clock::time_point SHOWN; // the terminal's last update while polling

void FROM(int fd, bool decode) {
    QUEUE.clear();
    SOURCEFD = fd;
    DECODE = decode;
    ENDED = false;
    DECODER = keydecoder{};
}

// How long an Esc may wait for the rest of a key's sequence, in milliseconds: ESCDELAY, as
// ncurses reads it, or 25.
int ESCDELAY_MS() {
    const char *s = std::getenv("ESCDELAY");
    char *end = nullptr;
    long ms = s ? std::strtol(s, &end, 10) : -1;
    return s && *s && *end == '\0' && ms >= 0 && ms <= 10000 ? int(ms) : 25;
}

// Reads what the source has, waiting up to `wait_ms` (-1: until something comes) or, while a
// key's sequence is incomplete, up to the Esc delay; false at its end.
bool FILL(int wait_ms) {
    uint8_t buf[64];
    bool waiting = DECODE && KEYDECODE_WAITING(DECODER);
    ssize_t n = TERMINAL_READ(SOURCEFD, buf, sizeof buf, waiting ? ESCDELAY_MS() : wait_ms);
    std::string keys;
    if (n <= 0 && DECODE)
        KEYDECODE_TIMEOUT(DECODER, keys);
    else if (DECODE)
        KEYDECODE_FEED(DECODER, buf, size_t(n), keys);
    else if (n > 0)
        keys.assign(buf, buf + n);
    QUEUE.insert(QUEUE.end(), keys.begin(), keys.end());
    return n >= 0;
}

// A read now would wait for the source.
bool WOULD_WAIT() {
    return QUEUE.empty() && !ENDED && SOURCEFD >= 0;
}

// A program that polls the keyboard in a loop sees what a timer handler draws meanwhile; a
// repaint at every poll, though, would keep the terminal busy: at most one every 20 ms.
void SHOW_WHILE_POLLING() {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now - SHOWN < std::chrono::milliseconds(20)) return;
    SHOWN = now;
    TERMINAL_SHOW();
}

} // namespace

void KEYBOARD_FROM_FD(int fd) {
    FROM(fd, false);
}

void KEYBOARD_FROM_TERMINAL(int fd) {
    FROM(fd, true);
}

void KEYBOARD_FROM_BYTES(const std::string &bytes) {
    FROM(-1, false);
    QUEUE.assign(bytes.begin(), bytes.end());
}

uint8_t KEYBOARD_READ() {
    // While the program's own timer handler may draw, the terminal follows the screen during
    // the wait too; otherwise nothing changes it until the key comes.
    while (WOULD_WAIT()) {
        bool hooked = TIMER_HOOKED();
        if (!FILL(hooked ? 20 : -1)) ENDED = true;
        if (hooked) SHOW_WHILE_POLLING();
    }
    if (QUEUE.empty()) {
        ENDED = true;
        return 27;
    }
    uint8_t key = QUEUE.front();
    QUEUE.pop_front();
    return key;
}

bool BIOS_KEYSTATUS() {
    SHOW_WHILE_POLLING();
    if (WOULD_WAIT() && !FILL(0)) ENDED = true;
    return !WOULD_WAIT();
}

uint8_t DOS_CONIN() {
    DOS_FUNCTION(0x07);
    TERMINAL_SHOW(); // the user sees the screen before any wait for a key
    return KEYBOARD_READ();
}
