// The compiler runtime's far heap, on DOS memory blocks.
#pragma once
#include <cstdint>

#include "platform/machine/memory.h"

// A block of at least n bytes at offset 4 of a DOS block of its own; null when DOS has no
// room for it.
farptr farmalloc(unsigned long n);

// Gives a block from farmalloc back to DOS; null is ignored.
void free(farptr block);
