// The modelled PC's memory through far pointers.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/machine/memory.h"

namespace {

// A far string ends at its NUL, or after the most bytes it may have when it runs on.
TEST(FarMemory, AFarStringEndsAtItsNulOrAtItsMost) {
    const farptr at = MK_FP(0x9000, 0x0010);
    struct {
        std::string stored;
        size_t max; // 0: the default
        std::string read;
    } cases[] = {
        {"", 0, ""},
        {"abc", 0, "abc"},
        {std::string(255, 'x'), 0, std::string(255, 'x')},
        {std::string(300, 'y'), 0, std::string(255, 'y')},
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 3, "ab"},
    };
    for (const auto &t : cases) {
        std::memset(FARADDR(at), 'z', 400);
        FARSTRCPY(at, t.stored);
        EXPECT_EQ(t.max ? FARSTR(at, t.max) : FARSTR(at), t.read) << t.stored << " " << t.max;
        EXPECT_EQ(peekb(at.seg, uint16_t(at.off + t.stored.size())), 0) << "its terminator";
        EXPECT_EQ(peekb(at.seg, uint16_t(at.off + t.stored.size() + 1)), 'z');
    }
}

// Static data lies word-aligned, each item behind the whole of the one before, and a load puts
// back what each was given, or zeros.
TEST(FarMemory, StaticDataItemsLieApartAndComeBackAtEachLoad) {
    const farptr a = FARDATA(3, "ab"), b = FARDATA(1, "c"), z = FARDATA(5), d = FARTEXT("def");
    const farptr items[] = {a, b, z, d};
    for (farptr p : items) {
        EXPECT_EQ(FP_SEG(p), DATA_SEG);
        EXPECT_EQ(FP_OFF(p) % 2, 0) << FP_OFF(p);
    }
    EXPECT_GE(FP_OFF(b), FP_OFF(a) + 3);
    EXPECT_GE(FP_OFF(z), FP_OFF(b) + 1);
    EXPECT_GE(FP_OFF(d), FP_OFF(z) + 5);
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(FARSTR(a), "ab");
        EXPECT_EQ(FARSTR(b, 1), "c");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(FARADDR(z)), 5), std::string(5, '\0'));
        EXPECT_EQ(FARSTR(d), "def");
        for (farptr p : items) std::memset(FARADDR(p), '!', 3);
        MEMORY_RESET();
    }
}

} // namespace
