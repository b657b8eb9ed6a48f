// The far addresses of the handlers a program installs, and the vectors that hold them.
#include <gtest/gtest.h>

#include "platform/machine/vectors.h"

namespace {

void FIRST(intregs &regs) {
    regs.ax = 1;
}
void SECOND(intregs &regs) {
    regs.ax = 2;
}

// Only the very address a handler was given leads to it: not one beside it, not the same place
// under another segment, nor one past the handlers registered.
TEST(Vectors, OnlyAHandlersOwnAddressLeadsToIt) {
    farptr first = HANDLER_ADDRESS(FIRST), second = HANDLER_ADDRESS(SECOND);
    EXPECT_EQ(HANDLER_ADDRESS(FIRST), first) << "registered once";
    EXPECT_NE(LINEAR(first), LINEAR(second));
    EXPECT_EQ(HANDLER_AT(first), FIRST);
    EXPECT_EQ(HANDLER_AT(second), SECOND);
    auto at = [](farptr p, int delta) { return MK_FP(p.seg, uint16_t(p.off + delta)); };
    farptr last = LINEAR(first) > LINEAR(second) ? first : second;
    const farptr nowhere[] = {
        at(first, 1),
        at(first, -1),
        at(second, 8),
        at(last, 16 * 256),
        MK_FP(uint16_t(last.seg + 1), uint16_t(last.off - 16)),
        MK_FP(first.seg, 0),
        MK_FP(0, 0),
    };
    for (farptr p : nowhere) EXPECT_EQ(HANDLER_AT(p), nullptr) << std::hex << p.seg << ":" << p.off;
}

TEST(Vectors, AVectorHoldsTheFarAddressItWasSetTo) {
    const farptr values[] = {MK_FP(0x1234, 0x5678), MK_FP(0xFFFF, 0x0001), MK_FP(0, 0)};
    for (int vector : {0x00, 0x22, 0x24, 0xFF}) {
        for (farptr value : values) {
            SET_INTVECTOR(0x23, MK_FP(0xAAAA, 0xBBBB)); // between two of them, and kept
            SET_INTVECTOR(vector, value);
            EXPECT_EQ(INTVECTOR(vector), value) << vector;
            EXPECT_EQ(peek(IVT_SEG, uint16_t(vector * 4)), value.off) << vector;
            EXPECT_EQ(peek(IVT_SEG, uint16_t(vector * 4 + 2)), value.seg) << vector;
            EXPECT_EQ(INTVECTOR(0x23), MK_FP(0xAAAA, 0xBBBB)) << vector;
        }
    }
}

} // namespace
