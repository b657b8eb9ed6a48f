#include "platform/keyboard.h"

#include "platform/critical.h"
#include "platform/dos.h"

#include <cerrno>
#include <deque>
#include <unistd.h>

namespace {

std::deque<uint8_t> QUEUE;
int SOURCEFD = -1; // -1: no more input behind the queue
bool ENDED = false;

} // namespace

void KEYBOARD_FROM_FD(int fd) {
    QUEUE.clear();
    SOURCEFD = fd;
    ENDED = false;
}

void KEYBOARD_FROM_BYTES(const std::string &bytes) {
    QUEUE.assign(bytes.begin(), bytes.end());
    SOURCEFD = -1;
    ENDED = false;
}

uint8_t KEYBOARD_READ() {
    while (QUEUE.empty() && !ENDED && SOURCEFD >= 0) {
        uint8_t buf[64];
        ssize_t n = read(SOURCEFD, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        QUEUE.insert(QUEUE.end(), buf, buf + n);
    }
    if (QUEUE.empty()) {
        ENDED = true;
        return 27;
    }
    uint8_t key = QUEUE.front();
    QUEUE.pop_front();
    return key;
}

uint8_t DOS_CONIN() {
    DOS_FUNCTION(0x07);
    return KEYBOARD_READ();
}
