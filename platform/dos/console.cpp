// DOS's console: the keyboard and the screen, byte by byte and as the CON device.
#include "platform/dos/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"

namespace {

constexpr size_t LINEMAX = 127; // DOS's line buffer of 128 bytes, the CR included
std::string LINE;               // typed, and not yet all read
size_t LINEAT = 0;

void ECHO(const char *text) {
    CON_WRITE(reinterpret_cast<const uint8_t *>(text), uint16_t(std::strlen(text)));
}

// A key as the user sees it waited for.
uint8_t KEY() {
    VIDEO_SHOW();
    return KEYBOARD_READ();
}

// The next line the user types into LINE, as DOS's buffered input edits it.
void TYPELINE() {
    LINE.clear();
    LINEAT = 0;
    for (;;) {
        uint8_t key = KEY();
        if (key == 27 && KEYBOARD_ENDED()) return;
        switch (key) {
        case 0: KEY(); break; // an extended key: DOS's editing keys, which this console lacks
        case '\r':
            LINE += "\r\n";
            ECHO("\r\n");
            return;
        case '\b':
            if (!LINE.empty()) {
                LINE.pop_back();
                ECHO("\b \b");
            }
            break;
        case 27: // the line is cancelled, and typed afresh
            LINE.clear();
            ECHO("\\\r\n");
            break;
        default:
            if (LINE.size() == LINEMAX) {
                BIOS_TELETYPE('\a');
                break;
            }
            LINE += char(key);
            CON_WRITE(&key, 1);
        }
    }
}

} // namespace

void DOSCON_RESET() {
    LINE.clear();
    LINEAT = 0;
}

uint8_t DOS_CONIN() {
    DOS_FUNCTION(0x07);
    return KEY(); // the user sees the screen before any wait for a key
}

long CON_READ(uint8_t *dst, uint16_t count) {
    if (count == 0) return 0;
    if (LINEAT == LINE.size()) TYPELINE();
    size_t n = std::min<size_t>(count, LINE.size() - LINEAT);
    std::copy_n(LINE.begin() + std::ptrdiff_t(LINEAT), n, dst);
    LINEAT += n;
    return long(n);
}

void CON_WRITE(const uint8_t *src, uint16_t count) {
    for (uint16_t i = 0; i < count; i++) {
        if (src[i] != '\t') {
            BIOS_TELETYPE(src[i]);
            continue;
        }
        uint8_t col, row;
        do {
            BIOS_TELETYPE(' ');
            BIOS_GETCURSOR(&col, &row);
        } while (col % 8 != 0);
    }
}
