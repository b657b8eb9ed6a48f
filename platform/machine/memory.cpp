#include "platform/machine/memory.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// Whole pages of its own, which the kernel can hand back as zeros.
alignas(4096) uint8_t MEM[MEMSIZE];

struct dataitem {
    uint16_t off;
    uint16_t size;
    const void *init;
};

// Constant-initialised so that FARDATA may run from any static initialiser.
constexpr int MAXITEMS = 512;
dataitem ITEMS[MAXITEMS];
int NITEMS = 0;
// The data segment's first bytes stay free, as a C runtime keeps them: no object lies at
// offset 0, which far-pointer code takes for "none".
uint32_t DATATOP = 16;

void LOADITEM(const dataitem &item) {
    uint8_t *dst = FARADDR(MK_FP(DATA_SEG, item.off));
    if (item.init)
        std::memcpy(dst, item.init, item.size);
    else
        std::memset(dst, 0, item.size);
}

} // namespace

uint8_t *FARADDR(farptr p) {
    return MEM + LINEAR(p);
}

uint8_t peekb(uint16_t seg, uint16_t off) {
    return *FARADDR(seg, off);
}
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    *FARADDR(seg, off) = value;
}

uint16_t peek(uint16_t seg, uint16_t off) {
    const uint8_t *p = FARADDR(seg, off);
    return uint16_t(p[0] | p[1] << 8);
}

void poke(uint16_t seg, uint16_t off, uint16_t value) {
    uint8_t *p = FARADDR(seg, off);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

std::string FARSTR(farptr p, size_t max) {
    const char *s = reinterpret_cast<const char *>(FARADDR(p));
    return std::string(s, strnlen(s, max));
}

void FARSTRCPY(farptr dst, const std::string &s) {
    std::memcpy(FARADDR(dst), s.c_str(), s.size() + 1);
}

uint32_t peekl(farptr p) {
    return peek(p.seg, p.off) | uint32_t(peek(p.seg, uint16_t(p.off + 2))) << 16;
}

void pokel(farptr p, uint32_t value) {
    poke(p.seg, p.off, uint16_t(value));
    poke(p.seg, uint16_t(p.off + 2), uint16_t(value >> 16));
}

farptr FARDATA(size_t size, const void *init) {
    // Running out is a build fault of the program, not a run-time condition.
    if (NITEMS == MAXITEMS || DATATOP + size > size_t(DATA_PARAS) * 16 || size > 0xFFFF)
        std::abort();
    dataitem item{uint16_t(DATATOP), uint16_t(size), init};
    ITEMS[NITEMS++] = item;
    DATATOP = (DATATOP + size + 1) & ~1u; // word-aligned, as a compiler lays out data
    LOADITEM(item);
    return MK_FP(DATA_SEG, item.off);
}

farptr FARTEXT(const char *text) {
    return FARDATA(std::strlen(text) + 1, text);
}

void MEMORY_RESET() {
    // Pages given back read as zeros when next touched: a boot pays for what the program uses,
    // not for the whole megabyte.
    if (madvise(MEM, sizeof MEM, MADV_DONTNEED) != 0) std::memset(MEM, 0, sizeof MEM);
    for (int i = 0; i < NITEMS; i++) LOADITEM(ITEMS[i]);
}
