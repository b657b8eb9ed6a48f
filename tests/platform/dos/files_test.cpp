// Opening, reading, closing and deleting files through the DOS handle services and the
// runtime's handle calls.
#include "tests/support/dosfs.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/machine/timer.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"

namespace {

struct HandleFiles : DosFs {};

// Links are followed by the walk of a path beneath the drive's root: the kernel's, or one name
// at a time.
struct Links : DosWalks {};
INSTANTIATE_TEST_SUITE_P(Walks, Links, testing::Bool(), WALKNAME);

dosret OPEN(const std::string &path, uint8_t mode) {
    return DOS_OPEN(TESTSTR(path, 1), mode);
}

// No open may wait: a FIFO without a writer would hang the test program, so an alarm ends it
// loudly instead.
class DosSpecial : public DosFs {
  protected:
    void SetUp() override {
        DosFs::SetUp();
        alarm(10);
    }
    void TearDown() override { alarm(0); }
};

TEST_F(DosSpecial, OnlyRegularFilesAndDirectoriesAreVisible) {
    c.write("real.dat", "the target");
    ASSERT_EQ(mkfifo(c.at("fifo.add").c_str(), 0644), 0);
    ASSERT_EQ(symlink("loop.add", c.at("loop.add").c_str()), 0);
    ASSERT_EQ(symlink("missing", c.at("gone.add").c_str()), 0);
    ASSERT_EQ(symlink("real.dat", c.at("link.add").c_str()), 0);
    c.socket("sock.add");
    c.mkdir("x.add");

    EXPECT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"LINK.ADD"});
    std::vector<std::string> withdirs = LIST_DOS("*.ADD", FA_DIREC);
    std::sort(withdirs.begin(), withdirs.end());
    EXPECT_EQ(withdirs, (std::vector<std::string>{"LINK.ADD", "X.ADD"}));

    for (const char *name : {"FIFO.ADD", "SOCK.ADD", "LOOP.ADD", "GONE.ADD"}) {
        for (uint8_t mode : {0, 1, 2}) {
            dosret r = OPEN(name, mode);
            EXPECT_TRUE(r.cf) << name << " mode " << int(mode);
            EXPECT_EQ(r.ax, DOSERR_NOFILE) << name << " mode " << int(mode);
        }
    }
    for (uint8_t mode : {0, 1, 2}) {
        dosret r = OPEN("X.ADD", mode); // a directory is no file
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_ACCESS);
    }
}

TEST_P(Links, SymbolicLinkReadsAsItsTargetButIsNeverWrittenThrough) {
    c.write("real.dat", "the target");
    ASSERT_EQ(symlink("real.dat", c.at("link.dat").c_str()), 0);
    EXPECT_EQ(READ_DOS("LINK.DAT").data, "the target");
    for (uint8_t mode : {1, 2}) {
        dosret r = OPEN("LINK.DAT", mode);
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_ACCESS);
    }
    dosret r = OPEN("REAL.DAT", 2);
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
}

