// The host's side of a program on the modelled PC.
#pragma once
#include <string>

#include "platform/host/loader.h"

// Finds the directory the program lies in and loads the program there, its arguments in the
// command tail; false, with a line on standard error, when it cannot tell where it lies.
bool HOST_LOAD(int argc, char **argv);

// An option of the host's command line, answered in place of the program, GNU style: the first
// argument before "--" that is one of the table's names. `run` gives the exit status; with
// `booted`, it runs on the machine booted for the program, the terminal left as it is.
struct hostoption {
    const char *name; // "--list"; nullptr ends the table
    int (*run)();
    bool booted;
};

// The exit status of an option whose output could not be written to standard output.
constexpr int HOST_UNWRITTEN = 7;

// HOST_LOAD, then `entry` run with the terminal taken over for the screen and the keys: its
// exit status, 4 when the program could not be loaded, or 5 when the keys would come from a
// terminal that cannot show the screen. An argument among `options` runs that option instead,
// and gives its status, or HOST_UNWRITTEN, said on standard error; every other argument is the
// program's.
int HOST_MAIN(int argc, char **argv, int (*entry)(), const hostoption *options = nullptr);

// The machine as HOST_LOAD booted it: where the program lies and where it was started.
const bootinfo &HOST_BOOT();

// A host path or name as it may be shown on the user's terminal: control bytes as '?'.
std::string HOST_SHOWN(const std::string &text);

// The host's words for the error `err`, to follow a colon: "permission denied".
std::string HOST_ERROR_WORDS(int err);
