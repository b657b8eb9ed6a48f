#include "platform/critical.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/dos.h"
#include "platform/hostfs.h"

namespace {

uint8_t CURFUNCTION = 0;
bool INHANDLER = false; // DOS takes no second critical error while the handler runs
diskfault ENDFAULT;
bool ENDEDBYFAULT = false;

struct fault {
    bool armed = false;
    uint8_t function = 0;
    unsigned nth = 0;
    int err = 0;
};
fault FAULT;
unsigned FAULTCOUNT = 0;

bool RECORDING = false;
std::vector<dostransfer> TRANSFERLOG;

// Handlers live in the ROM area, each at an address of its own. The timer looks them up from
// its own thread while the program may register more: entries are only ever added, each one
// written before the count that publishes it.
constexpr uint16_t HANDLER_SEG = 0xF000;
constexpr uint16_t HANDLER_BASE = 0x1000;
constexpr size_t MAXHANDLERS = 256;
inthandler HANDLERS[MAXHANDLERS];
std::atomic<size_t> NHANDLERS{0};
std::mutex REGISTERING;

// The error code DOS hands the handler in the low byte of DI.
uint16_t CRITICAL_CODE(int err, bool writing) {
    switch (err) {
    case EROFS:
    case EDIRDENIED: return 0x00;           // write-protected
    case EIO: return writing ? 0x0A : 0x0B; // write fault, read fault
    default: return 0x02;                   // drive not ready
    }
}

} // namespace

void DOS_FUNCTION(uint8_t function) {
    CURFUNCTION = function;
}

bool CRITICAL_ERRNO(int err) {
    switch (err) {
    case EROFS:
    case EDIRDENIED:
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ETIMEDOUT:
    case ESTALE:
    case EHOSTDOWN:
    case EIO: return true;
    default: return false;
    }
}

uint8_t RAISE_CRITICAL(int err, bool writing, const std::string &path) {
    intregs regs{};
    // Retry and fail allowed, ignore not; bit 0 tells a write; area: the file data.
    regs.ax = uint16_t((0x18 | 0x04 | (writing ? 0x01 : 0x00)) << 8 | CURRENT_DRIVE());
    regs.di = CRITICAL_CODE(err, writing);
    inthandler handler = HANDLER_AT(getvect(0x24));
    if (!handler || INHANDLER) return CRIT_FAIL;
    // The handler may call DOS itself (for its keys): the service it interrupted goes on after.
    uint8_t function = CURFUNCTION;
    INHANDLER = true;
    handler(regs);
    INHANDLER = false;
    CURFUNCTION = function;
    uint8_t action = uint8_t(regs.ax);
    if (action == CRIT_TERMINATE) {
        ENDFAULT = diskfault{err, path};
        ENDEDBYFAULT = true;
        DOS_EXIT(3);
    }
    return action == CRIT_RETRY ? CRIT_RETRY : CRIT_FAIL;
}

const diskfault *TERMINATING_FAULT() {
    return ENDEDBYFAULT ? &ENDFAULT : nullptr;
}

void CRITICAL_RESET() {
    INHANDLER = false;
    ENDFAULT = diskfault{};
    ENDEDBYFAULT = false;
}

void FAULT_INJECT(uint8_t function, unsigned nth, int err) {
    FAULT = fault{true, function, nth, err};
}

void FAULT_CLEAR() {
    FAULT = fault{};
    FAULTCOUNT = 0;
}

unsigned FAULT_COUNT() {
    return FAULTCOUNT;
}

bool FAULT_PENDING(int *err) {
    FAULTCOUNT++;
    if (!FAULT.armed || (FAULT.function != 0 && FAULT.function != CURFUNCTION)) return false;
    if (FAULT.nth > 1) {
        FAULT.nth--;
        return false;
    }
    FAULT.armed = false;
    *err = FAULT.err;
    return true;
}

void TRANSFERS_RECORD(bool on) {
    RECORDING = on;
    TRANSFERLOG.clear();
}

const std::vector<dostransfer> &TRANSFERS() {
    return TRANSFERLOG;
}

void TRANSFER_NOTE(uint8_t function, uint16_t count, uint16_t moved) {
    if (RECORDING) TRANSFERLOG.push_back(dostransfer{function, count, moved});
}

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

void setvect(int interruptno, farptr address) {
    poke(IVT_SEG, uint16_t(interruptno * 4), address.off);
    poke(IVT_SEG, uint16_t(interruptno * 4 + 2), address.seg);
}

farptr getvect(int interruptno) {
    return MK_FP(peek(IVT_SEG, uint16_t(interruptno * 4 + 2)),
                 peek(IVT_SEG, uint16_t(interruptno * 4)));
}
