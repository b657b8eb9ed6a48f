#include "doscalls/doscalls.h"

namespace {

// Byte i of the string or area at p, within p's segment.
uint8_t &BYTE(farptr p, uint16_t i) {
    return *FARADDR(p.seg, uint16_t(p.off + i));
}

} // namespace

uint16_t FARLEN(farptr STRING) {
    uint16_t n = 0;
    // A segment with no terminator in it gives the longest length rather than no end.
    while (n < 0xFFFE && BYTE(STRING, n) != 0) n++;
    return n;
}

void FARMOV(farptr DEST, farptr FROM, uint16_t MLEN) {
    for (uint16_t i = 0; i < MLEN; i++) BYTE(DEST, i) = BYTE(FROM, i);
}

// Measured first, so that a copy onto the string's own bytes ends too.
void FARCOP(farptr DEST, farptr FROM) {
    FARMOV(DEST, FROM, uint16_t(FARLEN(FROM) + 1));
}

void FARCAT(farptr DEST, farptr FROM) {
    FARCOP(MK_FP(DEST.seg, uint16_t(DEST.off + FARLEN(DEST))), FROM);
}

void UCASE(farptr STRING) {
    for (uint16_t i = 0, n = FARLEN(STRING); i < n; i++) {
        uint8_t &b = BYTE(STRING, i);
        if (b >= 'a' && b <= 'z') b = uint8_t(b - 0x20);
    }
}

int16_t FARCOMPARE(farptr STR1, farptr STR2) {
    uint16_t last = FARLEN(STR2); // STR2's terminator takes part
    uint16_t i = 0;
    while (i < last && BYTE(STR1, i) == BYTE(STR2, i)) i++;
    return int16_t(BYTE(STR1, i) - BYTE(STR2, i));
}
