#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

namespace {

farptr AT(farptr p, uint32_t n) {
    return MK_FP(p.seg, uint16_t(p.off + n));
}

} // namespace

uint16_t CURRENTPATH(farptr STRING) {
    uint8_t drive = DOS_GETDRIVE();
    pokeb(STRING.seg, STRING.off, uint8_t('A' + drive));
    pokeb(STRING.seg, uint16_t(STRING.off + 1), ':');
    pokeb(STRING.seg, uint16_t(STRING.off + 2), '\\');
    pokeb(STRING.seg, uint16_t(STRING.off + 3), 0);
    DOS_GETCWD(0, AT(STRING, 3));
    return FARLEN(STRING);
}

uint16_t LOADPATH(farptr STRING) {
    // The PSP is the 16 paragraphs before our own code segment; it holds the environment's.
    uint16_t env = peek(CODE_SEG - 0x10, 0x2C);
    const uint8_t *block = FARADDR(env, 0);
    // A block with no end within its segment gives up too, rather than running on.
    uint32_t off = 0;
    for (;;) {
        if (off >= 1024) return CURRENTPATH(STRING);
        while (off < 0xFFFF && block[off] != 0) off++;
        if (off >= 0xFFFF) return CURRENTPATH(STRING);
        off++;
        if (block[off++] != 0) continue;
        if ((block[off] | block[off + 1] << 8) != 1) return CURRENTPATH(STRING);
        break;
    }
    const uint8_t *path = block + off + 2;
    uint8_t *out = FARADDR(STRING);
    int n = 0;
    while (n < 67 && path[n] != 0) {
        out[n] = path[n];
        n++;
    }
    out[n] = 0;
    int slash = n - 1;
    while (slash >= 1 && out[slash] != '\\') slash--;
    if (slash < 1) return CURRENTPATH(STRING);
    // A program in a root directory keeps the backslash behind the drive's colon.
    int end = (slash == 2 && out[1] == ':') ? 3 : slash;
    out[end] = 0;
    return uint16_t(end);
}

uint16_t CHANGEDIRECTORY(farptr STRING) {
    farptr dir = STRING;
    uint8_t first = peekb(STRING.seg, STRING.off);
    if (first != 0 && peekb(STRING.seg, uint16_t(STRING.off + 1)) == ':') {
        uint8_t letter = (first >= 'a' && first <= 'z') ? uint8_t(first - 'a' + 'A') : first;
        if (letter < 'A' || letter > 'Z') return 0;
        uint8_t drive = uint8_t(letter - 'A');
        DOS_SETDRIVE(drive);
        if (DOS_GETDRIVE() != drive) return 0; // no such drive: DOS kept the old one
        dir = AT(STRING, 2);
    }
    return DOS_CHDIR(dir).cf ? 0 : 1;
}
