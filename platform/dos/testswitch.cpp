/*
 * Keeps one armed fault and two logs in file-wide state, which callers set up, feed through the
 * pending and note calls, and read back.
 */
#include "platform/dos/testswitch.h"

namespace {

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

bool SYNCING = false;
std::vector<std::string> SYNCLOG;

} // namespace

void FAULT_INJECT(uint8_t function, unsigned nth, int err) {
    // Replaces a fault still waiting; the running count carries on.
    FAULT = fault{true, function, nth, err};
}

void FAULT_CLEAR() {
    FAULT = fault{};
    FAULTCOUNT = 0;
}

unsigned FAULT_COUNT() {
    return FAULTCOUNT;
}

bool FAULT_PENDING(uint8_t function, int *err) {
    FAULTCOUNT++;
    if (!FAULT.armed || (FAULT.function != 0 && FAULT.function != function)) return false;
    // Only matching operations count down: with nth 3, two pass, leaving 1, and the third fails; 0
    // acts as 1.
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
    // Turning it off empties the log too, so read it first.
    TRANSFERLOG.clear();
}

const std::vector<dostransfer> &TRANSFERS() {
    return TRANSFERLOG;
}

void TRANSFER_NOTE(uint8_t function, uint16_t count, uint16_t moved) {
    if (RECORDING) TRANSFERLOG.push_back(dostransfer{function, count, moved});
}

void SYNCS_RECORD(bool on) {
    SYNCING = on;
    SYNCLOG.clear();
}

const std::vector<std::string> &SYNCS() {
    return SYNCLOG;
}

void SYNC_NOTE(const std::string &hostpath) {
    if (SYNCING) SYNCLOG.push_back(hostpath);
}
