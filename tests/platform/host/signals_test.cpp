// The program's end on a signal, each in a child process of its own: the files it was writing
// named, and the end as the signal's own, a fault's too.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/host/signals.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

const char *const CUT_LAUNCH =
    "^harvox-setup: LAUNCH.XMI: cut short by a signal; run the setup again to install it whole\n$";

// A machine with LAUNCH.XMI open for writing, or nothing open, and the signals caught.
void WRITING(const std::string &c, bool launch) {
    BOOT_FOR_TEST(c);
    if (launch) DOS_CREATE(TESTSTR("LAUNCH.XMI"), 0);
    DOS_OPEN(TESTSTR("LAUNCH.XMI"), 0); // only read: nothing to name
    SIGNALS_CATCH([](int) {});
}

// A death test's child is the test program run anew, and it ends without removing what it made:
// it takes the parent's directory, named to it in the environment.
const char *const PARENTS_DIR = "HARVOX_TEST_DEATH_DIR";

struct SignalsDeathTest : testing::Test {
    std::unique_ptr<tempdir> own; // the parent's
    std::string c;
    SignalsDeathTest() {
        if (const char *parents = std::getenv(PARENTS_DIR)) {
            c = parents;
            return;
        }
        own = std::make_unique<tempdir>();
        c = own->path;
        setenv(PARENTS_DIR, c.c_str(), 1);
    }
    ~SignalsDeathTest() override {
        if (own) unsetenv(PARENTS_DIR);
    }
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SignalsDeathTest, AnEndingSignalNamesTheFileBeingWrittenAndEndsAsThatSignal) {
    for (int sig :
         {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, SIGQUIT, SIGRTMIN, SIGRTMAX}) {
        EXPECT_EXIT(
            {
                WRITING(c, true);
                raise(sig);
                _exit(0);
            },
            testing::KilledBySignal(sig), CUT_LAUNCH)
            << sig;
        EXPECT_EXIT(
            {
                WRITING(c, false);
                raise(sig);
                _exit(0);
            },
            testing::KilledBySignal(sig), "^$")
            << sig << " with no file being written";
    }
}

// 1500 bytes written to LAUNCH.XMI under a limit of 1000 on a file's size, and a byte more: 7
// when the first write gave what fitted, the second nothing, the file was named, and the DOS
// side tells the size, not the disk, as what stopped it.
int OUTGROW(const std::string &c) {
    WRITING(c, true);
    bool before = SIGNALS_OUTGROWN() == nullptr;
    rlimit limit{};
    limit.rlim_cur = 1000;
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    dosret w = DOS_WRITE(5, TESTSTR(std::string(1500, 'x')), 1500);
    const char *named = SIGNALS_OUTGROWN();
    dosret again = DOS_WRITE(5, TESTSTR("y"), 1);
    bool said = before && named && std::strcmp(named, "LAUNCH.XMI") == 0;
    bool why = DOS_SHORTWRITE() == SHORT_FILESIZE;
    return said && why && !w.cf && w.ax == 1000 && !again.cf && again.ax == 0 ? 7 : 1;
}

// A write past the limit on a file's size fails and names its file; the program goes on. The
// signal raised, or sent by another process, still ends it (above).
TEST_F(SignalsDeathTest, AFileOutgrowingTheSizeLimitIsNamedAndEndsNothing) {
    EXPECT_EXIT(_exit(OUTGROW(c)), testing::ExitedWithCode(7), "^$");
}

// Ignored when the program started, as under nohup: it stays so.
TEST_F(SignalsDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            WRITING(c, true);
            raise(SIGHUP);
            _exit(5);
        },
        testing::ExitedWithCode(5), "^$");
}

// The fault comes again once the handler returns, and meets the handler from before: the
// process ends by the fault, or by a sanitizer's report of it at the fault's own address, not in
// a loop of faults.
TEST_F(SignalsDeathTest, AFaultOfTheProgramsOwnCodeEndsAsThatFault) {
#ifdef __SANITIZE_ADDRESS__
    auto ended_by_fault = testing::ExitedWithCode(1);
    const char *report = "cut short by a signal.*AddressSanitizer: SEGV on unknown address 0x0+10 ";
#else
    auto ended_by_fault = testing::KilledBySignal(SIGSEGV);
    const char *report = CUT_LAUNCH;
#endif
    EXPECT_EXIT(
        {
            WRITING(c, true);
            // Not null, which the sanitizer's own check would stop first.
            int *volatile nowhere = reinterpret_cast<int *>(16);
            *nowhere = 1;
            _exit(0);
        },
        ended_by_fault, report);
}

} // namespace
