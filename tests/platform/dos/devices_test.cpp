// DOS's character devices: their names in every directory and with any extension, and what
// their handles read and write.
#include "tests/support/dosfs.h"

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/machine/vectors.h"

namespace {

// The text of a screen row, its trailing blanks dropped.
std::string ROW(int row) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; col++) text += char(SCREEN_CELL(col, row));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

dosret WRITE(uint16_t handle, const std::string &data) {
    farptr buf = TESTSTR("", 2);
    std::memcpy(FARADDR(buf), data.data(), data.size());
    return DOS_WRITE(handle, buf, uint16_t(data.size()));
}

// What reads of `count` bytes give until one gives nothing.
std::string READ_ALL(uint16_t handle, uint16_t count) {
    std::string all;
    farptr buf = TESTSTR("", 2);
    for (int guard = 0; guard < 1000; guard++) {
        dosret r = DOS_READ(handle, buf, count);
        EXPECT_FALSE(r.cf);
        EXPECT_LE(r.ax, count);
        if (r.cf || r.ax == 0) break;
        all.append(reinterpret_cast<const char *>(FARADDR(buf)), r.ax);
    }
    return all;
}

// Host files named as devices, which DOS never sees, and a subdirectory.
class DosDevices : public DosFs {
  protected:
    void SetUp() override {
        DosFs::SetUp();
        c.write("nul", "a host file");
        c.write("con.txt", "another");
        c.mkdir("sub");
        before = c.state();
    }
    std::string before;
};

TEST_F(DosDevices, DeviceNamesOpenAndCreateTheDeviceInEveryDirectory) {
    struct {
        const char *name;
        uint16_t err; // 0: the device
    } cases[] = {
        {"NUL", 0},
        {"nul", 0},
        {"NUL.TXT", 0},
        {"SUB\\NUL", 0},
        {"C:\\SUB\\CON.DAT", 0},
        {"CON", 0},
        {"AUX", 0},
        {"PRN", 0},
        {"LPT1", 0},
        {"LPT3", 0},
        {"COM1", 0},
        {"COM4", 0},
        {"CLOCK$", 0},
        {"NOSUCH\\NUL", DOSERR_NOPATH},
        {"NUL\\A.TXT", DOSERR_NOPATH},
        {"NULL", DOSERR_NOFILE},
        {"COM5", DOSERR_NOFILE},
        {"LPT4", DOSERR_NOFILE},
    };
    for (const auto &t : cases) {
        for (bool create : {false, true}) {
            if (create && t.err == DOSERR_NOFILE) continue; // a file's name, which create makes
            dosret r = create ? DOS_CREATE(TESTSTR(t.name, 1), 0) : DOS_OPEN(TESTSTR(t.name, 1), 2);
            EXPECT_EQ(r.cf, t.err != 0) << t.name << (create ? " created" : " opened");
            if (r.cf) {
                EXPECT_EQ(r.ax, t.err) << t.name << (create ? " created" : " opened");
                continue;
            }
            EXPECT_GE(r.ax, 5);
            EXPECT_EQ(DOS_SEEK(r.ax, 2, 0).ax, 0) << t.name;
            EXPECT_FALSE(DOS_CLOSE(r.ax).cf) << t.name;
        }
    }
    EXPECT_EQ(c.state(), before) << "no host file made or emptied";
}

// A device keeps a position for each handle, as DOS keeps one in every handle's entry.
TEST_F(DosDevices, SeekOnADeviceKeepsAPositionPerHandle) {
    dosret nul = DOS_OPEN(TESTSTR("NUL"), 2), con = DOS_OPEN(TESTSTR("CON"), 0);
    ASSERT_FALSE(nul.cf);
    ASSERT_FALSE(con.cf);
    struct {
        uint16_t handle;
        uint8_t method;
        uint32_t offset, position;
    } cases[] = {
        {nul.ax, 0, 0x0A, 0x0A},
        {nul.ax, 1, 5, 0x0F},
        {con.ax, 1, 0, 0},
        {con.ax, 1, 3, 3},
        {nul.ax, 1, 0, 0x0F},
        {nul.ax, 2, 2, 2},
        {nul.ax, 1, uint32_t(-3), 0xFFFFFFFF},
        {nul.ax, 1, 2, 1},
        {1, 0, 7, 7},
        {1, 1, 0, 7},
    };
    farptr buf = TESTSTR("", 2);
    for (const auto &t : cases) {
        dosret r = DOS_SEEK(t.handle, t.method, t.offset);
        ASSERT_FALSE(r.cf);
        EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, t.position)
            << "handle " << t.handle << " method " << int(t.method) << " " << t.offset;
        EXPECT_EQ(DOS_READ(nul.ax, buf, 4).ax, 0); // NUL reads as empty wherever it stands
    }
}

