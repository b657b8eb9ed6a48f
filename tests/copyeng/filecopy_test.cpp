// Copying one file through the engine's buffer: what the copy holds, the DOS reads and writes it
// takes, and what each failure leaves on disk and in the machine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copyeng/filecopy.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/testswitch.h"
#include "platform/rtl/rtl.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/setuprun.h"
#include "tests/support/tempdir.h"

namespace {

constexpr size_t BLOCK = 65024;

std::string PATTERN(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 251 + seed) & 0xFF);
    return s;
}

time_t MTIME(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// An odd second, which DOS keeps as the even one before it.
constexpr time_t STAMP = 1'000'000'001;

void SET_MTIME(const std::string &path, time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The largest DOS block free: where the copy's buffer came from and went back to.
uint16_t LARGEST_FREE() {
    return DOS_ALLOC(0xFFFF).dx;
}

// No handle beyond the standard five is held: the next one DOS gives is 5.
uint16_t NEXT_HANDLE() {
    dosret r = DOS_OPEN(TESTSTR("C:\\PROBE"), 0);
    if (!r.cf) DOS_CLOSE(r.ax);
    return r.ax;
}

std::vector<uint16_t> COUNTS(uint8_t function, bool moved) {
    std::vector<uint16_t> out;
    for (const dostransfer &t : TRANSFERS())
        if (t.function == function) out.push_back(moved ? t.moved : t.count);
    return out;
}

struct FileCopy : testing::Test {
    tempdir c;
    uint16_t freebefore = 0;
    void SetUp() override {
        BOOT_FOR_TEST(c.path);
        c.write("PROBE", "");
        freebefore = LARGEST_FREE();
    }
    void TearDown() override { TRANSFERS_RECORD(false); }
    void EXPECT_NOTHING_HELD() {
        EXPECT_EQ(NEXT_HANDLE(), 5);
        EXPECT_EQ(LARGEST_FREE(), freebefore);
    }
};

TEST_F(FileCopy, CopiesBlockForBlockWithTheSourcesTimeStamp) {
    struct size {
        size_t length;
        size_t olddest; // an existing destination's length, 0 for none
        std::vector<uint16_t> reads;
    };
    const size cases[] = {
        {0, 0, {0}},
        {1, 100'000, {1, 0}},
        {BLOCK, 0, {BLOCK, 0}},
        {BLOCK + 1, 2 * BLOCK + 5, {BLOCK, 1, 0}},
        {3 * BLOCK + 100, 0, {BLOCK, BLOCK, BLOCK, 100, 0}},
    };
    for (const size &t : cases) {
        std::string data = PATTERN(t.length);
        c.write("SRC.BIN", data);
        SET_MTIME(c.at("SRC.BIN"), STAMP);
        if (t.olddest) c.write("DST.BIN", PATTERN(t.olddest, 9));
        TRANSFERS_RECORD(true);
        EXPECT_EQ(FILECOPY("SRC.BIN", "DST.BIN"), 0) << t.length;
        // Every read asks for a whole buffer; every write passes on what the read gave.
        EXPECT_EQ(COUNTS(0x3F, false), std::vector<uint16_t>(t.reads.size(), BLOCK)) << t.length;
        EXPECT_EQ(COUNTS(0x3F, true), t.reads) << t.length;
        EXPECT_EQ(COUNTS(0x40, false), t.reads) << t.length;
        EXPECT_EQ(COUNTS(0x40, true), t.reads) << t.length;
        TRANSFERS_RECORD(false);
        EXPECT_TRUE(c.read("DST.BIN") == data) << t.length;
        EXPECT_EQ(MTIME(c.at("DST.BIN")), STAMP - 1) << t.length;
        EXPECT_NOTHING_HELD();
        std::remove(c.at("DST.BIN").c_str());
    }
}

TEST_F(FileCopy, CopiesBetweenDirectoriesAndDrives) {
    tempdir d;
    DRIVE_MAP(3, d.path);
    c.mkdir("SUB");
    c.write("SUB/src.bin", "moved across");
    EXPECT_EQ(FILECOPY("C:\\SUB\\SRC.BIN", "D:\\COPY.BIN"), 0);
    EXPECT_EQ(d.read("COPY.BIN"), "moved across");
}

// Refusals before the first block leave the destination exactly as it was, or absent.
TEST_F(FileCopy, AFailureBeforeTheFirstBlockLeavesTheDestinationAlone) {
    c.write("SRC.BIN", "new");
    c.write("LOCKED.BIN", "read-only");
    ASSERT_EQ(chmod(c.at("LOCKED.BIN").c_str(), 0444), 0); // for root too
    c.write("OLD.BIN", "old");
    struct refusal {
        const char *source, *dest, *left; // left: nullptr when the destination stays absent
        int doserror;                     // what the refusing call left
    };
    for (const refusal &t : {refusal{"NOSUCH.BIN", "OLD.BIN", "old", DOSERR_NOFILE},
                             refusal{"NOSUCH.BIN", "NEW.BIN", nullptr, DOSERR_NOFILE},
                             refusal{"SRC.BIN", "LOCKED.BIN", "read-only", DOSERR_ACCESS},
                             refusal{"SRC.BIN", "NOSUCH\\NEW.BIN", nullptr, DOSERR_NOPATH}}) {
        EXPECT_EQ(FILECOPY(t.source, t.dest), -1) << t.source << " to " << t.dest;
        EXPECT_EQ(_doserrno, t.doserror) << t.source << " to " << t.dest;
        if (t.left)
            EXPECT_EQ(c.read(t.dest), t.left) << t.dest;
        else
            EXPECT_FALSE(c.exists(t.dest)) << t.dest;
        EXPECT_NOTHING_HELD();
    }
    FAULT_INJECT(0x57, 1, EACCES); // the source's time stamp
    EXPECT_EQ(FILECOPY("SRC.BIN", "OLD.BIN"), -1);
    EXPECT_EQ(c.read("OLD.BIN"), "old");
    EXPECT_NOTHING_HELD();
    EXPECT_EQ(c.read("SRC.BIN"), "new");
}

TEST_F(FileCopy, AFarHeapTooFullForTheBufferLeavesTheDestinationAsItWas) {
    c.write("SRC.BIN", "new");
    c.write("OLD.BIN", "old contents");
    // Room for anything but the buffer's 4065 paragraphs.
    dosret filler = DOS_ALLOC(uint16_t(freebefore - 4000));
    ASSERT_FALSE(filler.cf);
    freebefore = LARGEST_FREE();
    EXPECT_EQ(FILECOPY("SRC.BIN", "OLD.BIN"), -1);
    EXPECT_EQ(FILECOPY("SRC.BIN", "NEW.BIN"), -1);
    EXPECT_EQ(c.read("OLD.BIN"), "old contents");
    EXPECT_FALSE(c.exists("NEW.BIN"));
    EXPECT_NOTHING_HELD();
    DOS_FREE(filler.ax);
}

// Two names of one file: emptying the destination would empty the source, so the copy is
// refused and the file keeps its data. A name of other links is given a file of its own.
TEST_F(FileCopy, TwoNamesForOneFileLoseNothing) {
    std::string data = PATTERN(BLOCK + 10);
    c.write("SOLO.BIN", data);
    for (const char *dest : {"SOLO.BIN", "solo.bin", "C:\\.\\Solo.Bin"}) {
        EXPECT_EQ(FILECOPY("SOLO.BIN", dest), -1) << dest;
        EXPECT_EQ(_doserrno, DOSERR_SHARING) << dest;
        EXPECT_TRUE(c.read("SOLO.BIN") == data) << dest;
        EXPECT_NOTHING_HELD();
    }
    c.write("DATA.BIN", data);
    ASSERT_EQ(link(c.at("DATA.BIN").c_str(), c.at("HARD.BIN").c_str()), 0);
    EXPECT_EQ(FILECOPY("DATA.BIN", "HARD.BIN"), 0);
    EXPECT_TRUE(c.read("DATA.BIN") == data);
    EXPECT_TRUE(c.read("HARD.BIN") == data);
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(c.at("DATA.BIN").c_str(), &a) | stat(c.at("HARD.BIN").c_str(), &b), 0);
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_NOTHING_HELD();
}

// A failed transfer: -1 with the DOS error in both variables, both files closed, the buffer
// released, and what was written before kept with the time of its writing.
TEST_F(FileCopy, AFailedReadOrWriteKeepsWhatWasWritten) {
    std::string data = PATTERN(3 * BLOCK);
    c.write("SRC.BIN", data);
    SET_MTIME(c.at("SRC.BIN"), STAMP);
    struct fault {
        uint8_t function;
        int err;
        int doserror;
    };
    for (const fault &t :
         {fault{0x3F, EACCES, DOSERR_ACCESS}, fault{0x40, EBADF, DOSERR_BADHANDLE}}) {
        FAULT_INJECT(t.function, 2, t.err);
        errno = 0;
        EXPECT_EQ(FILECOPY("SRC.BIN", "DST.BIN"), -1);
        EXPECT_EQ(errno, t.doserror);
        EXPECT_EQ(_doserrno, t.doserror);
        EXPECT_TRUE(c.read("DST.BIN") == data.substr(0, BLOCK));
        EXPECT_GT(MTIME(c.at("DST.BIN")), STAMP);
        EXPECT_NOTHING_HELD();
    }
}

// The destination's close puts the copy on the disk: when its sync or close fails, the copy
// fails with the close's DOS error, though every block was written. The source's close is the
// first close, the destination's sync the second host operation of function 3Eh, its close the
// third.
TEST_F(FileCopy, AFailedCloseOfTheDestinationIsAFailedCopy) {
    std::string data = PATTERN(BLOCK + 7);
    c.write("SRC.BIN", data);
    struct fault {
        unsigned nth;
        int err;
        int doserror;
    };
    // A failed close of the source, only read, loses nothing.
    for (const fault &t :
         {fault{1, EIO, 0}, fault{2, ENOSPC, DOSERR_DISKFULL}, fault{3, EDQUOT, DOSERR_DISKFULL},
          fault{2, EIO, DOSERR_FAIL24}, fault{3, EIO, DOSERR_FAIL24}}) {
        FAULT_INJECT(0x3E, t.nth, t.err);
        _doserrno = 0;
        EXPECT_EQ(FILECOPY("SRC.BIN", "DST.BIN"), t.doserror ? -1 : 0) << t.nth << " " << t.err;
        EXPECT_EQ(t.doserror ? _doserrno : 0, t.doserror) << t.nth << " " << t.err;
        EXPECT_TRUE(c.read("DST.BIN") == data) << t.nth;
        EXPECT_NOTHING_HELD();
    }
}

// A small tmpfs mounted in a mount namespace of the test's own, so that nothing outside sees it.
struct SmallDisk : FileCopy {
    tempdir disk;
    bool mounted = false;
    void SetUp() override {
        FileCopy::SetUp();
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            GTEST_SKIP() << "no mount namespace of our own here (" << std::strerror(errno) << ")";
        if (mount("tmpfs", disk.path.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        mounted = true;
    }
    void TearDown() override {
        // Detached, as the drives still hold its root open; then its mount point can go.
        if (mounted) {
            EXPECT_EQ(umount2(disk.path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        FileCopy::TearDown();
    }
};

TEST_F(SmallDisk, ADiskThatFillsUpKeepsWhatWasWritten) {
    std::string data = PATTERN(400'000);
    c.write("SRC.BIN", data);
    DRIVE_MAP(3, disk.path);
    TRANSFERS_RECORD(true);
    errno = 0;
    EXPECT_EQ(FILECOPY("C:\\SRC.BIN", "D:\\DST.BIN"), -1);
    EXPECT_EQ(errno, -1);
    EXPECT_EQ(_doserrno, -1);
    // DOS wrote what fitted and said so; the copy stopped there.
    ASSERT_FALSE(TRANSFERS().empty());
    const dostransfer &last = TRANSFERS().back();
    EXPECT_EQ(last.function, 0x40);
    EXPECT_LT(last.moved, last.count);
    std::string kept = disk.read("DST.BIN");
    EXPECT_GT(kept.size(), BLOCK);
    EXPECT_LT(kept.size(), data.size());
    EXPECT_TRUE(kept == data.substr(0, kept.size()));
    EXPECT_NOTHING_HELD();
}

TEST_F(SmallDisk, AnInstallationGoesOnPastAFullDisk) {
    tempdir &game = disk;
    std::string driver = PATTERN(150'000);
    game.write("TONEA.ADV", driver);
    game.write("ZTTITLE.SND", "sound");
    for (const char *name : {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"}) game.write(name, "old music");
    for (const char *set : {"MT32", "SCC1", "HARV"})
        for (const char *part : {"ZTA-", "ZT1-", "ZT2-"})
            game.write(std::string(part) + set + ".XMI", std::string(part) + set);
    BOOT_FOR_TEST(game.path);
    std::strcpy(MD[0].file, "TONEA.ADV");
    SOUND = 0;
    PLAN plan;
    INSTALL_SOUND(plan);
    std::string partial = game.read("HARVOX.ADV");
    EXPECT_LT(partial.size(), driver.size());
    EXPECT_TRUE(partial == driver.substr(0, partial.size()));
    EXPECT_TRUE(game.exists("ZTTITLE.HLD"));
    EXPECT_FALSE(game.exists("ZTTITLE.SND"));
    EXPECT_EQ(game.read("TITLE.XMI"), "ZTA-MT32");
    EXPECT_EQ(game.read("LAUNCH.XMI"), "ZT1-MT32");
    EXPECT_EQ(game.read("ZT.XMI"), "ZT2-MT32");
}

} // namespace
