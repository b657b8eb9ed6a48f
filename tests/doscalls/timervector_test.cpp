// The timer interrupt's vector and rate: a handler set there is really called, at its rate.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/machine/vectors.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

std::atomic<unsigned> CALLS{0};

void COUNT(intregs &) {
    CALLS++;
}

// The handler's calls a second, counted from outside over `ms` milliseconds.
double RATE(int ms) {
    auto start = std::chrono::steady_clock::now();
    unsigned before = CALLS;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    unsigned calls = CALLS - before;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return calls / took.count();
}

uint32_t BIOS_TICKS() {
    return peekl(MK_FP(0x40, 0x6C));
}

// Loaded machines run late now and then: the rates hold within about a tenth.
TEST(TimerVector, AHandlerIsCalledAtItsDivisorsRateUntilTheOldVectorIsSetBack) {
    tempdir c;
    BOOT_FOR_TEST(c.path);
    farptr bios = GETTIMERINTERRUPTVECTOR();
    ASSERT_NE(HANDLER_AT(bios), nullptr);
    farptr count = HANDLER_ADDRESS(COUNT);
    SETTIMERINTERRUPTVECTOR(count.off, count.seg, 11932);
    EXPECT_EQ(GETTIMERINTERRUPTVECTOR(), count);
    EXPECT_NEAR(RATE(1500), 100.0, 12.0);
    SETTIMERINTERRUPTVECTOR(count.off, count.seg, 0);
    EXPECT_NEAR(RATE(2200), 18.2, 2.5);

    SETTIMERINTERRUPTVECTOR(bios.off, bios.seg, 0);
    EXPECT_EQ(GETTIMERINTERRUPTVECTOR(), bios);
    unsigned after = CALLS;
    uint32_t ticks = BIOS_TICKS();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(CALLS, after);
    // The BIOS's own handler counts the ticks again.
    EXPECT_NEAR(double(BIOS_TICKS() - ticks), 20.0, 4.0);
}

} // namespace
