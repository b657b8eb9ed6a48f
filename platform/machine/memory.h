// The modelled PC's memory: 1 MB plus the 64 KB that segment arithmetic can reach above it,
// addressed through far pointers (segment x 16 + offset).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Offset first, then segment, as a far pointer lies in memory.
struct farptr {
    uint16_t off;
    uint16_t seg;
};

constexpr farptr MK_FP(uint16_t seg, uint16_t off) {
    return farptr{off, seg};
}
constexpr uint16_t FP_SEG(farptr p) {
    return p.seg;
}
constexpr uint16_t FP_OFF(farptr p) {
    return p.off;
}
constexpr bool FP_ISNULL(farptr p) {
    return p.seg == 0 && p.off == 0;
}
constexpr uint32_t LINEAR(farptr p) {
    return uint32_t(p.seg) * 16u + p.off;
}
constexpr bool operator==(farptr a, farptr b) {
    return a.seg == b.seg && a.off == b.off;
}

// Highest address segment arithmetic reaches (FFFF:FFFF) plus one more 64 KB segment, so that
// any far pointer with a 16-bit count behind it stays inside the array.
constexpr uint32_t MEMSIZE = 0x110000u + 0x10000u;

// The fixed places of the PC and of the loaded program.
constexpr uint16_t IVT_SEG = 0x0000;   // interrupt vector table
constexpr uint16_t BIOS_SEG = 0x0040;  // BIOS data area
constexpr uint16_t FIRST_MCB = 0x0100; // start of DOS's memory control block chain
constexpr uint16_t ENV_SEG = 0x0101;   // the program's environment block
constexpr uint16_t ENV_PARAS = 0x40;
constexpr uint16_t PSP_SEG = ENV_SEG + ENV_PARAS + 1; // program segment prefix
constexpr uint16_t CODE_SEG = PSP_SEG + 0x10;         // the load image starts right behind the PSP
constexpr uint16_t CODE_PARAS = 0x0800;
constexpr uint16_t DATA_SEG = CODE_SEG + CODE_PARAS; // the program's static data
constexpr uint16_t DATA_PARAS = 0x1000;
constexpr uint16_t MEMTOP_SEG = 0xA000; // end of conventional memory
constexpr uint16_t VIDEO_SEG = 0xB800;  // colour text page

// Host address of the byte a far pointer addresses; MEMSIZE leaves 64 KB behind any of them.
uint8_t *FARADDR(farptr p);
inline uint8_t *FARADDR(uint16_t seg, uint16_t off) {
    return FARADDR(MK_FP(seg, off));
}

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off); // little-endian word
void poke(uint16_t seg, uint16_t off, uint16_t value);
uint32_t peekl(farptr p); // little-endian double word
void pokel(farptr p, uint32_t value);

// The zero-terminated string at p, cut after `max` bytes when it runs on.
std::string FARSTR(farptr p, size_t max = 255);
void FARSTRCPY(farptr dst, const std::string &s); // with its terminator

// Static storage of the program's data segment: reserved now, filled from `init` (or zeros)
// whenever the program is loaded, as a loader copies a program's initialised data.
farptr FARDATA(size_t size, const void *init = nullptr);
farptr FARTEXT(const char *text); // a string constant of the data segment

// All memory to zero, then the data segment's initial contents: a freshly loaded program.
void MEMORY_RESET();
