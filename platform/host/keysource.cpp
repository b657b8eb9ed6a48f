#include "platform/host/keysource.h"

#include <cstdlib>

#include "platform/bios/keyboard.h"
#include "platform/host/keydecode.h"
#include "platform/host/terminal.h"

namespace {

int SOURCEFD = -1;
keydecoder DECODER;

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

// While a key's sequence is incomplete, only the Esc delay is waited for its rest.
bool FROM_TERMINAL(int wait_ms, std::string &keys) {
    uint8_t buf[64];
    bool waiting = KEYDECODE_WAITING(DECODER);
    ssize_t n = TERMINAL_READ(SOURCEFD, buf, sizeof buf, waiting ? ESCDELAY_MS() : wait_ms);
    if (n <= 0)
        KEYDECODE_TIMEOUT(DECODER, keys);
    else
        KEYDECODE_FEED(DECODER, buf, size_t(n), keys);
    return n >= 0;
}

} // namespace

void KEYBOARD_FROM_FD(int fd) {
    SOURCEFD = fd;
    KEYBOARD_FROM(fd >= 0 ? FROM_FILE : nullptr);
}

void KEYBOARD_FROM_TERMINAL(int fd) {
    SOURCEFD = fd;
    DECODER = keydecoder{};
    KEYBOARD_FROM(fd >= 0 ? FROM_TERMINAL : nullptr);
}