// A look leaves the access times as they were, the kernel letting the owner keep them: of a file
// read, of a link's target read through it, and of the directory listed. Set long past first,
// so that a read would change them under relatime too.
TEST_P(Links, ReadsAndSearchesKeepAccessTimes) {
    c.write("real.dat", "the target");
    ASSERT_EQ(symlink("real.dat", c.at("link.dat").c_str()), 0);
    const timespec past[2] = {{315532800, 0}, {0, UTIME_OMIT}};
    for (const char *name : {"real.dat", "."}) utimensat(AT_FDCWD, c.at(name).c_str(), past, 0);
    EXPECT_EQ(READ_DOS("REAL.DAT").data, "the target");
    EXPECT_EQ(READ_DOS("LINK.DAT").data, "the target");
    ffblk fb;
    EXPECT_EQ(findfirst("*.DAT", &fb, 0), 0);
    for (const char *name : {"real.dat", "."}) {
        struct stat st {};
        ASSERT_EQ(stat(c.at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, past[0].tv_sec) << name;
    }
}

// A link whose target lies outside the drive's real tree is not there for DOS, whatever the way
// DOS would use it; links within the tree, to files or directories, are followed as before, from
// the directory they stand in.
TEST_P(Links, ALinkOutOfTheDriveIsNotThere) {
    tempdir outside;
    outside.write("secret", "private");
    ASSERT_EQ(chmod(outside.at("secret").c_str(), 0600), 0);
    outside.mkdir("dir");
    outside.write("dir/x.txt", "beyond");
    c.mkdir("sub/deep");
    c.write("sub/in.txt", "inside");
    c.mkdir("s");
    c.write("s/in.txt", "inside");
    std::string up = "../" + outside.path.substr(outside.path.rfind('/') + 1) + "/secret";
    struct link {
        std::string name, target;
        bool out;
    } links[] = {
        {"OUT.TXT", outside.at("secret"), true},
        {"REL.TXT", up, true},
        {"OUTDIR", outside.at("dir"), true},
        {"IN.TXT", "sub/in.txt", false},
        {"L.TXT", "s/in.txt", false}, // a first name of one character
        {"ROUND.TXT", "sub/../sub/in.txt", false},
        {"ABS.TXT", c.at("sub/in.txt"), false},
        {"INDIR", "sub", false},
        {"SELF", ".", false},
        {"ABSSELF", c.path, false},
        {"LOOP.TXT", "LOOP.TXT", false},
        {"SUB\\UP.TXT", "../sub/in.txt", false},
        {"SUB\\DEEP\\UPUP.TXT", "../../sub/in.txt", false},
        {"SUB\\DEEP\\OVER.TXT", "../../../" + up.substr(3), true},
        {"SUB\\DEEP\\ROOTUP.TXT", "../../..", true},
        // Followed from the directory each link lies in, `..` up the way it was reached, as the
        // host's directories lie: a directory reached through a link is where its target is.
        {"SUB\\DEEP\\SIDE.TXT", "../../s/in.txt", false},
        {"SUB\\DEEP\\ABS.TXT", c.at("s/in.txt"), false},
        {"SUB\\DEEP\\BACK", "../..", false},
        {"SUB\\HOP.TXT", "deep/../../IN.TXT", false}, // on to a link of the root's
        {"DEEPLINK", "sub/deep", false},
        {"ABSDEEP", c.at("sub/deep"), false},
        {"S\\ABSUP.TXT", c.at("sub/deep") + "/../in.txt", false},
    };
    for (const link &l : links) {
        std::string host = l.name;
        std::replace(host.begin(), host.end(), '\\', '/');
        size_t dirs = host.rfind('/') + 1; // the directories as the host names them
        std::transform(host.begin(), host.begin() + long(dirs), host.begin(), ::tolower);
        ASSERT_EQ(symlink(l.target.c_str(), c.at(host).c_str()), 0) << l.name;
    }

    std::vector<std::string> seen = LIST_DOS("*.*", FA_DIREC);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"ABS.TXT", "ABSDEEP", "ABSSELF", "DEEPLINK", "IN.TXT",
                                              "INDIR", "L.TXT", "ROUND.TXT", "S", "SELF", "SUB"}));
    for (const link &l : links)
        EXPECT_EQ(DOS_UNSEEN(TESTSTR(l.name, 1)), l.out ? UNSEEN_LINKOUT
                                                  : l.name == std::string("LOOP.TXT") ? UNSEEN_LOOP
                                                                                      : UNSEEN_NONE)
            << l.name;
    EXPECT_EQ(DOS_UNSEEN(TESTSTR("NOSUCH.TXT", 1)), UNSEEN_NONE);
    for (const char *name :
         {"IN.TXT", "L.TXT", "ROUND.TXT", "ABS.TXT", "INDIR\\IN.TXT", "SELF\\SUB\\IN.TXT",
          "ABSSELF\\INDIR\\IN.TXT", "SUB\\UP.TXT", "SUB\\DEEP\\UPUP.TXT", "INDIR\\DEEP\\UPUP.TXT",
          "SUB\\DEEP\\SIDE.TXT", "SUB\\DEEP\\ABS.TXT", "SUB\\DEEP\\BACK\\S\\IN.TXT", "SUB\\HOP.TXT",
          "DEEPLINK\\UPUP.TXT", "ABSDEEP\\UPUP.TXT", "INDIR\\DEEP\\BACK\\IN.TXT",
          "DEEPLINK\\BACK\\SUB\\UP.TXT", "S\\ABSUP.TXT"})
        EXPECT_EQ(READ_DOS(name).data, "inside") << name;
    // The root reached through a link is the root again: its links lead out as they do there.
    for (const char *name : {"SUB\\DEEP\\BACK\\REL.TXT", "DEEPLINK\\BACK\\OUT.TXT"})
        EXPECT_EQ(DOS_UNSEEN(TESTSTR(name, 1)), UNSEEN_LINKOUT) << name;
    for (const char *name : {"OUT.TXT", "REL.TXT", "SUB\\DEEP\\OVER.TXT"}) {
        EXPECT_EQ(READ_DOS(name).err, DOSERR_NOFILE) << name;
        EXPECT_EQ(DOS_DELETE(TESTSTR(name, 1)).ax, DOSERR_NOFILE) << name;
        dosret r = DOS_CREATE(TESTSTR(name, 1), 0); // the host name is taken: never written through
        EXPECT_TRUE(r.cf) << name;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << name;
    }
    for (const char *dir : {"OUTDIR", "SUB\\DEEP\\ROOTUP"}) {
        EXPECT_EQ(READ_DOS(std::string(dir) + "\\X.TXT").err, DOSERR_NOPATH) << dir;
        EXPECT_EQ(DOS_CHDIR(TESTSTR(dir)).ax, DOSERR_NOPATH) << dir;
    }
    EXPECT_EQ(outside.read("secret"), "private");
    EXPECT_EQ(outside.read("dir/x.txt"), "beyond");
}

