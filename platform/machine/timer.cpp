// The host timer is a thread of its own that calls the handler at the vector of interrupt 08h
// whenever a period of channel 0 falls due. A thread rather than a POSIX timer's signal: the
// handler then runs as ordinary code beside the program, as free as any interrupt handler to
// draw or count, with no rule of async-signal safety, and no system call of the program is ever
// interrupted by it. The interrupt flag lives under the thread's lock, so that disabling
// interrupts both keeps the next call back and waits for one under way.
#include "platform/machine/timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"

namespace {

using hostclock = std::chrono::steady_clock;

constexpr uint64_t INPUT_HZ = 1193182;
constexpr uint16_t BDA_TICKS = 0x6C;
constexpr uint16_t BDA_MIDNIGHT = 0x70;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

// Calls the host was too busy to make on time are made up for, unless it fell this far behind.
constexpr auto CATCHUP = std::chrono::milliseconds(250);
// The least time between two calls: the program's thread always gets in between, and no
// divisor keeps the host busy with more than 20,000 calls a second.
constexpr auto MINREST = std::chrono::microseconds(50);

std::mutex LOCK;
std::condition_variable CHANGED;
bool IFLAG = true;   // interrupts enabled
bool INCALL = false; // a handler call under way
bool HELD = false;   // the call now due was held back by the interrupt flag
bool STOP = true;    // no thread runs, or the one there is to end
uint64_t MADE = 0;   // the calls made so far, handler or none
hostclock::duration PERIOD{};
hostclock::time_point DUE, REST;
bool HIGHNEXT = false; // channel 0 has its divisor's low byte and waits for the high one
uint8_t LOWBYTE = 0;

thread_local bool ONTIMER = false; // this is the timer's thread, where handlers run

struct hosttimer {
    std::thread thread;
    hosttimer() = default;
    hosttimer(const hosttimer &) = delete;
    hosttimer &operator=(const hosttimer &) = delete;
    ~hosttimer() { TIMER_STOP(); }
};
hosttimer TIMER;

// Under LOCK. A new divisor counts from now.
void SETDIVISOR(uint16_t divisor) {
    uint64_t counts = divisor == 0 ? 65536 : divisor;
    PERIOD = std::chrono::duration_cast<hostclock::duration>(
        std::chrono::nanoseconds(counts * 1000000000 / INPUT_HZ));
    DUE = hostclock::now() + PERIOD;
    CHANGED.notify_all();
}

// The BIOS's handler of interrupt 08h: the ticks since midnight, and the flag that a day passed.
void BIOS_TIMER(intregs &) {
    uint32_t ticks = peekl(MK_FP(BIOS_SEG, BDA_TICKS)) + 1;
    if (ticks >= TICKS_PER_DAY) {
        ticks = 0;
        pokeb(BIOS_SEG, BDA_MIDNIGHT, 1);
    }
    pokel(MK_FP(BIOS_SEG, BDA_TICKS), ticks);
}

// What the BIOS finds in the clock at start: the ticks since local midnight.
uint32_t TICKS_OF_DAY() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    uint64_t ms =
        ((uint64_t(local.tm_hour) * 60 + uint64_t(local.tm_min)) * 60 + uint64_t(local.tm_sec)) *
            1000 +
        uint64_t(now.tv_nsec) / 1000000;
    return uint32_t(std::min<uint64_t>(ms * INPUT_HZ / 65536000, TICKS_PER_DAY - 1));
}

void INTERRUPT() {
    intregs regs{};
    // A vector that leads to no handler leads nowhere: the call is lost, not the machine.
    if (inthandler handler = HANDLER_AT(INTVECTOR(0x08))) handler(regs);
}

void RUN() {
    ONTIMER = true;
    std::unique_lock<std::mutex> lock(LOCK);
    while (!STOP) {
        hostclock::time_point at = std::max(DUE, REST);
        if (hostclock::now() < at) {
            CHANGED.wait_until(lock, at);
            continue;
        }
        if (!IFLAG) {
            HELD = true;
            CHANGED.wait(lock);
            continue;
        }
        // After a call held back the count goes on from now, the calls missed lost as on a PC.
        hostclock::time_point now = hostclock::now();
        DUE = HELD || DUE + PERIOD < now - CATCHUP ? now + PERIOD : DUE + PERIOD;
        HELD = false;
        INCALL = true;
        lock.unlock();
        INTERRUPT();
        lock.lock();
        INCALL = false;
        MADE++;
        REST = hostclock::now() + MINREST;
        CHANGED.notify_all();
    }
}

} // namespace

void outp(uint16_t port, uint8_t value) {
    std::lock_guard<std::mutex> lock(LOCK);
    if (port == 0x43 && (value & 0xF0) == 0x30) {
        HIGHNEXT = false;
    } else if (port == 0x40 && !HIGHNEXT) {
        LOWBYTE = value;
        HIGHNEXT = true;
    } else if (port == 0x40) {
        HIGHNEXT = false;
        SETDIVISOR(uint16_t(value << 8 | LOWBYTE));
    }
}

void disable() {
    if (ONTIMER) return;
    std::unique_lock<std::mutex> lock(LOCK);
    IFLAG = false;
    CHANGED.wait(lock, [] { return !INCALL; });
}

void enable() {
    if (ONTIMER) return;
    std::lock_guard<std::mutex> lock(LOCK);
    IFLAG = true;
    CHANGED.notify_all();
}

void hlt() {
    if (ONTIMER) return;
    std::unique_lock<std::mutex> lock(LOCK);
    uint64_t before = MADE;
    CHANGED.wait(lock, [&] { return MADE != before || !IFLAG || STOP; });
}

bool TIMER_HOOKED() {
    return INTVECTOR(0x08) != HANDLER_ADDRESS(BIOS_TIMER);
}

void TIMER_START(bool running) {
    SET_INTVECTOR(0x08, HANDLER_ADDRESS(BIOS_TIMER));
    pokel(MK_FP(BIOS_SEG, BDA_TICKS), TICKS_OF_DAY());
    {
        std::lock_guard<std::mutex> lock(LOCK);
        IFLAG = true;
        INCALL = HELD = HIGHNEXT = false;
        STOP = !running;
        REST = {};
        SETDIVISOR(0);
    }
    if (!running) return;
    // Signals from outside stay the program's thread's: it waits for keys and puts the terminal
    // back. Faults of a handler still reach the handlers that report them.
    sigset_t outside, before;
    sigfillset(&outside);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&outside, sig);
    pthread_sigmask(SIG_BLOCK, &outside, &before);
    TIMER.thread = std::thread(RUN);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TIMER_STOP() {
    if (!TIMER.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(LOCK);
        STOP = true;
        CHANGED.notify_all();
    }
    TIMER.thread.join();
}
