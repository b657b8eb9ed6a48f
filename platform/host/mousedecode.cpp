#include "platform/host/mousedecode.h"

#include <cstdlib>

namespace {

// The button code's parts: its low bits name the button, the rest what happened.
constexpr int LOWBITS = 3, MOTION = 32, WHEEL = 64, EXTRA = 128; // modifiers: 4, 8 and 16
constexpr size_t OLDERSIZE = 6;                                  // Esc [ M and three bytes

// The event of button code `b` at the terminal's cell (col, row), pressed or not; false for one
// the driver has no use for.
bool EVENT(int b, bool press, int col, int row, mouseevent &e) {
    if (b & EXTRA || col < 0 || row < 0) return false;
    e.col = col;
    e.row = row;
    int low = b & LOWBITS;
    if (b & WHEEL) {
        e.act = MOUSE_WHEEL;
        e.notches = low == 0 ? -1 : 1;
        return press && low < 2;
    }
    // The terminal counts left, middle, right; the driver left, right, middle.
    constexpr uint8_t DRIVERS[] = {0, 2, 1, MOUSE_ALLBUTTONS};
    e.button = DRIVERS[low];
    e.act = b & MOTION ? MOUSE_MOVE : press && low != 3 ? MOUSE_PRESS : MOUSE_RELEASE;
    return true;
}

// A decimal parameter of at most five digits from `s` at `at`, which moves past it and the
// separator `sep` that must follow; -1 when there is none such.
int PARAM(const std::string &s, size_t &at, char sep) {
    size_t start = at;
    int n = 0;
    while (at < s.size() && at - start < 5 && s[at] >= '0' && s[at] <= '9')
        n = n * 10 + (s[at++] - '0');
    if (at == start || at >= s.size() || s[at] != sep) return -1;
    at++;
    return n;
}

void SGR(const std::string &seq, std::vector<mouseevent> &mice) {
    char final = seq.back();
    size_t at = 3;
    int b = PARAM(seq, at, ';'), x = PARAM(seq, at, ';'), y = PARAM(seq, at, final);
    mouseevent e;
    if ((final == 'M' || final == 'm') && b >= 0 && at == seq.size() &&
        EVENT(b, final == 'M', x - 1, y - 1, e))
        mice.push_back(e);
}

void OLDER(const std::string &seq, std::vector<mouseevent> &mice) {
    int b = uint8_t(seq[3]) - 32, col = uint8_t(seq[4]) - 33, row = uint8_t(seq[5]) - 33;
    mouseevent e;
    if (EVENT(b, true, col, row, e)) mice.push_back(e);
}

} // namespace

reportstate MOUSEDECODE(const std::string &seq, bool older, std::vector<mouseevent> &mice) {
    if (seq.size() < 3 || seq[1] != '[') return NO_REPORT;
    if (seq[2] == '<') {
        uint8_t final = uint8_t(seq.back());
        if (final < 0x40 || final > 0x7E) return REPORT_BEGUN;
        SGR(seq, mice);
        return REPORT_DONE;
    }
    if (seq[2] != 'M' || !older) return NO_REPORT;
    if (seq.size() < OLDERSIZE) return REPORT_BEGUN;
    OLDER(seq, mice);
    return REPORT_DONE;
}
