// Switches for tests of the DOS side, off in a freshly booted machine: faults injected into its
// host operations, and a record of its transfers. The stamps of the host's directories and the
// kernel's walk of paths are the host's: their switches stay as set across boots.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Test switch: the nth host operation from now of DOS function `function` (0: of any function)
// fails once with `err`, as if the host had failed it.
void FAULT_INJECT(uint8_t function, unsigned nth, int err);
void FAULT_CLEAR();
unsigned FAULT_COUNT(); // host operations made since the last FAULT_CLEAR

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

// The time stamps of directories rounded down to multiples of `step`, as a file system of coarse
// stamps keeps them, and `step` taken as the file system's; 0 turns it off.
void DIRSTAMPS_ROUNDED(std::chrono::nanoseconds step);
// The readings of a whole directory made since the drives were reset.
unsigned DIRECTORY_READS();
// Paths walked one name at a time, as on a kernel without openat2, while on; the kernel's
// property, it stays as set across boots.
void WALK_BY_NAMES(bool on);
