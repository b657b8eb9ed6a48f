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

// The directories of the test's PATH, in its order.
std::vector<std::string> PATH_DIRS();

// Where the program `name` is found in the test's PATH, as a shell finds it; "" where nowhere.
// For runs given a PATH of their own, which no longer finds it.
std::string IN_PATH(const std::string &name);

// Why the shell command `script` fails as root in a mount namespace of its own (unshare -m sh -c)
// here, whatever the cause (not root, no unshare, no namespace, the mount refused); "" when it
// ran. The tests that mount run their mount first through it.
std::string NO_MOUNT_NAMESPACE(const std::string &script);
// Why a run of `unshare -m` that mounts first did not come through: "" when it did (status 0).
std::string NO_MOUNT_RUN(const runresult &r);

// Why strace cannot watch a program here; "" when it can.
std::string NO_STRACE();