// Of two host names of one DOS name, a link out of the drive gives way to the other, whichever
// the directory shows first: it is read, searched and found alone.
TEST_P(Links, ALinkOutGivesWayToItsCaseTwin) {
    tempdir outside;
    outside.write("secret", "private");
    std::vector<std::string> names;
    for (int i = 0; i < 8; i++) {
        std::string name = "twin" + std::to_string(i) + ".txt";
        ASSERT_EQ(symlink(outside.at("secret").c_str(), c.at(name).c_str()), 0);
        names.push_back(DOSNAME_OF(name));
        c.write(names.back(), "inside");
    }
    std::vector<std::string> listed = LIST_DOS("TWIN*.TXT");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    for (const std::string &name : names) {
        EXPECT_EQ(READ_DOS(name).data, "inside") << name;
        EXPECT_EQ(LIST_DOS(name), std::vector<std::string>{name});
    }
}

// A name DOS does not see, though the host has something there, and why.
TEST_P(Links, WhyANameDosDoesNotSeeIsThere) {
    tempdir outside;
    outside.write("secret", "private");
    c.write("FILE.TXT", "file");
    c.mkdir("SUB");
    ASSERT_EQ(mkfifo(c.at("PIPE.TXT").c_str(), 0644), 0);
    ASSERT_EQ(symlink("PIPE.TXT", c.at("TOPIPE.TXT").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("secret").c_str(), c.at("out.txt").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", c.at("GONE.TXT").c_str()), 0);
    // Of two host names of one DOS name, the one DOS sees hides nothing of the other.
    c.write("twice.txt", "seen");
    ASSERT_EQ(mkfifo(c.at("TWICE.TXT").c_str(), 0644), 0);
    struct row {
        const char *name;
        dosunseen why;
    } rows[] = {
        {"FILE.TXT", UNSEEN_NONE},      {"SUB", UNSEEN_NONE},
        {"PIPE.TXT", UNSEEN_SPECIAL},   {"TOPIPE.TXT", UNSEEN_SPECIAL},
        {"OUT.TXT", UNSEEN_LINKOUT},    {"GONE.TXT", UNSEEN_DANGLING},
        {"NOSUCH.TXT", UNSEEN_NONE},    {"TWICE.TXT", UNSEEN_SPECIAL},
        {"SUB\\PIPE.TXT", UNSEEN_NONE}, {"NODIR\\PIPE.TXT", UNSEEN_NONE},
    };
    for (const row &r : rows) EXPECT_EQ(DOS_UNSEEN(TESTSTR(r.name, 1)), r.why) << r.name;
    EXPECT_EQ(READ_DOS("PIPE.TXT").err, DOSERR_NOFILE);
}

// The drive's root may itself be reached through a link: its tree is where the link leads.
TEST_P(Links, ADriveReachedThroughALinkSeesItsOwnLinks) {
    tempdir real, elsewhere;
    real.write("a.txt", "the game's");
    ASSERT_EQ(symlink(real.at("a.txt").c_str(), real.at("abs.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", real.at("rel.txt").c_str()), 0);
    ASSERT_EQ(symlink(real.path.c_str(), elsewhere.at("game").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere.at("game") + "/a.txt").c_str(), real.at("named.txt").c_str()), 0);
    for (const char *root : {"game", "game/", "game//"}) { // as a user may name it
        BOOT_FOR_TEST(elsewhere.at(root));
        for (const char *name : {"ABS.TXT", "REL.TXT", "NAMED.TXT"})
            EXPECT_EQ(READ_DOS(name).data, "the game's") << root << ": " << name;
    }
}

// Of two drives, one within the other, a directory is taken on the inner one: a link there that
// leads out of it is not seen on either drive.
TEST_P(Links, ALinkOutOfAnInnerDriveIsNotSeenFromTheOuterOne) {
    tempdir outer;
    outer.mkdir("game");
    outer.write("other.txt", "beside the game");
    ASSERT_EQ(symlink("../other.txt", outer.at("game/LINK.TXT").c_str()), 0);
    BOOT_FOR_TEST(outer.at("game"));
    DRIVE_MAP(3, outer.path);
    EXPECT_EQ(READ_DOS("C:\\LINK.TXT").err, DOSERR_NOFILE);
    EXPECT_EQ(READ_DOS("D:\\GAME\\LINK.TXT").err, DOSERR_NOFILE);
    EXPECT_EQ(READ_DOS("D:\\OTHER.TXT").data, "beside the game");
}

// Refuses openat2 with `err` from now on, as a sandbox's filter of the calls it does not know
// does; false where the system takes no filter.
bool REFUSE_OPENAT2(int err) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{sizeof filter / sizeof filter[0], filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Where the kernel's walk is refused, by a kernel without it (ENOSYS) or a sandbox that does not
// know it (EPERM), the probe at start finds it so and the one-name walk takes every link.
TEST_F(HandleFiles, WhereOpenat2IsRefusedLinksAreWalkedOneNameAtATime) {
    tempdir outside;
    outside.write("secret", "private");
    c.mkdir("sub/deep");
    c.write("sub/real.xmi", "music");
    ASSERT_EQ(symlink("sub/real.xmi", c.at("zta-mt32.xmi").c_str()), 0);
    ASSERT_EQ(symlink("../../zta-mt32.xmi", c.at("sub/deep/up.xmi").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("secret").c_str(), c.at("out.txt").c_str()), 0);
    // The host timer's thread stopped first: a child forked while it holds its lock would wait
    // for that lock at its boot for ever.
    TIMER_STOP();
    for (int err : {EPERM, ENOSYS}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!REFUSE_OPENAT2(err)) _exit(77);
            BOOT_FOR_TEST(c.path);
            bool ok = READ_DOS("ZTA-MT32.XMI").data == "music" &&
                      READ_DOS("SUB\\DEEP\\UP.XMI").data == "music" &&
                      READ_DOS("OUT.TXT").err == DOSERR_NOFILE &&
                      DOS_UNSEEN(TESTSTR("OUT.TXT", 1)) == UNSEEN_LINKOUT;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << strerror(err);
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the system takes no filter of calls";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "with openat2 refused by " << strerror(err);
    }
}

TEST_F(HandleFiles, ReadOnlyIsEnforcedEvenForRoot) {
    c.write("locked.txt", "keep");
    c.write("free.txt", "go");
    ASSERT_EQ(chmod(c.at("locked.txt").c_str(), 0444), 0);

    EXPECT_EQ(READ_DOS("LOCKED.TXT").data, "keep");
    for (uint8_t mode : {1, 2}) {
        dosret r = OPEN("LOCKED.TXT", mode);
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_ACCESS);
    }
    dosret r = DOS_DELETE(TESTSTR("LOCKED.TXT"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    EXPECT_EQ(c.read("locked.txt"), "keep");

    r = OPEN("FREE.TXT", 1);
    ASSERT_FALSE(r.cf);
    DOS_CLOSE(r.ax);
    EXPECT_FALSE(DOS_DELETE(TESTSTR("free.txt")).cf);
    EXPECT_FALSE(c.exists("free.txt"));
}

TEST_F(HandleFiles, DeleteRefusesDirectoriesAndMissingFiles) {
    c.mkdir("sub");
    dosret r = DOS_DELETE(TESTSTR("SUB"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    EXPECT_TRUE(c.exists("sub"));
    r = DOS_DELETE(TESTSTR("NOSUCH.TXT"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOFILE);
}

TEST_F(HandleFiles, HandleTableHoldsTwentyOfWhichFiveAreDevices) {
    c.write("a.txt", "a");
    for (uint16_t want = 5; want < 20; want++) {
        dosret r = OPEN("A.TXT", 0);
        ASSERT_FALSE(r.cf);
        EXPECT_EQ(r.ax, want);
    }
    dosret full = OPEN("A.TXT", 0);
    EXPECT_TRUE(full.cf);
    EXPECT_EQ(full.ax, DOSERR_NOHANDLES);

    EXPECT_FALSE(DOS_CLOSE(9).cf);
    dosret again = OPEN("A.TXT", 0); // the lowest free handle
    EXPECT_FALSE(again.cf);
    EXPECT_EQ(again.ax, 9);

    EXPECT_FALSE(DOS_CLOSE(12).cf);
    for (uint16_t bad : {12, 20, 0xFFFF}) {
        dosret r = DOS_CLOSE(bad);
        EXPECT_TRUE(r.cf) << bad;
        EXPECT_EQ(r.ax, DOSERR_BADHANDLE) << bad;
        r = DOS_READ(bad, TESTSTR("", 2), 1);
        EXPECT_TRUE(r.cf) << bad;
        EXPECT_EQ(r.ax, DOSERR_BADHANDLE) << bad;
    }
}

TEST_F(HandleFiles, AccessCodeIsChecked) {
    c.write("a.txt", "a");
    // Access codes 0 to 2 and sharing modes 00h to 40h only, refused before the name is looked
    // at; bit 7, the inheritance flag, goes with any of them.
    for (uint8_t mode : {3, 4, 5, 6, 7, 0x43, 0x47, 0x50, 0x60, 0x70, 0x52, 0xD0, 0xF0}) {
        for (const char *name : {"A.TXT", "MISSING.TXT", "NODIR\\A.TXT"}) {
            dosret r = OPEN(name, mode);
            EXPECT_TRUE(r.cf) << int(mode) << " " << name;
            EXPECT_EQ(r.ax, DOSERR_BADACCESS) << int(mode) << " " << name;
        }
    }
    for (uint8_t mode : {0x10, 0x20, 0x30, 0x40, 0x42, 0x80, 0xC2}) {
        dosret shared = OPEN("A.TXT", mode);
        ASSERT_FALSE(shared.cf) << int(mode);
        EXPECT_FALSE(DOS_CLOSE(shared.ax).cf);
    }

    dosret w = OPEN("A.TXT", 1);
    ASSERT_FALSE(w.cf);
    dosret r = DOS_READ(w.ax, TESTSTR("", 2), 1);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    EXPECT_FALSE(DOS_CLOSE(w.ax).cf);
}

// The runtime's open hands DOS the access code of its flags, whatever else they hold.
TEST_F(HandleFiles, RuntimeOpenTakesTheAccessCodeOfItsFlags) {
    c.write("a.txt", "abc");
    struct {
        int oflags;
        bool reads, writes;
    } cases[] = {
        {_O_RDONLY, true, false},
        {_O_WRONLY, false, true},
        {_O_RDWR, true, true},
        {_O_RDONLY | _O_TEXT, true, false},
        {_O_WRONLY | _O_BINARY, false, true},
        {_O_RDWR | _O_BINARY, true, true},
    };
    for (const auto &t : cases) {
        int h = _open("A.TXT", t.oflags);
        ASSERT_GE(h, 5) << t.oflags;
        farptr buf = TESTSTR("x", 2);
        dosret r = DOS_READ(uint16_t(h), buf, 1);
        EXPECT_EQ(r.cf ? r.ax : 0, t.reads ? 0 : DOSERR_ACCESS) << t.oflags;
        r = DOS_WRITE(uint16_t(h), buf, 1);
        EXPECT_EQ(r.cf ? r.ax : 0, t.writes ? 0 : DOSERR_ACCESS) << t.oflags;
        EXPECT_EQ(_close(h), 0);
    }
    EXPECT_EQ(c.read("a.txt"), "xxc") << "written at 0 without a read, at 1 after one";
}

// The lowest free handle is taken, 0 too once the program has closed its standard input.
TEST_F(HandleFiles, AClosedStandardHandleIsTheNextOneTaken) {
    c.write("a.txt", "a");
    for (const char *what : {"open", "create", "device"}) {
        ASSERT_FALSE(DOS_CLOSE(0).cf) << what;
        dosret r = std::string(what) == "open"     ? OPEN("A.TXT", 0)
                   : std::string(what) == "create" ? DOS_CREATE(TESTSTR("B.TXT"), 0)
                                                   : OPEN("CON", 2);
        EXPECT_FALSE(r.cf) << what;
        EXPECT_EQ(r.ax, 0) << what;
    }
    EXPECT_EQ(OPEN("A.TXT", 0).ax, 5);
}

// Everything `_read` gives, `len` bytes a call, checking that no call writes past `len`.
std::string READ_ALL(int handle, unsigned len) {
    std::string all;
    std::vector<char> buf(len + 16);
    for (int guard = 0; guard < 10000; guard++) {
        std::fill(buf.begin(), buf.end(), '\xEE');
        int n = _read(handle, buf.data(), len);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, int(len));
        if (n <= 0) break;
        EXPECT_TRUE(std::all_of(buf.begin() + n, buf.end(), [](char b) { return b == '\xEE'; }));
        all.append(buf.data(), size_t(n));
    }
    return all;
}

TEST_F(HandleFiles, TextModeDropsCarriageReturnsAndEndsAt1A) {
    std::string many, lots;
    for (int i = 0; i < 1000; i++) many += "x\r\n";
    for (int i = 0; i < 30; i++) lots += many;
    std::string manytext, lotstext;
    for (int i = 0; i < 1000; i++) manytext += "x\n";
    for (int i = 0; i < 30; i++) lotstext += manytext;
    std::string big;
    for (int i = 0; i < 200001; i++) big += char(i * 7 % 251);
    using namespace std::string_literals;
    struct {
        std::string content;
        int oflags;
        unsigned len;
        std::string want;
    } cases[] = {
        {"one\r\ntwo\r\n", _O_TEXT, 100, "one\ntwo\n"},
        {"a\0b\r\n\0"s, _O_TEXT, 100, "a\0b\n\0"s},
        {"a\rb", _O_TEXT, 100, "ab"},
        {"abc\x1A"
         "def\r\n",
         _O_TEXT, 100, "abc"},
        {"\x1A"
         "def",
         _O_TEXT, 100, ""},
        {"abc\x1A" + std::string(1000, 'd'), _O_TEXT, 100, "abc"}, // nothing after it, ever
        {"ab\r\ncd\r\nef", _O_TEXT, 3, "ab\ncd\nef"},
        {many, _O_TEXT, 700, manytext}, // across the runtime's 512-byte reads
        {"a\r\n\x1A\0b"s, _O_BINARY, 100, "a\r\n\x1A\0b"s},
        {many, _O_BINARY, 4096, many},
        // Past what one DOS read can move.
        {big, _O_BINARY, 65535, big},
        {big, _O_BINARY, 65536, big},
        {big, _O_BINARY, 200000, big},
        {lots, _O_TEXT, 70000, lotstext},
    };
    for (const auto &t : cases) {
        c.write("t.txt", t.content);
        int h = _open("C:\\T.TXT", _O_RDONLY | t.oflags);
        ASSERT_GE(h, 5);
        EXPECT_EQ(READ_ALL(h, t.len), t.want)
            << (t.oflags == _O_TEXT ? "text " : "binary ") << testing::PrintToString(t.content);
        EXPECT_EQ(_close(h), 0);
    }
}

TEST_F(HandleFiles, RuntimeCallsReportDosErrors) {
    EXPECT_EQ(_open("NOSUCH.TXT", _O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_close(7), -1);
    EXPECT_EQ(errno, EBADF);
}

// A binary read asks DOS for as much at a time as its 16-bit count allows, in whole halves of
// 64 KiB beyond that; a DOS read that fails ends it with what came before, or with -1 and the
// DOS error when nothing did.
TEST_F(HandleFiles, RuntimeReadsInFewDosReadsAndStopsAtAFailedOne) {
    c.write("big.bin", std::string(200000, 'b'));
    std::vector<char> buf(200000);
    struct {
        unsigned len;
        std::vector<uint16_t> asked;
    } cases[] = {
        {1, {1}},
        {65535, {65535}},
        {65536, {0x8000, 0x8000}},
        {200000, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 36160}},
    };
    for (const auto &t : cases) {
        int h = _open("BIG.BIN", _O_RDONLY | _O_BINARY);
        TRANSFERS_RECORD(true);
        EXPECT_EQ(_read(h, buf.data(), t.len), int(t.len)) << t.len;
        std::vector<uint16_t> asked;
        for (const dostransfer &d : TRANSFERS()) asked.push_back(d.count);
        TRANSFERS_RECORD(false);
        EXPECT_EQ(asked, t.asked) << t.len;
        _close(h);
    }

    int h = _open("BIG.BIN", _O_RDONLY | _O_BINARY);
    FAULT_INJECT(0x3F, 2, EIO); // no handler of the program's: DOS fails the call
    EXPECT_EQ(_read(h, buf.data(), 65536), 0x8000);
    FAULT_INJECT(0x3F, 1, EIO);
    _doserrno = 0;
    EXPECT_EQ(_read(h, buf.data(), 65536), -1);
    EXPECT_EQ(_doserrno, DOSERR_FAIL24);
    EXPECT_EQ(errno, EACCES);
    dosret at = DOS_SEEK(uint16_t(h), 1, 0);
    EXPECT_EQ(uint32_t(at.dx) << 16 | at.ax, 0x8000u) << "the failed reads moved nothing on";
    _close(h);

    int w = _open("BIG.BIN", _O_WRONLY);
    _doserrno = 0;
    EXPECT_EQ(_read(w, buf.data(), 10), -1);
    EXPECT_EQ(_doserrno, DOSERR_ACCESS);
    _close(w);
    for (int bad : {-1, 20}) {
        EXPECT_EQ(_read(bad, buf.data(), 10), -1) << bad;
        EXPECT_EQ(errno, EBADF) << bad;
    }
}

// A DOS path holds at most 127 characters: the runtime hands one that long to DOS, and refuses
// a longer one itself, in either name of a rename.
TEST_F(HandleFiles, RuntimeCallsTakePathsOfUpTo127Characters) {
    c.write("ab.txt", "a");
    auto path = [](size_t len, const char *name) { // C:\.\.\...\NAME, or C:.\.\...\NAME
        std::string p = (len - std::strlen(name)) % 2 ? "C:\\" : "C:";
        while (p.size() + 2 + std::strlen(name) <= len) p += ".\\";
        return p + name;
    };
    const std::string at127 = path(127, "AB.TXT"), at128 = path(128, "AB.TXT");
    ASSERT_EQ(at127.size(), 127u);
    ASSERT_EQ(at128.size(), 128u);
    int h = _open(at127.c_str(), _O_RDONLY);
    EXPECT_GE(h, 5);
    EXPECT_EQ(_close(h), 0);
    for (const std::string &p : {at128, path(128, "CD.TXT")}) {
        _doserrno = 0;
        EXPECT_EQ(_open(p.c_str(), _O_RDONLY), -1);
        EXPECT_EQ(_doserrno, DOSERR_NOPATH);
        EXPECT_EQ(errno, ENOENT);
        _doserrno = 0;
        EXPECT_EQ(_creat(p.c_str(), 0), -1);
        EXPECT_EQ(_doserrno, DOSERR_NOPATH);
    }
    const std::string to127 = path(127, "CD.TXT"), to128 = path(128, "CD.TXT");
    for (const auto &[from, to] : {std::pair{at128, to127}, std::pair{at127, to128}}) {
        _doserrno = 0;
        EXPECT_EQ(rtl::rename(from.c_str(), to.c_str()), -1) << from.size() << " " << to.size();
        EXPECT_EQ(_doserrno, DOSERR_NOPATH) << from.size() << " " << to.size();
    }
    EXPECT_EQ(c.read("ab.txt"), "a");
    EXPECT_EQ(rtl::rename(at127.c_str(), to127.c_str()), 0);
    EXPECT_EQ(c.read("CD.TXT"), "a");
    EXPECT_FALSE(c.exists("ab.txt"));
}

// Every host operation an open makes, failed in turn: a critical error, with no handler of the
// program's own, fails the call; a plain host error gives its DOS error.
TEST_F(HandleFiles, FaultInjectedIntoAnOpen) {
    c.write("a.txt", "a");
    FAULT_CLEAR();
    dosret clean = OPEN("A.TXT", 0);
    ASSERT_FALSE(clean.cf);
    unsigned ops = FAULT_COUNT(); // the directory read first, the open itself last
    DOS_CLOSE(clean.ax);
    ASSERT_GE(ops, 2u);

    for (unsigned nth = 1; nth <= ops; nth++) {
        for (int err : {EIO, EROFS}) {
            FAULT_INJECT(0x3D, nth, err);
            dosret r = OPEN("A.TXT", 0);
            EXPECT_TRUE(r.cf) << "op " << nth << " errno " << err;
            EXPECT_EQ(r.ax, DOSERR_FAIL24) << "op " << nth << " errno " << err;
            dosret ok = OPEN("A.TXT", 0); // once only
            ASSERT_FALSE(ok.cf) << "op " << nth << " errno " << err;
            DOS_CLOSE(ok.ax);
        }
    }
    for (unsigned nth : {1u, ops}) {
        FAULT_INJECT(0x3D, nth, EACCES);
        dosret r = OPEN("A.TXT", 0);
        EXPECT_TRUE(r.cf) << "op " << nth;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << "op " << nth;
    }
    FAULT_INJECT(0x3E, 1, EIO); // another function's fault leaves the open alone
    dosret r = OPEN("A.TXT", 0);
    EXPECT_FALSE(r.cf);
    FAULT_CLEAR();
    DOS_CLOSE(r.ax);
}

// Each row moves on from where the row before it left the position, as one program would.
TEST_F(HandleFiles, SeekKeepsThirtyTwoBitPositionsAsDosDoes) {
    c.write("DATA.BIN", "0123456789");
    dosret h = DOS_OPEN(TESTSTR("DATA.BIN"), 2);
    ASSERT_FALSE(h.cf);
    farptr buf = TESTSTR("", 2);
    struct {
        uint8_t method;
        uint32_t offset, position;
        const char *read; // what a read of 4 bytes there gives, which moves the position on
    } cases[] = {
        {0, 4, 4, "4567"},
        {1, uint32_t(-6), 2, "2345"},
        {2, uint32_t(-3), 7, "789"},
        {2, 5, 15, ""}, // past the end
        {0, 0, 0, nullptr},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, ""}, // before the start: kept as DOS keeps it
        {1, 0, 0xFFFFFFFF, ""},
        {1, 3, 2, "2345"}, // and back into the file
        {2, 0xFFFFFF00, 0xFFFFFF0A, ""},
        {1, 0xF6, 0, "0123"},
        {1, 0x80000000, 0x80000004, ""},
        {0, 0xFFFFFFFF, 0xFFFFFFFF, ""},
        {1, 0, 0xFFFFFFFF, nullptr},
        {1, 1, 0, "0123"}, // 32 bits wrap past 4 GB too
        {0, 0, 0, nullptr},
        {1, 0x80000000, 0x80000000, ""},
        {1, 0x80000000, 0, "0123"}, // and 4 GB before the start is the start
    };
    for (const auto &t : cases) {
        dosret r = DOS_SEEK(h.ax, t.method, t.offset);
        std::string row = std::to_string(t.method) + " " + std::to_string(t.offset);
        ASSERT_FALSE(r.cf) << row;
        EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, t.position) << row;
        if (!t.read) continue;
        dosret n = DOS_READ(h.ax, buf, 4);
        ASSERT_FALSE(n.cf) << row;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(FARADDR(buf)), n.ax), t.read) << row;
    }
    dosret r = DOS_SEEK(h.ax, 3, 0);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_BADFUNCTION);
    EXPECT_EQ(DOS_SEEK(h.ax + 1, 0, 0).ax, DOSERR_BADHANDLE);
    DOS_CLOSE(h.ax);
}

