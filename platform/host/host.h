// The host's side of a program on the modelled PC.
#pragma once
#include <string>

#include "platform/host/loader.h"

// Finds the directory the program lies in and loads the program there, its arguments in the
// command tail; false, with a line on standard error, when it cannot tell where it lies.
bool HOST_LOAD(int argc, char **argv);

// HOST_LOAD, then `entry` run with the terminal taken over for the screen and the keys: its
// exit status, 4 when the program could not be loaded, or 5 when the keys would come from a
// terminal that cannot show the screen.
int HOST_MAIN(int argc, char **argv, int (*entry)());

// The machine as HOST_LOAD booted it: where the program lies and where it was started.
const bootinfo &HOST_BOOT();

// A host path or name as it may be shown on the user's terminal: control bytes as '?'.
std::string HOST_SHOWN(const std::string &text);
