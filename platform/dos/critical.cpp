#include "platform/dos/critical.h"

#include "platform/dos/dos.h"
#include "platform/machine/vectors.h"

namespace {

uint8_t CURFUNCTION = 0;
bool INHANDLER = false; // DOS takes no second critical error while the handler runs
diskfault ENDFAULT;
bool ENDEDBYFAULT = false;

// The error code DOS hands the handler in the low byte of DI.
uint16_t CRITICAL_CODE(int err, bool writing) {
    switch (err) {
    case EROFS:
    case EDIRDENIED: return 0x00;           // write-protected
    case EIO: return writing ? 0x0A : 0x0B; // write fault, read fault
    default: return 0x02;                   // drive not ready
    }
}

// What DOS does with a critical error before the program installs a handler of its own.
void DEFAULT_CRITICAL(intregs &regs) {
    regs.ax = (regs.ax & 0xFF00) | CRIT_FAIL;
}

} // namespace

void DOS_FUNCTION(uint8_t function) {
    CURFUNCTION = function;
}

uint8_t CURRENT_FUNCTION() {
    return CURFUNCTION;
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

uint8_t RAISE_CRITICAL(int err, bool writing, int drive, const std::string &path) {
    intregs regs{};
    // Retry and fail allowed, ignore not; bit 0 tells a write; area: the file data.
    regs.ax = uint16_t((0x18 | 0x04 | (writing ? 0x01 : 0x00)) << 8 | drive);
    regs.di = CRITICAL_CODE(err, writing);
    inthandler handler = HANDLER_AT(INTVECTOR(0x24));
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
        throw dosexit{3}; // as DOS_EXIT ends it, from below the services
    }
    return action == CRIT_RETRY ? CRIT_RETRY : CRIT_FAIL;
}

const diskfault *TERMINATING_FAULT() {
    return ENDEDBYFAULT ? &ENDFAULT : nullptr;
}

void CRITICAL_RESET() {
    SET_INTVECTOR(0x24, HANDLER_ADDRESS(DEFAULT_CRITICAL));
    CURFUNCTION = 0;
    INHANDLER = false;
    ENDFAULT = diskfault{};
    ENDEDBYFAULT = false;
}
