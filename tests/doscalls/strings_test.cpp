// The string and memory routines on far pointers.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "doscalls/doscalls.h"

namespace {

// Two areas of scratch memory, a segment apart, each holding its bytes and zeros behind them.
constexpr uint16_t ASEG = 0x6000, BSEG = 0x7000;

farptr PUT(uint16_t seg, const std::string &bytes) {
    std::memset(FARADDR(seg, 0), 0, 0x100);
    std::memcpy(FARADDR(seg, 0), bytes.data(), bytes.size());
    return MK_FP(seg, 0);
}

farptr PLUS(farptr p, uint16_t n) {
    return MK_FP(p.seg, uint16_t(p.off + n));
}

TEST(Strings, TheirEdgeCases) {
    using op = std::function<int(farptr a, farptr b)>;
    struct stringcase {
        const char *what;
        std::string a, b;
        op run;
        int result;        // what the routine gives; 0 stands in for those that give nothing
        std::string after; // the first bytes at a afterwards
    } cases[] = {
        {"compare, last byte lower", "abc", "abd", FARCOMPARE, -1, "abc"},
        {"compare, last byte higher", "abd", "abc", FARCOMPARE, 1, "abd"},
        {"compare, first string shorter", "ab", "abc", FARCOMPARE, -99, "ab"},
        {"compare, second string shorter", "abc", "ab", FARCOMPARE, 99, "abc"},
        {"compare, two empty strings", "", "", FARCOMPARE, 0, ""},
        {"compare, equal strings", "same", "same", FARCOMPARE, 0, "same"},
        {"compare, bytes unsigned", "\xE9", "a", FARCOMPARE, 136, "\xE9"},
        {"compare, case counts", "a", "A", FARCOMPARE, 32, "a"},
        {"compare, bytes behind both terminators", std::string("ab\0x", 4), std::string("ab\0y", 4),
         FARCOMPARE, 0, "ab"},
        {"length of an empty string", "", "", [](farptr a, farptr) { return FARLEN(a); }, 0, ""},
        {"length", "hello", "", [](farptr a, farptr) { return FARLEN(a); }, 5, "hello"},
        {"upper case, a to z only", "aBz{`\xE9", "", [](farptr a, farptr) { return UCASE(a), 0; },
         0, "ABZ{`\xE9"},
        {"copy, terminator and no more", "XXXXX", "hi",
         [](farptr a, farptr b) { return FARCOP(a, b), 0; }, 0, std::string("hi\0XX", 5)},
        {"copy of an empty string", "XX", "", [](farptr a, farptr b) { return FARCOP(a, b), 0; }, 0,
         std::string("\0X", 2)},
        {"append onto an empty string, as a copy", "", "xyz",
         [](farptr a, farptr b) { return FARCAT(a, b), 0; }, 0, std::string("xyz\0", 4)},
        {"append", "ab", "cd", [](farptr a, farptr b) { return FARCAT(a, b), 0; }, 0,
         std::string("abcd\0", 5)},
        {"move upward onto itself repeats", "ABCDEF", "",
         [](farptr a, farptr) { return FARMOV(PLUS(a, 1), a, 5), 0; }, 0, "AAAAAA"},
        {"move downward onto itself is exact", "ABCDEF", "",
         [](farptr a, farptr) { return FARMOV(a, PLUS(a, 1), 5), 0; }, 0, "BCDEFF"},
        {"move of 0 bytes", "ABC", "xyz", [](farptr a, farptr b) { return FARMOV(a, b, 0), 0; }, 0,
         "ABC"},
        {"move of bytes with zeros among them", "ABCDEF", std::string("x\0y\0", 4),
         [](farptr a, farptr b) { return FARMOV(a, b, 4), 0; }, 0, std::string("x\0y\0EF", 6)},
    };
    for (const stringcase &k : cases) {
        SCOPED_TRACE(k.what);
        farptr a = PUT(ASEG, k.a), b = PUT(BSEG, k.b);
        EXPECT_EQ(k.run(a, b), k.result);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(FARADDR(a)), k.after.size()), k.after);
    }
}

TEST(Strings, StayWithinTheirSegment) {
    // "ab" at the last two offsets of a segment: its terminator is at offset 0 of the same
    // segment, not in the bytes that follow in memory.
    const uint16_t seg = 0x5000;
    std::memset(FARADDR(seg, 0), 0, 0x10000);
    farptr s = MK_FP(seg, 0xFFFE);
    pokeb(seg, 0xFFFE, 'a');
    pokeb(seg, 0xFFFF, 'b');
    pokeb(seg + 0x1000, 0, 'c');
    EXPECT_EQ(FARLEN(s), 2);
    UCASE(s);
    EXPECT_EQ(peekb(seg, 0xFFFF), 'B');
    FARCOP(PUT(ASEG, ""), s);
    EXPECT_EQ(FARSTR(MK_FP(ASEG, 0)), "AB");
    // A segment with no terminator at all ends at the longest length.
    std::memset(FARADDR(seg, 0), 'x', 0x10000);
    EXPECT_EQ(FARLEN(MK_FP(seg, 0)), 65534);
    EXPECT_EQ(FARLEN(MK_FP(seg, 0x8000)), 65534);
}

} // namespace
