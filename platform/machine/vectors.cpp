#include "platform/machine/vectors.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// Handlers live in the ROM area, each at an address of its own. The timer looks them up from
// its own thread while the program may register more: entries are only ever added, each one
// written before the count that publishes it.
constexpr uint16_t HANDLER_SEG = 0xF000;
constexpr uint16_t HANDLER_BASE = 0x1000;
constexpr size_t MAXHANDLERS = 256;
inthandler HANDLERS[MAXHANDLERS];
std::atomic<size_t> NHANDLERS{0};
std::mutex REGISTERING;

} // namespace

farptr HANDLER_ADDRESS(inthandler handler) {
    std::lock_guard<std::mutex> lock(REGISTERING);
    size_t n = NHANDLERS.load(), i = 0;
    while (i < n && HANDLERS[i] != handler) i++;
    if (i == n) {
        // Running out is a build fault of the program, as with its static data.
        if (n == MAXHANDLERS) std::abort();
        HANDLERS[n] = handler;
        NHANDLERS.store(n + 1);
    }
    return MK_FP(HANDLER_SEG, uint16_t(HANDLER_BASE + i * 16));
}

inthandler HANDLER_AT(farptr address) {
    if (address.seg != HANDLER_SEG || address.off < HANDLER_BASE) return nullptr;
    size_t i = (address.off - HANDLER_BASE) / 16u;
    if ((address.off - HANDLER_BASE) % 16u != 0 || i >= NHANDLERS.load()) return nullptr;
    return HANDLERS[i];
}

void SET_INTVECTOR(int interruptno, farptr address) {
    poke(IVT_SEG, uint16_t(interruptno * 4), address.off);
    poke(IVT_SEG, uint16_t(interruptno * 4 + 2), address.seg);
}

farptr INTVECTOR(int interruptno) {
    return MK_FP(peek(IVT_SEG, uint16_t(interruptno * 4 + 2)),
                 peek(IVT_SEG, uint16_t(interruptno * 4)));
}
