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

} // namespace
