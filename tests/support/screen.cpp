#include "tests/support/screen.h"

#include "platform/cp437.h"
#include "platform/video.h"

namespace {

void UTF8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string GLYPHS(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; x++) UTF8(s, CP437_GLYPH(uint8_t(SCREEN_CELL(x - 1, y - 1))));
    return s;
}

uint8_t ATTR(int x, int y) {
    return uint8_t(SCREEN_CELL(x - 1, y - 1) >> 8);
}

std::vector<uint16_t> PAGE() {
    std::vector<uint16_t> cells;
    for (int y = 0; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLS; x++) cells.push_back(SCREEN_CELL(x, y));
    return cells;
}
