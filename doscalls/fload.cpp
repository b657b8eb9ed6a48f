#include <cstdint>

#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t CHUNK = 0x8000;

// Reads until a read gives less than a full chunk: the end of the file, or an error, which
// ends the loading the same way. Never more than `room` bytes, should the file have grown
// since it was measured.
void READ_INTO(uint16_t handle, farptr p, uint32_t room) {
    for (;;) {
        uint16_t chunk = room >= CHUNK ? CHUNK : uint16_t(room);
        dosret r = DOS_READ(handle, p, chunk);
        if (r.cf || r.ax != CHUNK) return;
        room -= CHUNK;
        p.seg = uint16_t(p.seg + CHUNK / 16);
    }
}

// The file in a block from MEMALLOC of its size, or with `para` of 16 bytes more, from
// `contents` on: the block itself, or with `para` its first paragraph boundary.
farptr LOAD(farptr FNAME, farptr RSIZE, bool para, farptr &contents) {
    dosret r = DOS_OPEN(FNAME, 0);
    if (r.cf) return farptr{0, 0};
    uint16_t handle = r.ax;
    farptr block{0, 0};
    dosret end = DOS_SEEK(handle, 2, 0);
    if (!end.cf) {
        uint32_t size = uint32_t(end.dx) << 16 | end.ax;
        // Offset 0 counts as no pointer, whatever the segment.
        if (RSIZE.off != 0) pokel(RSIZE, size);
        uint32_t extra = para ? 16 : 0;
        // A sum past 32 bits would ask for a block smaller than the file.
        if (size <= UINT32_MAX - extra && !DOS_SEEK(handle, 0, 0).cf)
            block = MEMALLOC(int32_t(size + extra));
        if (!FP_ISNULL(block)) {
            contents = para ? MK_FP(uint16_t(block.seg + (block.off + 15) / 16), 0) : block;
            READ_INTO(handle, contents, size);
        }
    }
    DOS_CLOSE(handle);
    return block;
}

} // namespace

farptr FLOAD(farptr FNAME, farptr RSIZE) {
    farptr contents{0, 0};
    return LOAD(FNAME, RSIZE, false, contents);
}

farptr FLOADPARA(farptr FNAME, farptr RSIZE, farptr SEGRET) {
    farptr contents{0, 0};
    farptr block = LOAD(FNAME, RSIZE, true, contents);
    if (!FP_ISNULL(block)) poke(SEGRET.seg, SEGRET.off, contents.seg);
    return block;
}
