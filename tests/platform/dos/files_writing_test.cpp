// Creating, writing, renaming and time-stamping files through the DOS services and the runtime's
// calls.
#include "tests/support/dosfs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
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
// A copy's new file takes its source's permission bits less the umask, as cp gives them: no one
// reads it whom the source keeps out; a device's bytes are no one's. An existing file keeps its
// own bits.
TEST_F(WritingFiles, CreateOfACopyTakesItsSourcesBitsLessTheUmask) {
    struct row {
        const char *source; // nullptr: the console, handle 0
        mode_t mode, umask;
        uint16_t attrib;
        mode_t made;
    } rows[] = {
        {"SRC.BIN", 0640, 022, 0, 0640}, {"SRC.BIN", 0644, 077, 0, 0600},
        {"SRC.BIN", 04755, 0, 0, 0755},  {"SRC.BIN", 0640, 0, FA_RDONLY, 0440},
        {nullptr, 0, 027, 0, 0640},
    };
    c.write("SRC.BIN", "source");
    mode_t before = umask(0);
    for (const row &k : rows) {
        std::filesystem::remove(c.at("NEW.BIN"));
        umask(k.umask);
        uint16_t from = 0;
        if (k.source) {
            ASSERT_EQ(chmod(c.at(k.source).c_str(), k.mode), 0);
            dosret opened = DOS_OPEN(TESTSTR(k.source), 0);
            ASSERT_FALSE(opened.cf) << k.mode;
            from = opened.ax;
        }
        dosret r = DOS_CREATE_COPY(TESTSTR("NEW.BIN", 1), k.attrib, from);
        ASSERT_FALSE(r.cf) << k.mode;
        DOS_CLOSE(r.ax);
        if (k.source) DOS_CLOSE(from);
        struct stat st {};
        ASSERT_EQ(stat(c.at("NEW.BIN").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.made) << std::oct << k.mode << " " << k.umask;
    }
    // A file made by create alone comes of no file: the umask alone takes from it.
    umask(022);
    for (uint16_t attrib : {0, int(FA_RDONLY)}) {
        std::filesystem::remove(c.at("PLAIN.BIN"));
        dosret r = CREATE("PLAIN.BIN", attrib);
        ASSERT_FALSE(r.cf);
        DOS_CLOSE(r.ax);
        struct stat st {};
        ASSERT_EQ(stat(c.at("PLAIN.BIN").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, attrib ? 0444u : 0644u);
    }
    umask(before);
    ASSERT_EQ(chmod(c.at("NEW.BIN").c_str(), 0664), 0);
    dosret src = DOS_OPEN(TESTSTR("SRC.BIN"), 0);
    ASSERT_FALSE(src.cf);
    dosret r = DOS_CREATE_COPY(TESTSTR("NEW.BIN", 1), 0, src.ax);
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    struct stat st {};
    ASSERT_EQ(stat(c.at("NEW.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << "an existing file keeps its own";
    DOS_CLOSE(src.ax);
    r = DOS_CREATE_COPY(TESTSTR("OTHER.BIN", 1), 0, 19);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_BADHANDLE);
    EXPECT_FALSE(c.exists("OTHER.BIN"));
}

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

// Emptying a file a handle holds would lose what it reads, or leave a writer writing to no name:
// refused under any of its names. A file of other links is not emptied, so a reader loses nothing.
TEST_F(WritingFiles, CreateRefusesAFileThatAHandleWouldLose) {
    c.write("solo.bin", "precious");
    c.write("data.bin", "linked");
    ASSERT_EQ(link(c.at("data.bin").c_str(), c.at("hard.bin").c_str()), 0);
    c.write("w1.bin", "written");
    ASSERT_EQ(link(c.at("w1.bin").c_str(), c.at("w2.bin").c_str()), 0);
    dosret solo = DOS_OPEN(TESTSTR("SOLO.BIN"), 0), data = DOS_OPEN(TESTSTR("DATA.BIN"), 0);
    dosret writer = DOS_OPEN(TESTSTR("W1.BIN"), 1);
    ASSERT_FALSE(solo.cf || data.cf || writer.cf);
    struct attempt {
        const char *name;
        bool refused;
    };
    // Once HARD.BIN has a file of its own, DATA.BIN is the one name of the file read.
    for (const attempt &t :
         {attempt{"SOLO.BIN", true}, attempt{"solo.bin", true}, attempt{"C:\\.\\SOLO.BIN", true},
          attempt{"HARD.BIN", false}, attempt{"DATA.BIN", true}, attempt{"W2.BIN", true}}) {
        dosret r = CREATE(t.name);
        EXPECT_EQ(r.cf, t.refused) << t.name;
        EXPECT_EQ(r.cf ? r.ax : 0, t.refused ? DOSERR_SHARING : 0) << t.name;
        if (!r.cf) DOS_CLOSE(r.ax);
    }
    EXPECT_EQ(c.read("solo.bin"), "precious");
    EXPECT_EQ(c.read("data.bin"), "linked");
    EXPECT_EQ(c.read("hard.bin"), "");
    EXPECT_EQ(c.read("w2.bin"), "written");
    farptr buf = TESTSTR("", 2);
    EXPECT_EQ(DOS_READ(data.ax, buf, 10).ax, 6); // the reader still has its file
    for (const dosret &h : {solo, data, writer}) DOS_CLOSE(h.ax);
    dosret r = CREATE("SOLO.BIN");
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    EXPECT_EQ(c.read("solo.bin"), "");
}

// Creating over a file that has other hard links makes the DOS name a new file beside the old
// one: the other names keep the contents, and the new file has the old one's permission bits,
// DOS attributes and owner, so that DOS sees the file it would see after emptying it in place.
TEST_F(WritingFiles, CreateOverAFileOfOtherLinksLeavesTheOtherLinksWhole) {
    tempdir outside;
    c.write("data.bin", "shared contents");
    ASSERT_EQ(link(c.at("data.bin").c_str(), c.at("hard.bin").c_str()), 0);
    ASSERT_EQ(link(c.at("data.bin").c_str(), outside.at("far.bin").c_str()), 0);
    ASSERT_EQ(chmod(c.at("data.bin").c_str(), 0640), 0);
    bool xattrs = SET_DOSATTRIB(c.at("data.bin"), "4"); // system, in its shortest form
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(c.at("data.bin").c_str(), 65534, 65534), 0); // nobody's file
    }
    std::vector<std::string> before = HOST_ORDER(c.path);
    sigset_t held{}, heldafter{};
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &held), 0);

    dosret r = CREATE("DATA.BIN");
    ASSERT_FALSE(r.cf);
    // The signals held back while the new file was made come through again: SIGTERM ends the
    // program as before.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &heldafter), 0);
    for (int sig = 1; sig < NSIG; sig++)
        EXPECT_EQ(sigismember(&heldafter, sig), sigismember(&held, sig)) << strsignal(sig);
    EXPECT_FALSE(WRITE(r.ax, "new").cf);
    EXPECT_FALSE(DOS_SEEK(r.ax, 0, 0).cf);
    farptr buf = TESTSTR("", 2);
    EXPECT_EQ(DOS_READ(r.ax, buf, 10).ax, 3); // the handle holds the new file
    EXPECT_FALSE(DOS_CLOSE(r.ax).cf);

    EXPECT_EQ(c.read("data.bin"), "new");
    EXPECT_EQ(c.read("hard.bin"), "shared contents");
    EXPECT_EQ(outside.read("far.bin"), "shared contents");
    struct stat made {
    }, kept{};
    ASSERT_EQ(stat(c.at("data.bin").c_str(), &made), 0);
    ASSERT_EQ(stat(c.at("hard.bin").c_str(), &kept), 0);
    EXPECT_NE(made.st_ino, kept.st_ino);
    EXPECT_EQ(made.st_nlink, 1u);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_EQ(made.st_uid, root ? 65534u : geteuid());
    EXPECT_EQ(made.st_gid, root ? 65534u : kept.st_gid);
    // No name of the making is left, and DOS sees the name with its attributes as before.
    std::vector<std::string> after = HOST_ORDER(c.path);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(READ_DOS("DATA.BIN").data, "new");
    EXPECT_EQ(LIST_DOS("DATA.BIN").empty(), xattrs);
    std::vector<std::string> seen = LIST_DOS("*.BIN", FA_SYSTEM);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"DATA.BIN", "HARD.BIN"}));
}

