#include "platform/rtl/alloc.h"

#include "platform/dos/dos.h"

namespace {
// The heap's own header takes the first four bytes of each block.
constexpr unsigned long HEADER = 4;
} // namespace

farptr farmalloc(unsigned long n) {
    unsigned long paras = (n + HEADER + 15) / 16;
    if (n > 0xFFFFFul || paras > 0xFFFF) return farptr{0, 0};
    dosret r = DOS_ALLOC(uint16_t(paras));
    if (r.cf) return farptr{0, 0};
    pokel(MK_FP(r.ax, 0), uint32_t(paras));
    return MK_FP(r.ax, uint16_t(HEADER));
}

void free(farptr block) {
    if (FP_ISNULL(block)) return;
    DOS_FREE(FP_SEG(block));
}
