// The setup run in process on a machine booted for a test, and what it leaves in DOS.
#pragma once
#include <string>

// The setup run from start to end on the machine as booted: its exit status, and what it wrote
// to standard output in `out`.
int RUN_SETUP(std::string &out);

// DOS's current drive and directory, as CURRENTPATH gives them.
std::string CURRENT_DIR();