// A read or write moves a device's position on by the bytes it moved, as on a file, round at
// 4 GB; what a device refuses moves nothing.
TEST_F(DosDevices, ReadsAndWritesMoveADevicesPosition) {
    BOOT_FOR_TEST(c.path, "ab\r");
    uint16_t nul = DOS_OPEN(TESTSTR("NUL"), 2).ax, con = DOS_OPEN(TESTSTR("CON"), 2).ax,
             clock = DOS_OPEN(TESTSTR("CLOCK$"), 2).ax, aux = DOS_OPEN(TESTSTR("AUX"), 2).ax;
    ASSERT_EQ(std::vector<uint16_t>({nul, con, clock, aux}), std::vector<uint16_t>({5, 6, 7, 8}));
    enum op { SEEK, READ, WRITTEN };
    struct {
        uint16_t handle;
        op what;
        uint32_t count, position;
    } steps[] = {
        {nul, WRITTEN, 3, 3},
        {nul, READ, 4, 3}, // NUL reads nothing
        {nul, SEEK, 0x10, 0x10},
        {nul, WRITTEN, 2, 0x12},
        {nul, SEEK, 0xFFFFFFFF, 0xFFFFFFFF},
        {nul, WRITTEN, 2, 1},
        {con, WRITTEN, 5, 5},
        {con, READ, 10, 9}, // the line typed, CR and LF
        {1, WRITTEN, 3, 3},
        {clock, READ, 4, 4},
        {clock, READ, 100, 10},
        {clock, WRITTEN, 6, 10}, // refused
        {aux, WRITTEN, 1, 0},    // not ready, and failed
        {aux, READ, 1, 0},
    };
    farptr buf = TESTSTR("", 2);
    for (const auto &t : steps) {
        if (t.what == SEEK) DOS_SEEK(t.handle, 0, t.count);
        if (t.what == READ) DOS_READ(t.handle, buf, uint16_t(t.count));
        if (t.what == WRITTEN) WRITE(t.handle, std::string(t.count, 'x'));
        dosret r = DOS_SEEK(t.handle, 1, 0);
        EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, t.position)
            << "handle " << t.handle << " after " << int(t.what) << " of " << t.count;
    }
}

TEST_F(DosDevices, DevicesAreNeitherDeletedNorRenamed) {
    c.write("a.txt", "a");
    before = c.state();
    for (const char *name : {"NUL", "CON.TXT", "SUB\\PRN", "CLOCK$"}) {
        dosret r = DOS_DELETE(TESTSTR(name));
        EXPECT_TRUE(r.cf) << name;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << name;
    }
    struct {
        const char *from, *to;
    } renames[] = {{"A.TXT", "NUL"}, {"A.TXT", "SUB\\CON.TXT"}, {"A.TXT", "COM1"},
                   {"NUL", "B.TXT"}, {"AUX", "B.TXT"},          {"SUB", "LPT2"}};
    for (const auto &t : renames) {
        dosret r = DOS_RENAME(TESTSTR(t.from, 1), TESTSTR(t.to, 4));
        EXPECT_TRUE(r.cf) << t.from << " to " << t.to;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << t.from << " to " << t.to;
    }
    EXPECT_EQ(c.state(), before);
}

