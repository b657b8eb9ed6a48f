// Creating, writing, renaming and time-stamping files through the DOS services and the runtime's
// calls.
#include "tests/support/dosfs.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "platform/rtl/vectors.h"

namespace {

struct WritingFiles : DosFs {};

dosret CREATE(const std::string &path, uint16_t attrib = 0) {
    return DOS_CREATE(TESTSTR(path, 1), attrib);
}

dosret WRITE(uint16_t handle, const std::string &data) {
    farptr buf = TESTSTR("", 2);
    std::memcpy(FARADDR(buf), data.data(), data.size());
    return DOS_WRITE(handle, buf, uint16_t(data.size()));
}

dosret RENAME(const std::string &from, const std::string &to) {
    return DOS_RENAME(TESTSTR(from, 1), TESTSTR(to, 4));
}

time_t MTIME(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

void SET_MTIME(const std::string &path, time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(WritingFiles, CreateMakesANewFileUnderItsDosNameAndEmptiesAnExistingOne) {
    c.write("old.txt", "a longer old content");
    dosret r = CREATE("new.txt");
    ASSERT_FALSE(r.cf);
    EXPECT_FALSE(WRITE(r.ax, "fresh").cf);
    DOS_CLOSE(r.ax);
    EXPECT_EQ(HOST_ORDER(c.path).size(), 2u);
    EXPECT_EQ(c.read("NEW.TXT"), "fresh");

    r = CREATE("OLD.TXT"); // the host's own name is kept
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(c.read("old.txt"), "");
    EXPECT_FALSE(WRITE(r.ax, "x").cf);
    EXPECT_FALSE(DOS_SEEK(r.ax, 0, 0).cf); // the handle reads as well
    farptr buf = TESTSTR("", 2);
    dosret n = DOS_READ(r.ax, buf, 10);
    EXPECT_EQ(n.ax, 1);
    DOS_CLOSE(r.ax);
    EXPECT_FALSE(c.exists("OLD.TXT"));
}

TEST_F(WritingFiles, CreateGivesTheNewFileItsAttributes) {
    dosret r = CREATE("LOCKED.TXT", FA_RDONLY);
    ASSERT_FALSE(r.cf);
    EXPECT_FALSE(WRITE(r.ax, "kept").cf); // the handle writes all the same
    DOS_CLOSE(r.ax);
    EXPECT_EQ(c.read("LOCKED.TXT"), "kept");
    EXPECT_TRUE(CREATE("LOCKED.TXT").cf);

    r = CREATE("SECRET.TXT", FA_HIDDEN);
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    c.write("probe", "");
    if (!SET_DOSATTRIB(c.at("probe"), "0")) GTEST_SKIP() << "no user xattrs on this file system";
    EXPECT_TRUE(LIST_DOS("SECRET.TXT").empty());
    EXPECT_EQ(LIST_DOS("SECRET.TXT", FA_HIDDEN), std::vector<std::string>{"SECRET.TXT"});

    for (uint16_t attrib : {FA_DIREC, FA_LABEL}) {
        r = CREATE("ODD.TXT", attrib);
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_ACCESS);
    }
    EXPECT_FALSE(c.exists("ODD.TXT"));
}

// The host keeps DOS's hidden and system bits in an extended attribute, which a file with
// neither bit does not get; an emptied file keeps the one it had.
TEST_F(WritingFiles, OnlyAFileWithHiddenOrSystemBitsGetsTheirAttribute) {
    c.write("probe", "");
    if (!SET_DOSATTRIB(c.at("probe"), "0")) GTEST_SKIP() << "no user xattrs on this file system";
    struct {
        const char *name;
        uint16_t attrib;
        const char *kept; // "" for none
    } cases[] = {
        {"PLAIN.TXT", 0, ""},
        {"ARCHIVE.TXT", FA_ARCH, ""},
        {"LOCKED.TXT", FA_RDONLY, ""},
        {"HIDDEN.TXT", FA_HIDDEN, "0x2"},
        {"BOTH.TXT", FA_HIDDEN | FA_SYSTEM | FA_ARCH, "0x6"},
    };
    for (const auto &t : cases) {
        dosret r = CREATE(t.name, t.attrib);
        ASSERT_FALSE(r.cf) << t.name;
        DOS_CLOSE(r.ax);
        char buf[16] = {};
        ssize_t n = getxattr(c.at(t.name).c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
        EXPECT_EQ(n < 0 ? "" : std::string(buf, size_t(n)), t.kept) << t.name;
    }
    dosret r = CREATE("HIDDEN.TXT", 0);
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    EXPECT_EQ(LIST_DOS("HIDDEN.TXT", FA_HIDDEN), std::vector<std::string>{"HIDDEN.TXT"});
}

// What create refuses leaves the disk as it was: a read-only file (for root too), a directory,
// anything reached through a symbolic link, and a file a handle holds open.
TEST_F(WritingFiles, CreateRefusesWhatItMustNotEmpty) {
    c.write("locked.txt", "keep");
    ASSERT_EQ(chmod(c.at("locked.txt").c_str(), 0444), 0);
    c.mkdir("sub");
    c.write("target.txt", "target");
    ASSERT_EQ(symlink("target.txt", c.at("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere.txt", c.at("DANGLE.TXT").c_str()), 0);
    struct refusal {
        const char *name;
        uint16_t err;
    };
    for (const refusal &t :
         {refusal{"LOCKED.TXT", DOSERR_ACCESS}, refusal{"SUB", DOSERR_ACCESS},
          refusal{"LINK.TXT", DOSERR_ACCESS}, refusal{"DANGLE.TXT", DOSERR_ACCESS},
          refusal{"NOSUCH\\A.TXT", DOSERR_NOPATH}, refusal{"SUB\\", DOSERR_NOPATH}}) {
        dosret r = CREATE(t.name);
        EXPECT_TRUE(r.cf) << t.name;
        EXPECT_EQ(r.ax, t.err) << t.name;
    }
    EXPECT_EQ(c.read("locked.txt"), "keep");
    EXPECT_EQ(c.read("target.txt"), "target");
    EXPECT_FALSE(c.exists("elsewhere.txt"));
    EXPECT_EQ(HOST_ORDER(c.path).size(), 5u);
}

TEST_F(WritingFiles, CreateRefusesAFileThatAHandleHoldsUnderAnyName) {
    c.write("data.bin", "precious");
    ASSERT_EQ(link(c.at("data.bin").c_str(), c.at("hard.bin").c_str()), 0);
    dosret held = DOS_OPEN(TESTSTR("DATA.BIN"), 0);
    ASSERT_FALSE(held.cf);
    for (const char *name : {"DATA.BIN", "data.bin", "C:\\.\\DATA.BIN", "HARD.BIN"}) {
        dosret r = CREATE(name);
        EXPECT_TRUE(r.cf) << name;
        EXPECT_EQ(r.ax, DOSERR_SHARING) << name;
    }
    EXPECT_EQ(c.read("data.bin"), "precious");
    DOS_CLOSE(held.ax);
    dosret r = CREATE("HARD.BIN");
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    EXPECT_EQ(c.read("data.bin"), "");
}

TEST_F(WritingFiles, WriteOfZeroBytesSetsTheLengthToThePosition) {
    c.write("f.bin", "0123456789");
    dosret h = DOS_OPEN(TESTSTR("F.BIN"), 2);
    ASSERT_FALSE(h.cf);
    DOS_SEEK(h.ax, 0, 4);
    dosret r = WRITE(h.ax, "");
    EXPECT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(c.read("f.bin"), "0123");
    DOS_SEEK(h.ax, 0, 6);
    EXPECT_FALSE(WRITE(h.ax, "").cf);
    EXPECT_EQ(c.read("f.bin"), std::string("0123\0\0", 6));
    r = WRITE(h.ax, "ab");
    EXPECT_EQ(r.ax, 2);
    DOS_CLOSE(h.ax);
    EXPECT_EQ(c.read("f.bin"), std::string("0123\0\0ab", 8));
}

TEST_F(WritingFiles, WriteNeedsAHandleOpenForWriting) {
    c.write("f.bin", "data");
    dosret h = DOS_OPEN(TESTSTR("F.BIN"), 0);
    dosret r = WRITE(h.ax, "x");
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    DOS_CLOSE(h.ax);
    r = WRITE(h.ax, "x");
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_BADHANDLE);
    r = WRITE(4, "to the printer"); // which this PC lacks: not ready, and DOS's handler fails it
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_FAIL24);
    EXPECT_EQ(c.read("f.bin"), "data");
}

void ANSWER_RETRY(intregs &regs) {
    regs.ax = uint16_t((regs.ax & 0xFF00) | CRIT_RETRY);
}

TEST_F(WritingFiles, DiskErrorsInCreateAndWriteGoToTheCriticalError) {
    // Once the directory has settled, its listing is kept and create's last host operation is
    // the open itself.
    c.write("a.txt", "");
    usleep(100'000);
    READ_DOS("A.TXT");
    FAULT_CLEAR();
    dosret probe = CREATE("A.TXT");
    unsigned ops = FAULT_COUNT();
    DOS_CLOSE(probe.ax);
    c.write("a.txt", "old");
    FAULT_INJECT(0x3C, ops, EROFS); // the default handler fails the call
    EXPECT_EQ(CREATE("A.TXT").ax, DOSERR_FAIL24);
    EXPECT_EQ(c.read("a.txt"), "old");
    dosret r = CREATE("A.TXT");
    ASSERT_FALSE(r.cf);
    FAULT_INJECT(0x40, 1, EIO);
    dosret w = WRITE(r.ax, "abc");
    EXPECT_TRUE(w.cf);
    EXPECT_EQ(w.ax, DOSERR_FAIL24);

    setvect(0x24, HANDLER_ADDRESS(ANSWER_RETRY));
    FAULT_INJECT(0x40, 1, EIO);
    w = WRITE(r.ax, "abc");
    EXPECT_FALSE(w.cf);
    EXPECT_EQ(w.ax, 3);
    DOS_CLOSE(r.ax);
    EXPECT_EQ(c.read("a.txt"), "abc");
}

// A handler that asks through DOS itself, as a prompt reads its keys, and meets a disk error
// there too before it answers retry.
int NESTED_CALLS = 0;
dosret NESTED_OPEN;
void ASK_THEN_RETRY(intregs &regs) {
    NESTED_CALLS++;
    FAULT_INJECT(0x3D, 1, EIO);
    NESTED_OPEN = DOS_OPEN(TESTSTR("A.TXT", 1), 0);
    DOS_GETDRIVE();
    regs.ax = uint16_t((regs.ax & 0xFF00) | CRIT_RETRY);
}

TEST_F(WritingFiles, ADiskErrorInsideTheHandlerFailsThatCallAlone) {
    c.write("a.txt", "abc");
    setvect(0x24, HANDLER_ADDRESS(ASK_THEN_RETRY));
    FAULT_INJECT(0x3F, 1, EIO);
    dosret h = DOS_OPEN(TESTSTR("A.TXT"), 0);
    ASSERT_FALSE(h.cf);
    farptr buf = TESTSTR("...", 2);
    dosret r = DOS_READ(h.ax, buf, 3);
    EXPECT_EQ(NESTED_CALLS, 1);
    EXPECT_TRUE(NESTED_OPEN.cf);
    EXPECT_EQ(NESTED_OPEN.ax, DOSERR_FAIL24);
    // The read goes on as a read: its retry succeeds.
    EXPECT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(FARSTR(buf), "abc");
    DOS_CLOSE(h.ax);
}

TEST_F(WritingFiles, RenameMovesAFileToAFreeNameOnItsDrive) {
    c.write("zttitle.hld", "sound");
    c.mkdir("SUB");
    EXPECT_FALSE(RENAME("ZTTITLE.HLD", "zttitle.snd").cf);
    EXPECT_EQ(c.read("ZTTITLE.SND"), "sound");
    EXPECT_FALSE(c.exists("zttitle.hld"));
    EXPECT_FALSE(RENAME("ZTTITLE.SND", "SUB\\MOVED.SND").cf);
    EXPECT_EQ(c.read("SUB/MOVED.SND"), "sound");
}

TEST_F(WritingFiles, RenameRefusalsLeaveBothNamesAsTheyWere) {
    c.write("a.txt", "a");
    c.write("b.txt", "b");
    ASSERT_EQ(mkfifo(c.at("FIFO.TXT").c_str(), 0644), 0); // a host entry DOS does not see
    tempdir d;
    DRIVE_MAP(3, d.path);
    struct refusal {
        const char *from, *to;
        uint16_t err;
    };
    for (const refusal &t :
         {refusal{"A.TXT", "B.TXT", DOSERR_ACCESS}, refusal{"A.TXT", "a.txt", DOSERR_ACCESS},
          refusal{"NOSUCH.TXT", "C.TXT", DOSERR_NOFILE},
          refusal{"A.TXT", "FIFO.TXT", DOSERR_ACCESS},
          refusal{"A.TXT", "D:\\A.TXT", DOSERR_NOTSAMEDEVICE},
          refusal{"A.TXT", "NOSUCH\\A.TXT", DOSERR_NOPATH}}) {
        dosret r = RENAME(t.from, t.to);
        EXPECT_TRUE(r.cf) << t.from << " to " << t.to;
        EXPECT_EQ(r.ax, t.err) << t.from << " to " << t.to;
    }
    EXPECT_EQ(c.read("a.txt"), "a");
    EXPECT_EQ(c.read("b.txt"), "b");
    struct stat st {};
    EXPECT_EQ(lstat(c.at("FIFO.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(HOST_ORDER(d.path).empty());
}

TEST_F(WritingFiles, RuntimeRenameReportsThroughErrno) {
    c.write("a.txt", "a");
    c.write("b.txt", "b");
    EXPECT_EQ(rtl::rename("A.TXT", "B.TXT"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_doserrno, DOSERR_ACCESS);
    EXPECT_EQ(rtl::rename("NOSUCH.TXT", "C.TXT"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(rtl::rename("A.TXT", std::string(128, 'X').c_str()), -1);
    EXPECT_EQ(rtl::rename("A.TXT", "C.TXT"), 0);
    EXPECT_EQ(c.read("C.TXT"), "a");
}

TEST_F(WritingFiles, TimeStampsAreLocalTimeInTwoSecondSteps) {
    c.write("a.txt", "a");
    SET_MTIME(c.at("a.txt"), LOCAL(2001, 2, 3, 4, 5, 7));
    dosret h = DOS_OPEN(TESTSTR("A.TXT"), 0);
    dosret t = DOS_GETFTIME(h.ax);
    EXPECT_FALSE(t.cf);
    EXPECT_EQ(t.cx, 4 << 11 | 5 << 5 | 3);
    EXPECT_EQ(t.dx, (2001 - 1980) << 9 | 2 << 5 | 3);

    uint16_t time = 23 << 11 | 59 << 5 | 29, date = (2099 - 1980) << 9 | 12 << 5 | 31;
    EXPECT_FALSE(DOS_SETFTIME(h.ax, time, date).cf); // a handle that only reads will do
    DOS_CLOSE(h.ax);
    EXPECT_EQ(MTIME(c.at("a.txt")), LOCAL(2099, 12, 31, 23, 59, 58));
    EXPECT_EQ(DOS_GETFTIME(h.ax).ax, DOSERR_BADHANDLE);
    EXPECT_EQ(DOS_SETFTIME(h.ax, time, date).ax, DOSERR_BADHANDLE);
}

TEST_F(WritingFiles, RuntimeCarriesATimeStampFromFileToFile) {
    c.write("src.txt", "a");
    SET_MTIME(c.at("src.txt"), LOCAL(1995, 6, 30, 13, 14, 16));
    int from = _open("SRC.TXT", _O_RDONLY), to = _creat("DST.TXT", 0);
    ASSERT_GE(from, 5);
    ASSERT_GE(to, 5);
    struct ftime ft {};
    EXPECT_EQ(getftime(from, &ft), 0);
    EXPECT_EQ(ft.ft_year, 15u);
    EXPECT_EQ(ft.ft_month, 6u);
    EXPECT_EQ(ft.ft_day, 30u);
    EXPECT_EQ(ft.ft_hour, 13u);
    EXPECT_EQ(ft.ft_min, 14u);
    EXPECT_EQ(ft.ft_tsec, 8u);
    EXPECT_EQ(setftime(to, &ft), 0);
    _close(from);
    _close(to);
    EXPECT_EQ(MTIME(c.at("DST.TXT")), LOCAL(1995, 6, 30, 13, 14, 16));
    EXPECT_EQ(getftime(from, &ft), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(_creat("NOSUCH\\DST.TXT", 0), -1);
    EXPECT_EQ(_doserrno, DOSERR_NOPATH);
}

TEST_F(WritingFiles, AReadOnlyFileIsRenamedAndStaysReadOnly) {
    c.write("zttitle.snd", "sound");
    ASSERT_EQ(chmod(c.at("zttitle.snd").c_str(), 0444), 0);
    c.mkdir("sub");
    EXPECT_FALSE(RENAME("ZTTITLE.SND", "ZTTITLE.HLD").cf);
    EXPECT_FALSE(RENAME("ZTTITLE.HLD", "SUB\\ZTTITLE.HLD").cf);
    EXPECT_EQ(c.read("sub/ZTTITLE.HLD"), "sound");
    EXPECT_FALSE(c.exists("zttitle.snd"));
    dosret r = DOS_OPEN(TESTSTR("SUB\\ZTTITLE.HLD"), 2);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    r = DOS_DELETE(TESTSTR("SUB\\ZTTITLE.HLD"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
}

TEST_F(WritingFiles, ADirectoryIsRenamedWithinItsParentOnly) {
    c.mkdir("games");
    c.write("games/zt.xmi", "music");
    c.mkdir("other");
    c.mkdir("other/deep");
    tempdir d;
    DRIVE_MAP(3, d.path);
    struct {
        const char *from, *to;
        uint16_t err; // 0: renamed
    } cases[] = {
        {"GAMES", "OTHER\\GAMES", DOSERR_ACCESS},
        {"GAMES", "OTHER", DOSERR_ACCESS},
        {"GAMES", "D:\\GAMES", DOSERR_NOTSAMEDEVICE},
        {"OTHER\\DEEP", "DEEP", DOSERR_ACCESS},
        {"GAMES", "zgame.old", 0},
        {"C:\\OTHER\\DEEP", "OTHER\\DEEPER", 0},
    };
    for (const auto &t : cases) {
        dosret r = RENAME(t.from, t.to);
        EXPECT_EQ(r.cf, t.err != 0) << t.from << " to " << t.to;
        EXPECT_EQ(r.cf ? r.ax : 0, t.err) << t.from << " to " << t.to;
    }
    EXPECT_EQ(READ_DOS("ZGAME.OLD\\ZT.XMI").data, "music");
    EXPECT_EQ(LIST_DOS("OTHER\\*.*", FA_DIREC), (std::vector<std::string>{".", "..", "DEEPER"}));
    EXPECT_TRUE(HOST_ORDER(d.path).empty());

    // The current directory, or one that holds it, keeps its name.
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("OTHER\\DEEPER")).cf);
    for (const char *from : {"C:\\OTHER", "C:\\OTHER\\DEEPER", "..\\DEEPER"}) {
        dosret r = RENAME(from, "C:\\MOVED");
        EXPECT_TRUE(r.cf) << from;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << from;
    }
    EXPECT_FALSE(RENAME("C:\\ZGAME.OLD", "C:\\GAMES").cf);
    EXPECT_TRUE(c.exists("GAMES/zt.xmi"));
}

// Only the current directory of the directory's own drive, and the directories holding it, keep
// their names: not a sibling whose name the current one starts with, nor one on another drive
// that names the same path.
TEST_F(WritingFiles, ADirectoryBesideTheCurrentOneIsRenamed) {
    for (const char *dir : {"sub", "sub/deep", "sub/deeper", "sub2", "games"}) c.mkdir(dir);
    tempdir d;
    d.mkdir("games");
    DRIVE_MAP(3, d.path);
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("SUB\\DEEPER")).cf);
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("D:\\GAMES")).cf);
    struct {
        const char *from, *to;
        uint16_t err; // 0: renamed
    } cases[] = {
        {"C:\\SUB\\DEEP", "C:\\SUB\\LOW", 0},
        {"C:\\SUB2", "C:\\SUBTOO", 0},
        {"C:\\GAMES", "C:\\PLAYS", 0},
        {"C:\\SUB\\DEEPER", "C:\\SUB\\DEEPEST", DOSERR_ACCESS},
        {"C:\\SUB", "C:\\SUBS", DOSERR_ACCESS},
        {"D:\\GAMES", "D:\\PLAYS", DOSERR_ACCESS},
    };
    for (const auto &t : cases) {
        dosret r = RENAME(t.from, t.to);
        EXPECT_EQ(r.cf ? r.ax : 0, t.err) << t.from << " to " << t.to;
    }
    std::vector<std::string> names = HOST_ORDER(c.path), sub = HOST_ORDER(c.at("sub"));
    std::sort(names.begin(), names.end());
    std::sort(sub.begin(), sub.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PLAYS", "SUBTOO", "sub"}));
    EXPECT_EQ(sub, (std::vector<std::string>{"LOW", "deeper"}));
    EXPECT_EQ(HOST_ORDER(d.path), std::vector<std::string>{"games"});
}

} // namespace
