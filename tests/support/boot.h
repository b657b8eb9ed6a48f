// A freshly loaded machine for unit tests, and the setup run on it.
#pragma once
#include <string>

#include "platform/memory.h"

// Drive C: is `cdir`, and C:\ is current; keys are the bytes of `keys`, then the end of input.
void BOOT_FOR_TEST(const std::string &cdir, const std::string &keys = "");

// A far string in scratch memory of the test (valid until the next call with the same slot).
farptr TESTSTR(const std::string &s, int slot = 0);

// The setup run from start to end on the machine as booted: its exit status, and what it wrote
// to standard output in `out`.
int RUN_SETUP(std::string &out);

// DOS's current drive and directory, as CURRENTPATH gives them.
std::string CURRENT_DIR();