TEST_F(DosDevices, HostFilesNamedAsDevicesAreNotSeen) {
    EXPECT_EQ(LIST_DOS("*.*"), std::vector<std::string>{});
    EXPECT_EQ(READ_DOS("NUL").data, "");
    dosret r = DOS_CHDIR(TESTSTR("NUL"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOPATH);
}

TEST_F(DosDevices, NulTakesEveryWriteAndReadsAsEmpty) {
    dosret h = DOS_OPEN(TESTSTR("NUL.TXT"), 2);
    ASSERT_FALSE(h.cf);
    dosret w = WRITE(h.ax, std::string(1000, 'x'));
    EXPECT_FALSE(w.cf);
    EXPECT_EQ(w.ax, 1000);
    EXPECT_EQ(READ_ALL(h.ax, 100), "");
    EXPECT_FALSE(DOS_CLOSE(h.ax).cf);
    EXPECT_EQ(c.state(), before);
}

TEST_F(DosDevices, ConAndTheStandardOutputWriteToTheScreen) {
    dosret h = DOS_CREATE(TESTSTR("SUB\\CON"), 0);
    ASSERT_FALSE(h.cf);
    EXPECT_EQ(WRITE(h.ax, "one\r\ntwo\tX\r\n").ax, 12);
    EXPECT_EQ(WRITE(1, "three\r\n").ax, 7);
    EXPECT_EQ(WRITE(2, "four").ax, 4);
    EXPECT_EQ(ROW(0), "one");
    EXPECT_EQ(ROW(1), "two     X");
    EXPECT_EQ(ROW(2), "three");
    EXPECT_EQ(ROW(3), "four");
    EXPECT_EQ(c.state(), before);
}

// A tab blanks the cells up to the next multiple of 8, from a stop too, and past the last
// column onto the next row.
TEST_F(DosDevices, TabsSpreadToTheNextMultipleOfEightColumns) {
    struct {
        int col, xcol, xrow; // where the tab starts, and where the X after it lands
    } cases[] = {{0, 8, 0}, {1, 8, 0}, {3, 8, 0}, {7, 8, 0}, {8, 16, 0}, {71, 72, 0}, {72, 0, 1}};
    for (const auto &t : cases) {
        for (int i = 0; i < 2 * SCREEN_COLS; i++) poke(VIDEO_SEG, uint16_t(i * 2), 0x0700 | '-');
        BIOS_SETCURSOR(uint8_t(t.col), 0);
        EXPECT_EQ(WRITE(1, "\tX").ax, 2) << t.col;
        std::string want0(SCREEN_COLS, '-'), want1 = want0;
        (t.xrow ? want1 : want0)[size_t(t.xcol)] = 'X';
        want0.replace(size_t(t.col), size_t(t.xrow ? SCREEN_COLS - t.col : t.xcol - t.col),
                      size_t(t.xrow ? SCREEN_COLS - t.col : t.xcol - t.col), ' ');
        EXPECT_EQ(ROW(0), want0.substr(0, want0.find_last_not_of(' ') + 1)) << t.col;
        EXPECT_EQ(ROW(1), want1) << t.col;
        uint8_t col, row;
        BIOS_GETCURSOR(&col, &row);
        EXPECT_EQ(col, t.xcol + 1) << t.col;
        EXPECT_EQ(row, t.xrow) << t.col;
    }
}

// A read of CON takes a line as DOS's console gives it: echoed, edited, ended by Enter, handed
// out over as many reads as ask for it; at the end of the input, what was typed, then nothing.
TEST(DosCon, ReadsALineTypedWithEcho) {
    using namespace std::string_literals;
    struct {
        std::string keys, read, echo0, echo1;
    } cases[] = {
        {"abc\r", "abc\r\n", "abc", ""},
        {"abc\rde\r", "abc\r\nde\r\n", "abc", "de"},
        {"ab\bx\r", "ax\r\n", "ax", ""},
        {"\b\bok\r", "ok\r\n", "ok", ""},
        {"wrong\x1bright\r", "right\r\n", "wrong\\", "right"},
        {"\0Hup\0P\r"s, "up\r\n", "up", ""}, // extended keys edit nothing here
        {"half", "half", "half", ""},
        {"", "", "", ""},
        {std::string(130, 'x') + "\r", std::string(127, 'x') + "\r\n", std::string(80, 'x'),
         std::string(47, 'x')},
    };
    tempdir c;
    for (const auto &t : cases) {
        BOOT_FOR_TEST(c.path, t.keys);
        std::string shown = testing::PrintToString(t.keys);
        EXPECT_EQ(READ_ALL(0, 3), t.read) << shown;
        EXPECT_EQ(ROW(0), t.echo0) << shown;
        EXPECT_EQ(ROW(1), t.echo1) << shown;
        EXPECT_EQ(READ_ALL(0, 3), "") << shown << ": the end of the input stays";
    }
}

// A handler that retries once, then fails the call, keeping what it was told.
int CALLS = 0;
intregs TOLD;
void RETRY_ONCE(intregs &regs) {
    TOLD = regs;
    regs.ax = uint16_t((regs.ax & 0xFF00) | (++CALLS == 1 ? CRIT_RETRY : CRIT_FAIL));
}

TEST_F(DosDevices, PortsThisPcLacksAreNotReady) {
    SET_INTVECTOR(0x24, HANDLER_ADDRESS(RETRY_ONCE));
    for (const char *name : {"AUX", "PRN.TXT", "SUB\\LPT1", "COM2"}) {
        dosret h = DOS_OPEN(TESTSTR(name, 1), 2);
        ASSERT_FALSE(h.cf) << name;
        for (bool writing : {false, true}) {
            CALLS = 0;
            farptr buf = TESTSTR("x", 2);
            dosret r = writing ? DOS_WRITE(h.ax, buf, 1) : DOS_READ(h.ax, buf, 1);
            EXPECT_TRUE(r.cf) << name;
            EXPECT_EQ(r.ax, DOSERR_FAIL24) << name;
            EXPECT_EQ(CALLS, 2) << name << ": asked, retried and asked again";
            EXPECT_EQ(TOLD.di & 0xFF, 0x02) << name << ": drive not ready";
            EXPECT_EQ((TOLD.ax >> 8) & 1, writing ? 1 : 0) << name;
        }
        EXPECT_FALSE(DOS_CLOSE(h.ax).cf);
    }
}

// A read or write of 0 bytes moves nothing and waits for nothing: no line is typed for it, and
// a port that is not there is not asked.
TEST_F(DosDevices, NothingReadOrWrittenAsksNoDevice) {
    BOOT_FOR_TEST(c.path, "typed\r");
    SET_INTVECTOR(0x24, HANDLER_ADDRESS(RETRY_ONCE));
    CALLS = 0;
    farptr buf = TESTSTR("x", 2);
    for (const char *name : {"CON", "AUX", "LPT2", "NUL", "CLOCK$"}) {
        dosret h = DOS_OPEN(TESTSTR(name, 1), 2);
        ASSERT_FALSE(h.cf) << name;
        for (bool writing : {false, true}) {
            if (writing && std::string(name) == "CLOCK$") continue;
            dosret r = writing ? DOS_WRITE(h.ax, buf, 0) : DOS_READ(h.ax, buf, 0);
            EXPECT_FALSE(r.cf) << name << (writing ? " written" : " read");
            EXPECT_EQ(r.ax, 0) << name << (writing ? " written" : " read");
        }
        DOS_CLOSE(h.ax);
    }
    EXPECT_EQ(CALLS, 0);
    EXPECT_EQ(ROW(0), "") << "nothing typed yet";
    EXPECT_EQ(FARSTR(buf), "x");
    EXPECT_EQ(READ_ALL(0, 10), "typed\r\n");
}

TEST_F(DosDevices, ClockReadsTheDateAndTimeAndCannotBeSet) {
    dosret h = DOS_OPEN(TESTSTR("CLOCK$"), 2);
    ASSERT_FALSE(h.cf);
    farptr buf = TESTSTR("", 2);
    // The device reads the fine clock, whose second may turn before time()'s coarse one does.
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = now();
    dosret r = DOS_READ(h.ax, buf, 100);
    time_t after = now();
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 6);
    const uint8_t *rec = FARADDR(buf);
    // Days since 1980 and the time of day, as the host's local clock stood during the read.
    auto record = [](time_t t) {
        struct tm tm {};
        localtime_r(&t, &tm);
        struct tm date {};
        date.tm_year = tm.tm_year;
        date.tm_mon = tm.tm_mon;
        date.tm_mday = tm.tm_mday;
        long days = long(timegm(&date) / 86400) - 3652;
        return std::vector<int>{int(days & 0xFF), int(days >> 8), tm.tm_min, tm.tm_hour, tm.tm_sec};
    };
    std::vector<int> got = {rec[0], rec[1], rec[2], rec[3], rec[5]};
    EXPECT_TRUE(got == record(before) || got == record(after));
    EXPECT_LT(rec[4], 100) << "hundredths";
    r = WRITE(h.ax, std::string(6, '\0'));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    DOS_CLOSE(h.ax);
}

