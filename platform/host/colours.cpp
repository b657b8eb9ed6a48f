#include "platform/host/colours.h"

namespace {

// The sixteen colours of a VGA text screen, as red, green, blue.
constexpr uint8_t VGA[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// DOS numbers its colours blue first, ANSI red first.
constexpr short ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int DIST(int r, int g, int b, const uint8_t *c) {
    return (r - c[0]) * (r - c[0]) + (g - c[1]) * (g - c[1]) + (b - c[2]) * (b - c[2]);
}

// The nearest of the 256-colour palette's fixed part (the 6x6x6 cube and the greys).
constexpr short NEAREST256(const uint8_t *vga) {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    short best = 16;
    int bestdist = 1 << 30;
    for (int i = 16; i < 256; i++) {
        int k = i - 16, r, g, b;
        if (i < 232) {
            r = levels[k / 36], g = levels[k / 6 % 6], b = levels[k % 6];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        int d = DIST(r, g, b, vga);
        if (d < bestdist) bestdist = d, best = short(i);
    }
    return best;
}

// Worked out by the compiler: at start, once for each of the 256 pairs' colours, the search
// took a sixth of the menu's first screen.
struct nearest {
    short of[16];
};
constexpr nearest NEAR = [] {
    nearest n{};
    for (int i = 0; i < 16; i++) n.of[i] = NEAREST256(VGA[i]);
    return n;
}();

// With only 8 colours all 64 pairs are needed, pair 0 among them: it is white on black, so
// that combination and black on black trade places.
short PAIR8(int fg, int bg) {
    int i = bg * 8 + fg;
    return short(i == 7 ? 0 : i == 0 ? 7 : i);
}

} // namespace

colourmode COLOUR_MODE(bool hascolours, int colours, int pairs) {
    if (!hascolours) return MONO;
    if (colours >= 256 && pairs > 128) return VGA256;
    if (colours >= 16 && pairs > 128) return ANSI16;
    if (colours >= 8 && pairs >= 64) return ANSI8;
    return MONO;
}

short TERMCOLOUR(colourmode mode, int dos) {
    if (mode == VGA256) return NEAR.of[dos];
    return short(ANSI[dos & 7] + (dos & 8));
}

cellstyle STYLE(colourmode mode, uint8_t attr) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    cellstyle s;
    s.blink = (attr & 0x80) != 0;
    switch (mode) {
    case MONO:
        s.reverse = bg == 7;
        s.bold = (fg & 8) != 0;
        break;
    case ANSI8:
        s.pair = PAIR8(fg & 7, bg);
        s.bold = (fg & 8) != 0;
        fg &= 7;
        break;
    default: s.pair = short(1 + bg * 16 + fg);
    }
    s.fg = TERMCOLOUR(mode, fg);
    s.bg = TERMCOLOUR(mode, bg);
    return s;
}
