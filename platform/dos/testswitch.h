// Switches for tests of the DOS side, off in a freshly booted machine: faults injected into its
// host operations, and a record of its transfers and syncs. The switches of the modules that hold
// their state are theirs: the listing's stamps and reads (listing.h), the walk (hostfile.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Test switch: the nth host operation from now of DOS function `function` (0: of any function)
// fails once with `err`, as if the host had failed it.
void FAULT_INJECT(uint8_t function, unsigned nth, int err);
void FAULT_CLEAR();
unsigned FAULT_COUNT(); // host operations made since the last FAULT_CLEAR
// Whether the host operation about to be made by DOS function `function` is the one to fail, and
// with which error; counts it.
bool FAULT_PENDING(uint8_t function, int *err);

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

// Test switch: while on, the host paths of the files and directories put on the disk are noted,
// in the order synced. Turning it on starts afresh.
void SYNCS_RECORD(bool on);
const std::vector<std::string> &SYNCS();
void SYNC_NOTE(const std::string &hostpath); // by the services
