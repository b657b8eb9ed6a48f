// The critical error from every DOS file service: a disk error at any of a service's host
// operations goes to the handler of interrupt 24h before the service returns, and the service
// acts on its answer.
#include <functional>

#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/host/loader.h"
#include "platform/rtl/vectors.h"
#include "tests/support/dosfs.h"

namespace {

// What the handler was told, and what it answers.
int CALLS = 0;
intregs TOLD;
uint8_t ANSWER = CRIT_RETRY;
void ANSWERING(intregs &regs) {
    CALLS++;
    TOLD = regs;
    regs.ax = uint16_t((regs.ax & 0xFF00) | ANSWER);
}

struct service {
    const char *name;
    uint8_t function;
    bool writing;
    std::function<void()> prepare; // made before the count starts
    std::function<dosret()> call;
    std::function<bool(const tempdir &, const dosret &)> done; // the call's effect, once made
};

uint16_t HANDLE = 0;
farptr BUFFER;

const service SERVICES[] = {
    {"find first", 0x4E, false, [] {}, [] { return DOS_FINDFIRST(TESTSTR("*.TXT"), 0); },
     [](const tempdir &, const dosret &) {
         return FARSTR(MK_FP(DOS_GETDTA().seg, uint16_t(DOS_GETDTA().off + DTA_NAME))) == "A.TXT";
     }},
    {"open", 0x3D, false, [] {},
     [] {
         dosret r = DOS_OPEN(TESTSTR("A.TXT"), 0);
         HANDLE = r.ax;
         return r;
     },
     [](const tempdir &, const dosret &) { return DOS_CLOSE(HANDLE).cf == false; }},
    {"create", 0x3C, true, [] {}, [] { return DOS_CREATE(TESTSTR("NEW.TXT"), 0); },
     [](const tempdir &c, const dosret &) { return c.exists("NEW.TXT"); }},
    {"read", 0x3F, false, [] { HANDLE = DOS_OPEN(TESTSTR("A.TXT"), 0).ax; },
     [] {
         BUFFER = TESTSTR("...", 2);
         return DOS_READ(HANDLE, BUFFER, 3);
     },
     [](const tempdir &, const dosret &r) { return r.ax == 3 && FARSTR(BUFFER) == "abc"; }},
    {"write", 0x40, true, [] { HANDLE = DOS_OPEN(TESTSTR("A.TXT"), 1).ax; },
     [] { return DOS_WRITE(HANDLE, TESTSTR("xyz", 2), 3); },
     [](const tempdir &c, const dosret &) { return c.read("a.txt") == "xyz"; }},
    {"close", 0x3E, false, [] { HANDLE = DOS_OPEN(TESTSTR("A.TXT"), 0).ax; },
     [] { return DOS_CLOSE(HANDLE); },
     [](const tempdir &, const dosret &) { return DOS_CLOSE(HANDLE).cf; }},
    {"delete", 0x41, true, [] {}, [] { return DOS_DELETE(TESTSTR("A.TXT")); },
     [](const tempdir &c, const dosret &) { return !c.exists("a.txt"); }},
    {"rename", 0x56, true, [] {}, [] { return DOS_RENAME(TESTSTR("A.TXT"), TESTSTR("B.TXT", 1)); },
     [](const tempdir &c, const dosret &) { return c.exists("B.TXT") && !c.exists("a.txt"); }},
    {"get time stamp", 0x57, false, [] { HANDLE = DOS_OPEN(TESTSTR("A.TXT"), 0).ax; },
     [] { return DOS_GETFTIME(HANDLE); },
     [](const tempdir &, const dosret &r) { return r.dx != 0; }}, // no date is 0 after 1980
    {"set time stamp", 0x57, true, [] { HANDLE = DOS_OPEN(TESTSTR("A.TXT"), 2).ax; },
     [] { return DOS_SETFTIME(HANDLE, 0, 0x21); },
     [](const tempdir &c, const dosret &) {
         struct stat st {};
         return stat(c.at("a.txt").c_str(), &st) == 0 && st.st_mtime < 400000000;
     }},
    {"change directory", 0x3B, false, [] {}, [] { return DOS_CHDIR(TESTSTR("SUB")); },
     [](const tempdir &, const dosret &) { return DRIVE_CWD(2) == "SUB"; }},
};

const int ERRNOS[] = {EIO, EROFS, ENOMEDIUM, ETIMEDOUT};

// A fresh C: holding A.TXT and SUB, the service's preparation made, the count at 0.
void FRESH(const tempdir &c, const service &s) {
    c.write("a.txt", "abc");
    c.mkdir("SUB");
    BOOT_FOR_TEST(c.path);
    s.prepare();
    FAULT_CLEAR();
}

TEST(CriticalError, EveryFileServiceAsksTheHandlerAndActsOnItsAnswer) {
    for (const service &s : SERVICES) {
        unsigned ops;
        {
            tempdir c;
            FRESH(c, s);
            ASSERT_FALSE(s.call().cf) << s.name;
            ops = FAULT_COUNT();
            ASSERT_GE(ops, 1u) << s.name;
        }
        for (unsigned nth = 1; nth <= ops; nth++) {
            int err = ERRNOS[nth % std::size(ERRNOS)];
            std::string what = std::string(s.name) + ", host operation " + std::to_string(nth);

            // Retry: the handler is asked once, and the service goes on to succeed.
            tempdir c;
            FRESH(c, s);
            setvect(0x24, HANDLER_ADDRESS(ANSWERING));
            CALLS = 0;
            ANSWER = CRIT_RETRY;
            FAULT_INJECT(s.function, nth, err);
            dosret r = s.call();
            EXPECT_FALSE(r.cf) << what << ": error " << r.ax;
            EXPECT_EQ(CALLS, 1) << what;
            // The look-ups before a service's own host operation only read.
            bool writing = s.writing && nth == ops;
            EXPECT_EQ(TOLD.ax >> 8 & 1, writing ? 1 : 0) << what << ": the write bit";
            uint16_t code = err == EROFS ? 0x00 : err == EIO ? (writing ? 0x0A : 0x0B) : 0x02;
            EXPECT_EQ(TOLD.di & 0xFF, code) << what;
            EXPECT_EQ(TOLD.ax & 0xFF, 2) << what << ": drive C:";
            EXPECT_TRUE(s.done(c, r)) << what;

            // DOS's own handler, before the program has one: the call fails.
            tempdir d;
            FRESH(d, s);
            FAULT_INJECT(s.function, nth, err);
            r = s.call();
            EXPECT_TRUE(r.cf) << what;
            EXPECT_EQ(r.ax, DOSERR_FAIL24) << what;

            // Terminate: the program ends there, with status 3.
            tempdir e;
            FRESH(e, s);
            setvect(0x24, HANDLER_ADDRESS(ANSWERING));
            ANSWER = CRIT_TERMINATE;
            FAULT_INJECT(s.function, nth, err);
            static const service *under;
            under = &s;
            EXPECT_EQ(MACHINE_RUN([]() -> int {
                          under->call();
                          return 0;
                      }),
                      3)
                << what;
        }
    }
}

} // namespace
