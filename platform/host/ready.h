// A switch for the tests that run a program in a terminal: HARVOX_TEST_READY_FD names a pipe the
// program inherited, to which it says, a line each, when its keys start, each time it has brought
// the terminal up to date and is about to wait for a key, each time it has read keys, and when it
// ends. Unset, it does
// nothing; a number that is no pipe open at the start is ignored, so that no game file opened
// later under that number is ever written to.
#pragma once
#include <string>

// Reads the switch; once, at the program's start, before it opens any file.
void READY_OPEN();
bool READY_ON();

// One line (its end added) on the pipe, where the switch is on.
void READY_SAY(const std::string &line);
