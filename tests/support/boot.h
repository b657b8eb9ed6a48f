// A freshly loaded machine for unit tests.
#pragma once
#include <string>

#include "platform/machine/memory.h"

// Drive C: is `cdir`, and C:\ is current; keys are the bytes of `keys`, then the end of input.
void BOOT_FOR_TEST(const std::string &cdir, const std::string &keys = "");

// A far string in scratch memory of the test (valid until the next call with the same slot).
farptr TESTSTR(const std::string &s, int slot = 0);