// A signal handler that counts the names of a replacement's making it finds in the directory
// held in LOOKDIR, with calls safe in a handler.
int LOOKDIR = -1;
std::atomic<int> MAKINGSEEN{0}, HANDLED{0};
void LOOK_FOR_MAKINGS(int) {
    alignas(dirent64) char buf[4096];
    lseek(LOOKDIR, 0, SEEK_SET);
    for (long n; (n = syscall(SYS_getdents64, LOOKDIR, buf, sizeof buf)) > 0;)
        for (long at = 0; at < n; at += reinterpret_cast<dirent64 *>(buf + at)->d_reclen)
            if (std::strncmp(reinterpret_cast<dirent64 *>(buf + at)->d_name, ".harvox-", 8) == 0)
                MAKINGSEEN++;
    HANDLED++;
}

// A signal that comes while a file of other links is given a new one is handled once the new
// file has its name: a handler that ends the program leaves no name of the making behind.
TEST_F(WritingFiles, ASignalDuringAReplacementFindsNoNameOfTheMaking) {
    c.write("data.bin", "shared");
    LOOKDIR = open(c.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(LOOKDIR, 0);
    struct sigaction look {
    }, before{};
    look.sa_handler = LOOK_FOR_MAKINGS;
    look.sa_flags = SA_RESTART;
    sigemptyset(&look.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &look, &before), 0);
    MAKINGSEEN = 0;
    HANDLED = 0;
    std::atomic<bool> stop{false};
    pthread_t self = pthread_self();
    std::thread sender([&] {
        while (!stop) { // the next signal once the last is handled
            int handled = HANDLED;
            pthread_kill(self, SIGUSR1);
            while (!stop && HANDLED == handled) std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300 && MAKINGSEEN == 0; i++) {
        unlink(c.at("hard.bin").c_str());
        ASSERT_EQ(link(c.at("data.bin").c_str(), c.at("hard.bin").c_str()), 0);
        dosret r = CREATE("DATA.BIN");
        ASSERT_FALSE(r.cf);
        DOS_CLOSE(r.ax);
    }
    stop = true;
    sender.join();
    sigaction(SIGUSR1, &before, nullptr);
    close(LOOKDIR);
    EXPECT_GT(HANDLED, 0);
    EXPECT_EQ(MAKINGSEEN, 0);
    for (const std::string &name : HOST_ORDER(c.path)) EXPECT_FALSE(name.starts_with(".harvox-"));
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

// What an end in the middle would cut short: the files under a handle for writing, by their DOS
// names, from their create or open to their close.
std::vector<std::string> BEING_WRITTEN() {
    std::vector<std::string> names;
    for (int i = 0; const char *name = DOS_WRITING(i); i++) names.emplace_back(name);
    return names;
}

TEST_F(WritingFiles, TheFilesOpenForWritingAreKnownByTheirDosNames) {
    c.write("old.bin", "data");
    c.write("LOCKED.BIN", "kept");
    chmod(c.at("LOCKED.BIN").c_str(), 0444);
    EXPECT_EQ(BEING_WRITTEN(), std::vector<std::string>{});
    dosret created = CREATE("new.bin");
    dosret read = DOS_OPEN(TESTSTR("OLD.BIN"), 0);
    dosret written = DOS_OPEN(TESTSTR("old.bin", 1), 1);
    dosret both = DOS_OPEN(TESTSTR("OLD.BIN", 1), 2);
    dosret device = CREATE("NUL");
    ASSERT_FALSE(created.cf || read.cf || written.cf || both.cf || device.cf);
    EXPECT_TRUE(CREATE("LOCKED.BIN").cf);
    EXPECT_EQ(BEING_WRITTEN(), (std::vector<std::string>{"NEW.BIN", "OLD.BIN", "OLD.BIN"}));
    DOS_CLOSE(created.ax);
    DOS_CLOSE(both.ax);
    EXPECT_EQ(BEING_WRITTEN(), std::vector<std::string>{"OLD.BIN"});
    // A handle taken again for reading is not the one that wrote.
    dosret again = DOS_OPEN(TESTSTR("NEW.BIN"), 0);
    EXPECT_EQ(again.ax, created.ax);
    EXPECT_EQ(BEING_WRITTEN(), std::vector<std::string>{"OLD.BIN"});
    BOOT_FOR_TEST(c.path);
    EXPECT_EQ(BEING_WRITTEN(), std::vector<std::string>{});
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

// A write that finds no room writes what fits, with no error, as on a full disk, and what
// stopped it is known: the disk, or the file at the largest size the host lets it have. Each
// short write tells its own, in turn, from the last.
TEST_F(WritingFiles, AWriteThatFindsNoRoomWritesWhatFitsAndTellsWhy) {
    struct {
        int err;
        dosshort why;
    } const shorts[] = {
        {EFBIG, SHORT_FILESIZE},
        {ENOSPC, SHORT_DISKFULL},
        {EFBIG, SHORT_FILESIZE},
        {EDQUOT, SHORT_DISKFULL},
    };
    dosret h = CREATE("A.TXT");
    ASSERT_FALSE(h.cf);
    for (const auto &s : shorts) {
        FAULT_INJECT(0x40, 1, s.err);
        dosret w = WRITE(h.ax, "lost");
        EXPECT_FALSE(w.cf) << s.err;
        EXPECT_EQ(w.ax, 0) << s.err;
        EXPECT_EQ(DOS_SHORTWRITE(), s.why) << s.err;
        EXPECT_EQ(WRITE(h.ax, "x").ax, 1) << "the next write goes on";
    }
    EXPECT_FALSE(DOS_CLOSE(h.ax).cf);
    EXPECT_EQ(c.read("A.TXT"), "xxxx");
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
    NESTED_CALLS = 0;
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

    // A drive's current directory keeps its name, whichever drive is current, and so does one
    // that holds it.
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("OTHER\\DEEPER")).cf);
    struct {
        const char *from;
        uint16_t err;
        uint8_t current;
    } held[] = {
        {"C:\\OTHER\\DEEPER", DOSERR_CURRENTDIR, 2},
        {"..\\DEEPER", DOSERR_CURRENTDIR, 2},
        {".", DOSERR_CURRENTDIR, 2},
        {"C:\\OTHER\\DEEPER", DOSERR_CURRENTDIR, 3},
        {"C:..\\DEEPER\\.", DOSERR_CURRENTDIR, 3},
        {"C:\\OTHER", DOSERR_ACCESS, 2},
        {"..", DOSERR_ACCESS, 2},
        {"C:\\OTHER", DOSERR_ACCESS, 3},
    };
    for (const auto &t : held) {
        DOS_SETDRIVE(t.current);
        dosret r = RENAME(t.from, "C:\\MOVED");
        EXPECT_TRUE(r.cf) << t.from << " from drive " << int(t.current);
        EXPECT_EQ(r.ax, t.err) << t.from << " from drive " << int(t.current);
    }
    EXPECT_TRUE(c.exists("other/DEEPER"));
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
        {"C:\\SUB\\DEEPER", "C:\\SUB\\DEEPEST", DOSERR_CURRENTDIR},
        {"C:\\SUB", "C:\\SUBS", DOSERR_ACCESS},
        {"D:\\GAMES", "D:\\PLAYS", DOSERR_CURRENTDIR},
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

// DOS's close writes a file's buffers: each file written through a handle is synced once, at its
// close, and a file only read or opened is not. The directories whose entries changed are synced
// when asked, once each.
TEST_F(WritingFiles, AWrittenFileIsSyncedAtItsCloseAndEachChangedDirectoryOnce) {
    c.write("read.txt", "r");
    c.write("stamp.txt", "s");
    c.write("cut.txt", "cut me");
    c.write("put.txt", "p");
    std::string dir;
    EXPECT_EQ(DIRECTORIES_SYNC(dir), 0);
    SYNCS_RECORD(true);
    for (uint8_t mode : {0, 1, 2}) {
        dosret h = DOS_OPEN(TESTSTR("READ.TXT"), mode);
        ASSERT_FALSE(h.cf);
        EXPECT_EQ(READ_DOS("READ.TXT").data, "r");
        EXPECT_FALSE(DOS_CLOSE(h.ax).cf);
    }
    EXPECT_EQ(DIRECTORIES_SYNC(dir), 0);
    EXPECT_TRUE(SYNCS().empty()) << SYNCS().front();

    struct change {
        const char *name, *host;
        std::function<void(uint16_t)> make; // through the handle, opened for both
        bool create;
    } changes[] = {
        {"NEW.TXT", "NEW.TXT", [](uint16_t) {}, true},
        {"READ.TXT", "read.txt", [](uint16_t h) { WRITE(h, "data"); }, true},
        {"PUT.TXT", "put.txt", [](uint16_t h) { WRITE(h, "x"); }, false},
        {"CUT.TXT", "cut.txt", [](uint16_t h) { WRITE(h, ""); }, false},
        {"STAMP.TXT", "stamp.txt", [](uint16_t h) { DOS_SETFTIME(h, 0, 0x21); }, false},
    };
    for (const change &t : changes) {
        SYNCS_RECORD(true);
        dosret h = t.create ? CREATE(t.name) : DOS_OPEN(TESTSTR(t.name, 1), 2);
        ASSERT_FALSE(h.cf) << t.name;
        t.make(h.ax);
        EXPECT_TRUE(SYNCS().empty()) << t.name << ": not before the close";
        EXPECT_FALSE(DOS_CLOSE(h.ax).cf) << t.name;
        EXPECT_EQ(SYNCS(), std::vector<std::string>{c.at(t.host)}) << t.name;
    }
    // A delete and a rename change their directories too, a rename across two both.
    c.mkdir("sub");
    c.mkdir("other");
    c.write("sub/gone.txt", "");
    c.write("sub/move.txt", "");
    EXPECT_FALSE(DOS_DELETE(TESTSTR("SUB\\GONE.TXT")).cf);
    EXPECT_FALSE(RENAME("SUB\\MOVE.TXT", "OTHER\\MOVE.TXT").cf);
    SYNCS_RECORD(true);
    EXPECT_EQ(DIRECTORIES_SYNC(dir), 0);
    EXPECT_EQ(SYNCS(), (std::vector<std::string>{c.path, c.at("sub"), c.at("other")}))
        << "NEW.TXT made in the root";
    SYNCS_RECORD(true);
    EXPECT_EQ(DIRECTORIES_SYNC(dir), 0);
    EXPECT_TRUE(SYNCS().empty()) << "synced once";
}

// The critical error's handler of the close tests: answers Retry while the fault is to come
// again, then ANSWER.
int CALLS = 0;
int AGAIN = 0;
uint8_t ANSWER = CRIT_RETRY;
uint16_t TOLDAX = 0; // as the handler was last called
void ANSWERING(intregs &regs) {
    CALLS++;
    TOLDAX = regs.ax;
    bool again = AGAIN-- > 0;
    if (again) FAULT_INJECT(0x3E, 1, EIO);
    regs.ax = uint16_t((regs.ax & 0xFF00) | (again ? uint8_t(CRIT_RETRY) : ANSWER));
}

size_t OPEN_DESCRIPTORS() {
    return HOST_ORDER("/proc/self/fd").size();
}

// A sync or close of a written file that fails is a failed write: the data may be lost, and the
// kernel may answer the next sync fine, so no retry makes the close a success. The handle and
// the host's descriptor are gone all the same.
TEST_F(WritingFiles, AFailedSyncOrCloseOfAWrittenFileFailsTheClose) {
    struct row {
        const char *what;
        unsigned nth; // 1 the sync, 2 the close
        int err;
        bool handler;
        int again;
        uint8_t answer;
        uint16_t doserror;
        int calls;
    } rows[] = {
        {"EIO at the sync, retried", 1, EIO, true, 0, CRIT_RETRY, DOSERR_WRITEFAULT, 1},
        {"EIO at the close, retried", 2, EIO, true, 0, CRIT_RETRY, DOSERR_WRITEFAULT, 1},
        {"ESTALE at the sync, retried", 1, ESTALE, true, 0, CRIT_RETRY, DOSERR_WRITEFAULT, 1},
        {"EIO at every sync, retried twice, then failed", 1, EIO, true, 2, CRIT_FAIL, DOSERR_FAIL24,
         3},
        {"EIO with DOS's own handler", 1, EIO, false, 0, 0, DOSERR_FAIL24, 0},
        {"ENOSPC at the sync", 1, ENOSPC, true, 0, 0, DOSERR_DISKFULL, 0},
        {"EDQUOT at the close", 2, EDQUOT, true, 0, 0, DOSERR_DISKFULL, 0},
    };
    for (const row &r : rows) {
        BOOT_FOR_TEST(c.path);
        if (r.handler) setvect(0x24, HANDLER_ADDRESS(ANSWERING));
        CALLS = 0;
        AGAIN = r.again;
        ANSWER = r.answer;
        size_t descriptors = OPEN_DESCRIPTORS();
        dosret h = CREATE("DATA.TXT");
        ASSERT_FALSE(h.cf) << r.what;
        EXPECT_FALSE(WRITE(h.ax, "data").cf) << r.what;
        FAULT_INJECT(0x3E, r.nth, r.err);
        dosret closed = DOS_CLOSE(h.ax);
        EXPECT_TRUE(closed.cf) << r.what;
        EXPECT_EQ(closed.ax, r.doserror) << r.what;
        EXPECT_EQ(CALLS, r.calls) << r.what;
        if (r.calls > 0) {
            EXPECT_EQ(TOLDAX >> 8 & 1, 1) << r.what << ": told as a write";
            EXPECT_EQ(TOLDAX & 0xFF, 2) << r.what << ": on C:";
        }
        EXPECT_EQ(DOS_CLOSE(h.ax).ax, DOSERR_BADHANDLE) << r.what;
        std::string changed; // the directory is held until it is synced
        EXPECT_EQ(DIRECTORIES_SYNC(changed), 0) << r.what;
        EXPECT_EQ(OPEN_DESCRIPTORS(), descriptors) << r.what;
        EXPECT_EQ(c.read("DATA.TXT"), "data") << r.what;
    }
    // A file only read loses nothing at a failed close: a retry ends it well.
    BOOT_FOR_TEST(c.path);
    setvect(0x24, HANDLER_ADDRESS(ANSWERING));
    AGAIN = 0;
    ANSWER = CRIT_RETRY;
    dosret h = DOS_OPEN(TESTSTR("DATA.TXT"), 2);
    FAULT_INJECT(0x3E, 1, EIO);
    EXPECT_FALSE(DOS_CLOSE(h.ax).cf);
    EXPECT_EQ(TOLDAX >> 8 & 1, 0) << "told as a read";
}

} // namespace
