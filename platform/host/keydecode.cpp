#include "platform/host/keydecode.h"

#include "platform/host/cp437.h"
#include "platform/host/mousedecode.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAXSEQ = 32; // longer than any key's sequence

// Scan codes of the PC keyboard.
enum : uint8_t {
    SC_CTRL2 = 0x03, // Ctrl-@, the key that gives a NUL
    SC_SHIFTTAB = 0x0F,
    SC_F1 = 0x3B,
    SC_F6 = 0x40,
    SC_HOME = 0x47,
    SC_UP = 0x48,
    SC_PGUP = 0x49,
    SC_LEFT = 0x4B,
    SC_RIGHT = 0x4D,
    SC_END = 0x4F,
    SC_DOWN = 0x50,
    SC_PGDN = 0x51,
    SC_INSERT = 0x52,
    SC_DELETE = 0x53,
    SC_F11 = 0x85,
    SC_F12 = 0x86,
};

void EXTENDED(std::string &keys, uint8_t scan) {
    if (scan == 0) return;
    keys += '\0';
    keys += char(scan);
}

// The key of a final letter, after ESC [ (with any parameters) or ESC O.
uint8_t LETTERKEY(char final) {
    switch (final) {
    case 'A': return SC_UP;
    case 'B': return SC_DOWN;
    case 'C': return SC_RIGHT;
    case 'D': return SC_LEFT;
    case 'H': return SC_HOME;
    case 'F': return SC_END;
    case 'P': return SC_F1;
    case 'Q': return SC_F1 + 1;
    case 'R': return SC_F1 + 2;
    case 'S': return SC_F1 + 3;
    case 'Z': return SC_SHIFTTAB;
    default: return 0;
    }
}

// The key of ESC [ n ~, by its first parameter.
uint8_t TILDEKEY(int n) {
    switch (n) {
    case 1:
    case 7: return SC_HOME;
    case 2: return SC_INSERT;
    case 3: return SC_DELETE;
    case 4:
    case 8: return SC_END;
    case 5: return SC_PGUP;
    case 6: return SC_PGDN;
    case 23: return SC_F11;
    case 24: return SC_F12;
    default:
        if (n >= 11 && n <= 15) return uint8_t(SC_F1 + n - 11);
        if (n >= 17 && n <= 21) return uint8_t(SC_F6 + n - 17);
        return 0;
    }
}

int FIRSTPARAM(const std::string &seq) {
    int n = 0;
    for (size_t i = 2; i < seq.size() && seq[i] >= '0' && seq[i] <= '9' && n < 1000; i++)
        n = n * 10 + (seq[i] - '0');
    return n;
}

// A complete sequence in `seq` becomes its key; true when `seq` is complete (known or not).
bool FINISH_ESCAPE(const std::string &seq, std::string &keys) {
    if (seq.size() < 3) return false;
    char final = seq.back();
    if (seq[1] == 'O') {
        if (final == 'M')
            keys += '\r'; // the keypad's Enter
        else
            EXTENDED(keys, LETTERKEY(final));
        return true;
    }
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (seq[2] == '[') {
        if (seq.size() < 4) return false;
        if (final >= 'A' && final <= 'E') EXTENDED(keys, uint8_t(SC_F1 + final - 'A'));
        return true;
    }
    if (uint8_t(final) < 0x40 || uint8_t(final) > 0x7E) return false;
    EXTENDED(keys, final == '~' ? TILDEKEY(FIRSTPARAM(seq)) : LETTERKEY(final));
    return true;
}

size_t UTF8_LENGTH(uint8_t lead) {
    return lead >= 0xC2 && lead <= 0xDF   ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

// A character of the terminal's UTF-8 that code page 437 has; others have no key.
void FINISH_UTF8(const std::string &seq, std::string &keys) {
    char32_t c = uint8_t(seq[0]) & (0x7F >> seq.size());
    for (size_t i = 1; i < seq.size(); i++) c = c << 6 | (uint8_t(seq[i]) & 0x3F);
    int b = CP437_BYTE(c);
    if (b >= 0x80) keys += char(b);
}

void PLAIN(uint8_t byte, std::string &keys) {
    if (byte == 0)
        EXTENDED(keys, SC_CTRL2); // a bare 0 would announce an extended key
    else if (byte == 0x7F)
        keys += '\b'; // the terminal's Backspace
    else if (byte < 0x80)
        keys += char(byte);
}

void FEED1(keydecoder &d, uint8_t byte, std::string &keys) {
    std::string &p = d.pending;
    if (p.empty()) {
        if (byte == ESC || UTF8_LENGTH(byte)) {
            p += char(byte);
            d.waits++;
        } else {
            PLAIN(byte, keys);
        }
        return;
    }
    if (uint8_t(p[0]) != ESC) {
        if ((byte & 0xC0) != 0x80) { // a broken character: drop it, the byte starts afresh
            p.clear();
            FEED1(d, byte, keys);
            return;
        }
        p += char(byte);
        if (p.size() == UTF8_LENGTH(uint8_t(p[0]))) {
            FINISH_UTF8(p, keys);
            p.clear();
        }
        return;
    }
    if (p.size() == 1 && byte != '[' && byte != 'O') {
        // Esc, then a key of its own.
        keys += char(ESC);
        p.clear();
        FEED1(d, byte, keys);
        return;
    }
    if (p.size() >= 2 && byte < 0x20) { // a control byte cuts the sequence short
        p.clear();
        FEED1(d, byte, keys);
        return;
    }
    if (p.size() >= MAXSEQ) { // too long for a key: swallowed up to its final byte
        if (byte >= 0x40 && byte <= 0x7E) p.clear();
        return;
    }
    p += char(byte);
    if (p.size() == 2) d.waits++; // from now on a sequence's wait
    reportstate report = MOUSEDECODE(p, d.mouse, d.mice);
    if (report == REPORT_DONE || (report == NO_REPORT && FINISH_ESCAPE(p, keys))) p.clear();
}

} // namespace

void KEYDECODE_FEED(keydecoder &d, const uint8_t *bytes, size_t n, std::string &keys) {
    for (size_t i = 0; i < n; i++) FEED1(d, bytes[i], keys);
}

keywait KEYDECODE_WAITING(const keydecoder &d) {
    if (d.pending.empty()) return WAIT_NONE;
    return uint8_t(d.pending[0]) == ESC && d.pending.size() >= 2 ? WAIT_SEQUENCE : WAIT_SHORT;
}

void KEYDECODE_TIMEOUT(keydecoder &d, std::string &keys) {
    if (d.pending == "\x1b") keys += char(ESC);
    d.pending.clear();
}
