// DOS memory blocks (functions 48h and 49h) on the memory control block chain: each block is
// preceded by a one-paragraph header of type 'M' ('Z' for the last), owner (0 = free) and size.
#include "platform/dos/dos.h"

namespace {

struct mcb {
    uint8_t type;
    uint16_t owner;
    uint16_t paras;
};

mcb READ_MCB(uint16_t seg) {
    return mcb{peekb(seg, 0), peek(seg, 1), peek(seg, 3)};
}

void WRITE_MCB(uint16_t seg, mcb m) {
    pokeb(seg, 0, m.type);
    poke(seg, 1, m.owner);
    poke(seg, 3, m.paras);
}

bool VALID(const mcb &m) {
    return m.type == 'M' || m.type == 'Z';
}

// The header after `seg`'s block; 0 at the end of the chain or where it runs past memory.
uint16_t NEXT_MCB(uint16_t seg, const mcb &m) {
    uint32_t next = uint32_t(seg) + m.paras + 1;
    return m.type == 'Z' || next > MEMTOP_SEG ? 0 : uint16_t(next);
}

// Free blocks that follow each other become one, as DOS joins them when it next allocates.
void JOIN_FREE(uint16_t seg, mcb &m) {
    for (uint16_t next = NEXT_MCB(seg, m); m.owner == 0 && next != 0; next = NEXT_MCB(seg, m)) {
        mcb n = READ_MCB(next);
        if (!VALID(n) || n.owner != 0) break;
        m = mcb{n.type, 0, uint16_t(m.paras + n.paras + 1)};
        WRITE_MCB(seg, m);
    }
}

} // namespace

void DOSMEM_RESET() {
    WRITE_MCB(FIRST_MCB, mcb{'M', PSP_SEG, ENV_PARAS});
    uint16_t progparas = uint16_t(DATA_SEG + DATA_PARAS - PSP_SEG);
    WRITE_MCB(PSP_SEG - 1, mcb{'M', PSP_SEG, progparas});
    uint16_t freeseg = uint16_t(PSP_SEG + progparas);
    WRITE_MCB(freeseg, mcb{'Z', 0, uint16_t(MEMTOP_SEG - freeseg - 1)});
}

dosret DOS_ALLOC(uint16_t paras) {
    uint16_t largest = 0;
    for (uint16_t seg = FIRST_MCB; seg != 0;) {
        mcb m = READ_MCB(seg);
        if (!VALID(m)) return dosret{true, DOSERR_ARENA, 0};
        JOIN_FREE(seg, m);
        if (m.owner == 0 && m.paras >= paras) {
            if (m.paras > paras) {
                WRITE_MCB(uint16_t(seg + paras + 1), mcb{m.type, 0, uint16_t(m.paras - paras - 1)});
                m.type = 'M';
            }
            WRITE_MCB(seg, mcb{m.type, PSP_SEG, paras});
            return dosret{false, uint16_t(seg + 1), 0};
        }
        if (m.owner == 0 && m.paras > largest) largest = m.paras;
        seg = NEXT_MCB(seg, m);
    }
    return dosret{true, DOSERR_NOMEMORY, largest};
}

dosret DOS_FREE(uint16_t segment) {
    // Only the segment of a block the chain holds is one DOS can give back; a free one is freed
    // again.
    for (uint16_t seg = FIRST_MCB; seg != 0;) {
        mcb m = READ_MCB(seg);
        if (!VALID(m)) return dosret{true, DOSERR_ARENA, 0};
        if (seg + 1 == segment) {
            WRITE_MCB(seg, mcb{m.type, 0, m.paras});
            return dosret{false, 0, 0};
        }
        seg = NEXT_MCB(seg, m);
    }
    return dosret{true, DOSERR_BADBLOCK, 0};
}
