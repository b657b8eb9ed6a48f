/*
 * Moves blocks with 32-bit sizes through DOS file handles, in calls of at most 32768 bytes. The
 * handle from MFOPEN serves the other calls until MFCLOSE, and each transfer goes on from the
 * position DOS keeps for it.
 */
#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

namespace {

// 2048 paragraphs: a full chunk moves the pointer on by 800h in its segment and keeps its
// offset, so no DOS call ever crosses the end of a segment.
constexpr uint16_t CHUNK = 0x8000;

uint32_t POSITION(dosret r) {
    return uint32_t(r.dx) << 16 | r.ax;
}

// A result of 0 is either a failure or the start of the file.
uint32_t MOVE(uint16_t handle, uint8_t method, uint32_t offset) {
    dosret r = DOS_SEEK(handle, method, offset);
    return r.cf ? 0 : POSITION(r);
}

// 12000h bytes go as 8000h, 8000h and 2000h; a count of 0 still makes one call.
uint16_t TRANSFER(bool writing, farptr p, uint32_t count, uint16_t handle) {
    for (;;) {
        uint16_t chunk = count >= CHUNK ? CHUNK : uint16_t(count);
        dosret r = writing ? DOS_WRITE(handle, p, chunk) : DOS_READ(handle, p, chunk);
        // Fewer bytes than asked for fail the whole transfer, though earlier chunks stay moved.
        if (r.cf || r.ax != chunk) return 0;
        count -= chunk;
        if (count == 0) return 1;
        p.seg = uint16_t(p.seg + CHUNK / 16);
    }
}

} // namespace

uint16_t MFOPEN(farptr FNAME, farptr RSIZE, uint16_t FTYPE) {
    dosret r = (FTYPE & 0xFF) == 0 ? DOS_CREATE(FNAME, 0) : DOS_OPEN(FNAME, 2);
    if (r.cf) return 0;
    uint16_t handle = r.ax;
    dosret end = DOS_SEEK(handle, 2, 0);
    if (!end.cf && !FP_ISNULL(RSIZE)) pokel(RSIZE, POSITION(end));
    // Measuring left the position at the end, so it goes back to byte 0.
    if (end.cf || DOS_SEEK(handle, 0, 0).cf) {
        DOS_CLOSE(handle);
        return 0;
    }
    return handle;
}

uint16_t MFCLOSE(uint16_t FHAND) {
    return DOS_CLOSE(FHAND).cf ? 0 : 1;
}

uint32_t MFPOS(uint16_t FHAND) {
    return MOVE(FHAND, 1, 0);
}

uint32_t MFSEEK(uint16_t FHAND, uint16_t FPOSL, uint16_t FPOSH) {
    return MOVE(FHAND, 0, uint32_t(FPOSH) << 16 | FPOSL);
}

uint16_t MFREAD(farptr READADR, uint16_t SIZEL, uint16_t SIZEH, uint16_t FHAND) {
    return TRANSFER(false, READADR, uint32_t(SIZEH) << 16 | SIZEL, FHAND);
}

uint16_t MFWRITE(farptr WADR, uint16_t SIZEL, uint16_t SIZEH, uint16_t FHAND) {
    return TRANSFER(true, WADR, uint32_t(SIZEH) << 16 | SIZEL, FHAND);
}
