#include "platform/bios/keyboard.h"

#include <chrono>
#include <deque>

#include "platform/bios/mouse.h"
#include "platform/bios/video.h"
#include "platform/machine/timer.h"

namespace {

std::deque<uint8_t> QUEUE;
keysource SOURCE = nullptr; // nullptr: no more input behind the queue
bool ENDED = false;
bool GAVEEND = false;                        // the last read gave the Esc of the input's end
std::chrono::steady_clock::time_point SHOWN; // the host's last update while polling

// Takes what the source has, waiting up to `wait_ms`; false at its end.
bool FILL(int wait_ms) {
    std::string keys;
    bool more = SOURCE(wait_ms, keys);
    QUEUE.insert(QUEUE.end(), keys.begin(), keys.end());
    return more;
}

// A read now would wait for the source.
bool WOULD_WAIT() {
    return QUEUE.empty() && !ENDED && SOURCE;
}

// A program that polls the keyboard in a loop sees what a timer handler draws meanwhile; a
// repaint at every poll, though, would keep the terminal busy: at most one every 20 ms.
void SHOW_WHILE_POLLING() {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now - SHOWN < std::chrono::milliseconds(20)) return;
    SHOWN = now;
    VIDEO_SHOW();
}

// One wait for the source. While the program's own timer handler may draw, the screen is shown
// during the wait too; otherwise nothing changes it until the key comes.
void WAIT() {
    bool hooked = TIMER_HOOKED();
    if (!FILL(hooked ? 20 : -1)) ENDED = true;
    if (hooked) SHOW_WHILE_POLLING();
}

} // namespace

void KEYBOARD_FROM(keysource source) {
    QUEUE.clear();
    SOURCE = source;
    ENDED = false;
    GAVEEND = false;
}

void KEYBOARD_FROM_BYTES(const std::string &bytes) {
    KEYBOARD_FROM(nullptr);
    QUEUE.assign(bytes.begin(), bytes.end());
}

uint8_t KEYBOARD_READ() {
    while (WOULD_WAIT()) WAIT();
    GAVEEND = QUEUE.empty();
    if (GAVEEND) {
        ENDED = true;
        return 27;
    }
    uint8_t key = QUEUE.front();
    QUEUE.pop_front();
    return key;
}

bool KEYBOARD_ENDED() {
    return GAVEEND;
}

bool BIOS_KEYSTATUS() {
    SHOW_WHILE_POLLING();
    if (WOULD_WAIT() && !FILL(0)) ENDED = true;
    return !WOULD_WAIT();
}

bool BIOS_WAITINPUT() {
    VIDEO_SHOW();
    while (WOULD_WAIT() && !MOUSE_NEWS()) WAIT();
    return !WOULD_WAIT();
}
