// Runs the built program as a user would, with keys on standard input, in its own session
// (so that it has no controlling terminal), and collects what it prints.
#pragma once
#include <string>
#include <vector>

struct runspec {
    std::string exe = HARVOX_EXE; // absolute, relative to `cwd`, or a bare name
    std::string argv0;            // when it is to differ from `exe`
    std::string cwd = ".";
    std::vector<std::string> args;
    std::string input;            // the bytes of standard input
    std::vector<std::string> env; // NAME=value, over the test's own environment
    int seconds = 30;             // killed once it has run this long
};

struct runresult {
    int status = -1; // exit status, or 128 + the signal
    std::string out;
    std::string err;
};

runresult RUN_PROGRAM(const runspec &run);

// `run` made as a user who owns nothing the test made: as root, through setpriv as nobody;
// otherwise as it stands. "" when the machine allows it, else why not.
std::string UNPRIVILEGED(runspec &run);