TEST_F(DosDevices, FindFirstOfADeviceNameReportsTheDevice) {
    farptr dta = TESTSTR("", 3);
    struct {
        const char *pattern, *name;
    } cases[] = {{"NUL", "NUL"}, {"nul.txt", "NUL"}, {"SUB\\CON", "CON"}, {"CLOCK$.*", "CLOCK$"}};
    for (const auto &[pattern, want] : cases) {
        DOS_SETDTA(dta);
        time_t t = time(nullptr);
        ASSERT_FALSE(DOS_FINDFIRST(TESTSTR(pattern, 1), 0).cf) << pattern;
        std::string name = FARSTR(MK_FP(dta.seg, uint16_t(dta.off + DTA_NAME)));
        EXPECT_EQ(name, want) << pattern;
        EXPECT_EQ(peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB)), FA_DEVICE) << pattern;
        EXPECT_EQ(peekl(MK_FP(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD))), 0u) << pattern;
        uint16_t date = peek(dta.seg, uint16_t(dta.off + DTA_DATE));
        EXPECT_TRUE(date == DOS_STAMP(t).date || date == DOS_STAMP(time(nullptr)).date) << pattern;
        dosret r = DOS_FINDNEXT();
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_NOMOREFILES);
    }
    uint16_t end = 0;
    EXPECT_TRUE(LIST_DOS("NOSUCH\\NUL", 0, &end).empty());
    EXPECT_EQ(end, DOSERR_NOPATH);
    EXPECT_TRUE(LIST_DOS("NU?", 0, &end).empty()) << "a pattern names no device";
    EXPECT_EQ(end, DOSERR_NOMOREFILES);
}

} // namespace
