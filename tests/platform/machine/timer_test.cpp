// The host timer: held back by the interrupt flag, the BIOS's tick count, and its end with the
// program.
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/host/loader.h"
#include "platform/machine/timer.h"
#include "platform/rtl/vectors.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

using std::chrono::milliseconds;
using std::this_thread::sleep_for;

std::atomic<unsigned> CALLS{0};
std::atomic<bool> INSIDE{false};

void COUNT(intregs &) {
    CALLS++;
}

// A handler that takes longer than the timer's period.
void SLOW(intregs &) {
    INSIDE = true;
    sleep_for(milliseconds(30));
    CALLS++;
    INSIDE = false;
}

void SETTIMER(inthandler handler, uint16_t divisor) {
    farptr at = HANDLER_ADDRESS(handler);
    SETTIMERINTERRUPTVECTOR(at.off, at.seg, divisor);
}

uint32_t BIOS_TICKS() {
    return peekl(MK_FP(0x40, 0x6C));
}

struct HostTimer : testing::Test {
    tempdir c;
    void SetUp() override { BOOT_FOR_TEST(c.path); }
};

TEST_F(HostTimer, DisabledInterruptsHoldItBackAndOnlyOneCallIsMadeUpAfterwards) {
    SETTIMER(COUNT, 11932);
    disable();
    unsigned held = CALLS;
    sleep_for(milliseconds(200));
    EXPECT_EQ(CALLS, held);
    enable();
    for (int i = 0; i < 500 && CALLS == held; i++) sleep_for(milliseconds(2));
    sleep_for(milliseconds(5));
    // Some 20 periods fell due meanwhile: one call for them all, then the rate's own.
    EXPECT_GE(CALLS - held, 1u);
    EXPECT_LT(CALLS - held, 12u);
}

// Channel 0's divisor comes low byte first, whatever that byte holds; a control word for
// another channel between its two bytes changes nothing. Counted from outside: the divisor of
// 11830 gives some 100 calls a second, the 1193 before it ten times as many.
TEST_F(HostTimer, TheDivisorsBytesAreTakenWhateverTheyHold) {
    SETTIMER(COUNT, 1193);
    outp(0x43, 0x36);
    outp(0x40, 0x36); // the low byte of 0x2E36
    outp(0x43, 0xB6); // channel 2's control word
    outp(0x40, 0x2E);
    unsigned before = CALLS;
    sleep_for(milliseconds(500));
    EXPECT_LT(CALLS - before, 150u) << "the divisor of 1193 stayed";
}

TEST_F(HostTimer, DisablingWaitsForACallUnderWay) {
    SETTIMER(SLOW, 11932);
    for (int i = 0; i < 500 && !INSIDE; i++) sleep_for(milliseconds(2));
    ASSERT_TRUE(INSIDE);
    disable();
    EXPECT_FALSE(INSIDE);
    unsigned calls = CALLS;
    sleep_for(milliseconds(100));
    EXPECT_EQ(CALLS, calls);
    enable();
}

TEST_F(HostTimer, HaltRestsUntilTheNextCallAndNeverWhenNoneCanCome) {
    SETTIMER(COUNT, 11932);
    for (int i = 0; i < 20; i++) {
        unsigned before = CALLS;
        hlt();
        EXPECT_GT(CALLS, before);
    }
    // Twenty halts at 100 calls a second take about 0.2 s: at 18.2, five take about as long.
    auto start = std::chrono::steady_clock::now();
    SETTIMER(COUNT, 0);
    for (int i = 0; i < 5; i++) hlt();
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(150));
    disable();
    hlt();
    enable();
    TIMER_STOP();
    hlt();
}

TEST_F(HostTimer, TheBiosCountsTicksFromTheTimeOfDayAndStartsAgainAtMidnight) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    double seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    double ticks = seconds * 1193182 / 65536, day = 0x1800B0;
    double off = std::fmod(BIOS_TICKS() - ticks + day, day);
    EXPECT_LT(std::min(off, day - off), 40.0) << BIOS_TICKS() << " ticks at " << seconds << " s";

    disable(); // the timer's own calls stay out of the way
    inthandler bios = HANDLER_AT(getvect(0x08));
    ASSERT_NE(bios, nullptr);
    intregs regs{};
    pokel(MK_FP(0x40, 0x6C), 0x1800AE);
    bios(regs);
    EXPECT_EQ(BIOS_TICKS(), 0x1800AFu);
    EXPECT_EQ(peekb(0x40, 0x70), 0);
    bios(regs);
    EXPECT_EQ(BIOS_TICKS(), 0u);
    EXPECT_EQ(peekb(0x40, 0x70), 1);
    enable();
}

TEST_F(HostTimer, StopsWhenTheProgramEndsAndRunsAgainAfterTheNextBoot) {
    EXPECT_EQ(MACHINE_RUN([]() -> int {
                  SETTIMER(COUNT, 1193);
                  sleep_for(milliseconds(100));
                  DOS_EXIT(5);
              }),
              5);
    unsigned calls = CALLS;
    EXPECT_GT(calls, 0u);
    sleep_for(milliseconds(100));
    EXPECT_EQ(CALLS, calls);

    BOOT_FOR_TEST(c.path);
    EXPECT_NE(GETTIMERINTERRUPTVECTOR(), HANDLER_ADDRESS(COUNT));
    uint32_t ticks = BIOS_TICKS();
    sleep_for(milliseconds(300));
    EXPECT_GT(BIOS_TICKS(), ticks);
    EXPECT_EQ(CALLS, calls);
}

// A boot that asks for no clock, as an option that only answers: the ticks of the time of day
// stand, no handler is called, and a halt returns rather than hang; the next boot's clock runs
// again.
TEST_F(HostTimer, ABootWithoutTheClockMakesNoCallsTillOneWithIt) {
    bootinfo still;
    still.progdir = still.startdir = c.path;
    still.progname = "INSTALL.EXE";
    still.clock = false;
    MACHINE_BOOT(still);
    unsigned calls = CALLS;
    uint32_t ticks = BIOS_TICKS();
    SETTIMER(COUNT, 1193);
    hlt();
    sleep_for(milliseconds(100));
    EXPECT_EQ(CALLS, calls);
    EXPECT_EQ(BIOS_TICKS(), ticks);

    BOOT_FOR_TEST(c.path);
    SETTIMER(COUNT, 1193);
    hlt();
    EXPECT_GT(CALLS, calls);
}

} // namespace