// The first read of a file just opened reads it as it is by then, whatever the open found: a
// file changed from outside in between, or written through its own handle; and a read that came
// to the end does not keep the next from what was added since.
TEST_F(HandleFiles, AReadGivesTheFileAsItIsWhenRead) {
    auto append = [&](const char *bytes) {
        FILE *f = std::fopen(c.at("DATA.BIN").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(bytes, f);
        std::fclose(f);
    };
    struct {
        const char *what;
        uint8_t access;
        std::function<void(uint16_t handle)> between;
        const char *first, *then; // what a read of 100 bytes gives, and one more after `append`
    } cases[] = {
        {"unchanged", 0, [](uint16_t) {}, "abc", "de"},
        {"grown from outside", 0, [&](uint16_t) { append("XYZ"); }, "abcXYZ", "de"},
        {"cut from outside", 0,
         [&](uint16_t) { ASSERT_EQ(truncate(c.at("DATA.BIN").c_str(), 1), 0); }, "a", "de"},
        {"written through its handle", 2,
         [](uint16_t h) { ASSERT_EQ(DOS_WRITE(h, TESTSTR("AB", 2), 2).ax, 2); }, "c", "de"},
    };
    farptr buf = TESTSTR("", 3);
    auto read = [&](uint16_t h) {
        dosret n = DOS_READ(h, buf, 100);
        return n.cf ? "error " + std::to_string(n.ax)
                    : std::string(reinterpret_cast<const char *>(FARADDR(buf)), n.ax);
    };
    for (const auto &t : cases) {
        c.write("DATA.BIN", "abc");
        dosret h = DOS_OPEN(TESTSTR("DATA.BIN"), t.access);
        ASSERT_FALSE(h.cf) << t.what;
        t.between(h.ax);
        EXPECT_EQ(read(h.ax), t.first) << t.what;
        append("de");
        EXPECT_EQ(read(h.ax), t.then) << t.what;
        DOS_CLOSE(h.ax);
    }
}

// A host file of `size` bytes, sparse, with `marker` written at `at`; false where the file system
// holds no file that large.
bool SPARSE(const tempdir &c, const std::string &name, long long size, long long at,
            const std::string &marker) {
    int fd = open(c.at(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool made = fd >= 0 && ftruncate(fd, off_t(size)) == 0 &&
                pwrite(fd, marker.data(), marker.size(), off_t(at)) == ssize_t(marker.size());
    if (fd >= 0) close(fd);
    return made;
}

// DOS's positions end at FFFFFFFFh, where no byte of a file can lie (its next position would be
// 0): reads stop before it, and where the host's file goes on they fail there rather than end,
// so that no copy of a larger file is taken for a whole one; its end is no position DOS gives.
// A write takes what fits below it, as at the largest size a file may have.
TEST_F(HandleFiles, NoReadOrWriteGoesPastDosLastPosition) {
    const long long last = 0xFFFFFFFFLL;
    struct row {
        long long size;  // of the host's file
        uint16_t second; // what the read at the last position gives: 0 bytes, or this error
        bool endknown;
    } rows[] = {
        {last, 0, true}, {last + 1, DOSERR_ACCESS, false}, {last + 4096, DOSERR_ACCESS, false}};
    farptr buf = TESTSTR("", 2);
    for (const row &k : rows) {
        std::string what = std::to_string(k.size);
        if (!SPARSE(c, "BIG.BIN", k.size, last - 15, "0123456789ABCDE"))
            GTEST_SKIP() << "the file system holds no sparse file of 4 GiB here";
        dosret h = DOS_OPEN(TESTSTR("BIG.BIN"), 2);
        ASSERT_FALSE(h.cf) << what;
        ASSERT_FALSE(DOS_SEEK(h.ax, 0, uint32_t(last - 15)).cf);
        dosret n = DOS_READ(h.ax, buf, 64);
        ASSERT_FALSE(n.cf) << what;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(FARADDR(buf)), n.ax),
                  "0123456789ABCDE")
            << what;
        dosret at = DOS_SEEK(h.ax, 1, 0);
        EXPECT_EQ(uint32_t(at.dx) << 16 | at.ax, 0xFFFFFFFFu) << what;
        n = DOS_READ(h.ax, buf, 64);
        EXPECT_EQ(n.cf, k.second != 0) << what;
        EXPECT_EQ(n.ax, k.second) << what;
        dosret end = DOS_SEEK(h.ax, 2, 0);
        EXPECT_EQ(!end.cf, k.endknown) << what;
        EXPECT_EQ(end.cf ? end.ax : uint32_t(end.dx) << 16 | end.ax,
                  k.endknown ? 0xFFFFFFFFu : uint32_t(DOSERR_ACCESS))
            << what;
        DOS_CLOSE(h.ax);
    }

    c.write("W.BIN", "");
    dosret h = DOS_OPEN(TESTSTR("W.BIN"), 2);
    ASSERT_FALSE(h.cf);
    ASSERT_FALSE(DOS_SEEK(h.ax, 0, uint32_t(last - 3)).cf);
    dosret w = DOS_WRITE(h.ax, TESTSTR("wxyz-and-more", 2), 13);
    EXPECT_EQ(w.ax, 3);
    EXPECT_EQ(DOS_SHORTWRITE(), SHORT_FILESIZE);
    EXPECT_EQ(DOS_WRITE(h.ax, TESTSTR("z", 2), 1).ax, 0);
    DOS_CLOSE(h.ax);
    struct stat st {};
    stat(c.at("W.BIN").c_str(), &st);
    EXPECT_EQ(st.st_size, last);
}

// The host cannot put a byte before a file's start: such a write is refused, and neither a file
// of 4 GB nor one written over at its start comes of it.
TEST_F(HandleFiles, AWriteBeforeTheStartChangesNothing) {
    c.write("DATA.BIN", "0123456789");
    dosret h = DOS_OPEN(TESTSTR("DATA.BIN"), 2);
    ASSERT_FALSE(h.cf);
    farptr buf = TESTSTR("ab", 2);
    for (uint16_t count : {2, 0}) {
        ASSERT_FALSE(DOS_SEEK(h.ax, 1, uint32_t(-2)).cf);
        dosret w = DOS_WRITE(h.ax, buf, count);
        EXPECT_TRUE(w.cf) << count;
        EXPECT_EQ(w.ax, DOSERR_ACCESS) << count;
        dosret at = DOS_SEEK(h.ax, 1, 0);
        EXPECT_EQ(uint32_t(at.dx) << 16 | at.ax, 0xFFFFFFFEu) << "the position stays";
        ASSERT_FALSE(DOS_SEEK(h.ax, 0, 0).cf);
    }
    EXPECT_FALSE(DOS_WRITE(h.ax, buf, 2).cf); // from the start on it writes again
    DOS_CLOSE(h.ax);
    EXPECT_EQ(c.read("DATA.BIN"), "ab23456789");
}

} // namespace
