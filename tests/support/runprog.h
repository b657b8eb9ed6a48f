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
// otherwise as it stands. "" when the machine allows it and such a user may reach the
// directories it names (its `cwd`, its absolute arguments), else why not. An absolute `exe` that
// such a user cannot reach becomes its REACHABLE copy.
std::string UNPRIVILEGED(runspec &run);

// Why nobody cannot reach `dir` through the directories above it, which a test may not open as
// it does `dir` itself; "" when it can.
std::string NOBODY_CANNOT_REACH(const std::string &dir);

// A program where every user may run it: `program` itself, or, when it lies in a directory that
// others may not enter (a checkout in root's home), a copy in a temporary directory open to all,
// made once a test process and removed with it.
std::string REACHABLE(const std::string &program);

// Why strace cannot watch a program here; "" when it can.
std::string NO_STRACE();
