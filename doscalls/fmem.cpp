#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

farptr FMALLOC(uint16_t SIZEL, uint16_t SIZEH) {
    int32_t n = int32_t(uint32_t(SIZEH) << 16 | SIZEL);
    // From FFFF0h bytes on, one paragraph more than the whole ones no longer fits in 16 bits.
    if (n < 0 || n >= 0xFFFF0) return farptr{0, 0};
    dosret r = DOS_ALLOC(uint16_t(n / 16 + 1));
    return r.cf ? farptr{0, 0} : MK_FP(r.ax, 0);
}

int16_t FFREE(uint16_t /*FREEL*/, uint16_t FREEH) {
    return DOS_FREE(FREEH).cf ? int16_t(-1) : int16_t(1);
}
