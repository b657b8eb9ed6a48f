// What --status reads of an installed game, under a fault of any host call: the fault is said as
// a fault (a file that cannot be read or looked at, or the disk error's Terminate), never as a
// file that differs, is missing, hidden or matches no driver.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/host/loader.h"
#include "setup/setzt.h"
#include "setup/status.h"
#include "tests/support/boot.h"
#include "tests/support/gamedir.h"
#include "tests/support/setuprun.h"
#include "tests/support/tempdir.h"

namespace {

int16_t (*const TONEA)(int16_t) = [](int16_t count) { return CHOOSEBYKEYS("TONEA", count); };

// --status's reading, its lines on standard error in `err`.
int STATUS(std::string &err) {
    testing::internal::CaptureStderr();
    int status = MACHINE_RUN([] {
        static INSTALLED now;
        int16_t count = CATALOGUE();
        return count == 0 ? 2 : INSPECT(count, now) == 0 ? 0 : 6;
    });
    err = testing::internal::GetCapturedStderr();
    return status;
}

TEST(Status, AFaultOfAnyHostCallIsSaidAsAFault) {
    tempdir game;
    GAME_FILL(game);
    SCRIPTCHOICE = TONEA;
    BOOT_FOR_TEST(game.path);
    std::string out, err;
    ASSERT_EQ(RUN_SETUP(out), 0);
    SCRIPTCHOICE = nullptr;
    BOOT_FOR_TEST(game.path);
    FAULT_CLEAR();
    ASSERT_EQ(STATUS(err), 0) << err;
    unsigned looks = FAULT_COUNT();
    std::string before = game.state();
    for (int fault : {EIO, EACCES, ENOSPC, EINTR}) {
        for (unsigned nth = 1; nth <= looks; nth++) {
            std::string what = std::to_string(nth) + " " + std::strerror(fault);
            BOOT_FOR_TEST(game.path);
            FAULT_INJECT(0, nth, fault);
            int status = STATUS(err);
            FAULT_CLEAR();
            // A directory the scan could not read is one the user may not read, said so.
            EXPECT_TRUE(status == 0 || status == 3 || status == 6 || (status == 2 && SCANDENIED()))
                << what << ": " << status;
            EXPECT_EQ(status == 3, TERMINATING_FAULT() != nullptr) << what;
            for (const char *wrong :
                 {"differs", "missing", "hidden", "system file", "matches none", "still there"})
                EXPECT_EQ(err.find(wrong), std::string::npos) << what << ": " << err;
            EXPECT_EQ(game.state(), before) << what;
        }
    }
}

} // namespace
