// Disk errors the user may fix, as DOS treats them: the failing service calls the handler of
// interrupt 24h before it returns, and repeats the host operation when the handler says retry.
#pragma once
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"

enum : uint8_t { CRIT_IGNORE = 0, CRIT_RETRY = 1, CRIT_TERMINATE = 2, CRIT_FAIL = 3 };

// Host errors that raise the critical error.
bool CRITICAL_ERRNO(int err);

// Calls the handler at the vector of interrupt 24h for the host error `err` met on `drive` (0 = A)
// at the host path `path`, and acts on its answer: gives CRIT_RETRY or CRIT_FAIL; ends the
// program on CRIT_TERMINATE.
uint8_t RAISE_CRITICAL(int err, bool writing, int drive, const std::string &path);

// The disk error after which the user ended the program at the prompt: the host's error and the
// host path it was met at, so that the user can be told what to mend; nullptr when the program
// did not end that way.
struct diskfault {
    int err;
    std::string path;
};
const diskfault *TERMINATING_FAULT();
// DOS's own handler at the vector of interrupt 24h (it fails the call), no handler running, no
// fault that ended the program.
void CRITICAL_RESET();

// The DOS function under way, set by each service as it starts: the critical error reports it
// and the test switch selects by it.
void DOS_FUNCTION(uint8_t function);
uint8_t CURRENT_FUNCTION();

// One host operation of the DOS function under way, on `drive` at the host path `path` (for the
// report; the operation is made on held descriptors): `op` gives a result >= 0, or -1 with errno.
// `failed`, when given, is set at the first attempt that fails, even when a retry then succeeds.
template <class F>
long HOST_CALL(bool writing, int drive, const std::string &path, F op, int *failed = nullptr) {
    for (;;) {
        int err = 0;
        long result;
        if (FAULT_PENDING(CURRENT_FUNCTION(), &err)) {
            errno = err;
            result = -1;
        } else {
            result = op();
        }
        if (result < 0 && failed && *failed == 0) *failed = errno;
        if (result >= 0 || !CRITICAL_ERRNO(errno)) return result;
        int cause = errno;
        if (RAISE_CRITICAL(cause, writing, drive, path) != CRIT_RETRY) {
            errno = EFAIL24;
            return -1;
        }
    }
}
