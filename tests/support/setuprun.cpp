/*
 * Runs the setup's MAIN inside the test process with its standard output captured.
 */
#include "tests/support/setuprun.h"

#include <cstring>
#include <gtest/gtest.h>

#include "doscalls/doscalls.h"
#include "platform/host/loader.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"

int RUN_SETUP(std::string &out) {
    // Clears what an earlier run in this process left in MD.
    std::memset(MD, 0, sizeof MD);
    testing::internal::CaptureStdout();
    int status = MACHINE_RUN(MAIN);
    out = testing::internal::GetCapturedStdout();
    return status;
}

std::string CURRENT_DIR() {
    farptr buf = TESTSTR("", 7);
    CURRENTPATH(buf);
    return FARSTR(buf);
}
