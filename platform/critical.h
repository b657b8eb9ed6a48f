// Disk errors the user may fix, as DOS treats them: the failing service calls the handler of
// interrupt 24h before it returns, and repeats the host operation when the handler says retry.
#pragma once
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.h"

enum : uint8_t { CRIT_IGNORE = 0, CRIT_RETRY = 1, CRIT_TERMINATE = 2, CRIT_FAIL = 3 };

// The errno a host operation gives when the critical-error handler failed the call.
constexpr int EFAIL24 = ECANCELED;

// The errno of a change to a directory the user may not change: to DOS a write-protected disk,
// which the user can mend and retry; to the user, permission denied. No host call gives it.
constexpr int EDIRDENIED = -EACCES;

// Host errors that raise the critical error.
bool CRITICAL_ERRNO(int err);

// Calls the handler at the vector of interrupt 24h for the host error `err` met at the host path
// `path`, and acts on its answer: gives CRIT_RETRY or CRIT_FAIL; ends the program on
// CRIT_TERMINATE.
uint8_t RAISE_CRITICAL(int err, bool writing, const std::string &path);

// The disk error after which the user ended the program at the prompt: the host's error and the
// host path it was met at, so that the user can be told what to mend; nullptr when the program
// did not end that way.
struct diskfault {
    int err;
    std::string path;
};
const diskfault *TERMINATING_FAULT();
void CRITICAL_RESET(); // no handler running, no fault that ended the program

// The DOS function under way, set by each service as it starts: the critical error reports it
// and the test switch below selects by it.
void DOS_FUNCTION(uint8_t function);

// Test switch: the nth host operation from now of DOS function `function` (0: of any function)
// fails once with `err`, as if the host had failed it.
void FAULT_INJECT(uint8_t function, unsigned nth, int err);
void FAULT_CLEAR();
unsigned FAULT_COUNT();       // host operations made since the last FAULT_CLEAR
bool FAULT_PENDING(int *err); // counts one host operation of the function under way

// Test switch: while on, every DOS read (3Fh) and write (40h) that succeeds is noted with the
// count it was asked for and the count it moved, in the order made. Turning it on starts afresh.
struct dostransfer {
    uint8_t function;
    uint16_t count;
    uint16_t moved;
};
void TRANSFERS_RECORD(bool on);
const std::vector<dostransfer> &TRANSFERS();
void TRANSFER_NOTE(uint8_t function, uint16_t count, uint16_t moved); // by the services

// One host operation of the DOS function under way, on the host path `path`: `op` gives a result
// >= 0, or -1 with errno.
template <class F> long HOST_CALL(bool writing, const std::string &path, F op) {
    for (;;) {
        int err = 0;
        long result;
        if (FAULT_PENDING(&err)) {
            errno = err;
            result = -1;
        } else {
            result = op();
        }
        if (result >= 0 || !CRITICAL_ERRNO(errno)) return result;
        int cause = errno;
        if (RAISE_CRITICAL(cause, writing, path) != CRIT_RETRY) {
            errno = EFAIL24;
            return -1;
        }
    }
}

// The handlers the program installs are C++ functions under far addresses of their own.
struct intregs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
};
using inthandler = void (*)(intregs &regs);
farptr HANDLER_ADDRESS(inthandler handler); // registers it once, gives its far address
inthandler HANDLER_AT(farptr address);      // nullptr when nothing is registered there
void setvect(int interruptno, farptr address);
farptr getvect(int interruptno);
