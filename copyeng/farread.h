// FARREAD: moves bytes between an open DOS file and a buffer given by its far address, with one
// DOS call each. A count of 0FFFFh cannot be asked for, since that is the result that fails.
#pragma once
#include <cstdint>

#include "platform/machine/memory.h"

constexpr uint16_t FARFAIL = 0xFFFF; // -1 as a 16-bit word

// The bytes read (0 at the end of the file), or FARFAIL with the DOS error in errno and
// _doserrno.
uint16_t _FARREAD(uint16_t HANDLE, farptr BUF, uint16_t LEN);

// LEN when all of them were written, or FARFAIL: with the DOS error in errno and _doserrno, or
// with -1 in both when DOS wrote fewer, as on a full disk. 0 bytes cut the file at its position.
uint16_t _FARWRITE(uint16_t HANDLE, farptr BUF, uint16_t LEN);
