// Finding the program's directory and loading it: drives, environment, PSP, a fresh machine.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/testswitch.h"
#include "platform/host/loader.h"
#include "platform/rtl/io.h"
#include "platform/rtl/vectors.h"
#include "tests/support/boot.h"
#include "tests/support/dosfs.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// bin and bin2 hold the program, plain a copy that may not run, dirs a directory under its
// name, game a link to it under another name.
struct ProgramDir : testing::Test {
    tempdir top;

    void SetUp() override {
        for (const char *d : {"bin", "bin2", "plain", "game", "dirs/harvox-setup"}) top.mkdir(d);
        for (const char *f : {"bin/harvox-setup", "bin2/harvox-setup", "plain/harvox-setup"})
            top.write(f, "#!/bin/sh\n");
        fs::permissions(top.at("bin/harvox-setup"), fs::perms::owner_exec, fs::perm_options::add);
        fs::permissions(top.at("bin2/harvox-setup"), fs::perms::owner_exec, fs::perm_options::add);
        fs::create_symlink("../bin/harvox-setup", top.at("game/setup"));
    }

    // "@" stands for the top directory.
    std::string AT(std::string s) const {
        size_t i;
        while ((i = s.find('@')) != std::string::npos) s.replace(i, 1, top.path);
        return s;
    }
};

TEST_F(ProgramDir, FoundAsAShellFindsIt) {
    struct dircase {
        const char *argv0, *path, *cwd;
        const char *dir;                         // below the top directory; nullptr: not found
        const char *self = "@/bin/harvox-setup"; // the file the program runs from
    } cases[] = {
        {"@/bin/harvox-setup", "", "@", "bin"},
        {"./harvox-setup", "", "@/bin", "bin"},
        {"bin/harvox-setup", "", "@", "bin"},
        {"../bin/../bin/harvox-setup", "", "@/game", "bin"},
        // The link's directory counts, not its target's.
        {"@/game/setup", "", "@", "game"},
        {"./setup", "", "@/game", "game"},
        {"./missing", "@/bin", "@/bin", nullptr},
        // A name with a slash is never looked up in PATH.
        {"./harvox-setup", "@/bin", "@/game", nullptr},
        {"harvox-setup", "/nonexistent:@/bin", "@", "bin"},
        // A bare name is the file the program runs from: another program of its name earlier
        // in PATH is none of it.
        {"harvox-setup", "@/bin2:@/bin", "@", "bin"},
        {"harvox-setup", "@/bin2:@/bin", "@", "bin2", "@/bin2/harvox-setup"},
        {"harvox-setup", "@/bin", "@", nullptr, "@/nonexistent"},
        {"harvox-setup", "@/plain:@/dirs:@/bin", "@", "bin"},
        {"setup", "@/game", "@", "game"},
        {"harvox-setup", "bin", "@", "bin"},
        // An empty entry, anywhere, is the current directory; without one it is not searched.
        {"harvox-setup", ":/nonexistent", "@/bin", "bin"},
        {"harvox-setup", "/nonexistent::@/bin2", "@/bin", "bin"},
        {"harvox-setup", "/nonexistent:", "@/bin", "bin"},
        {"harvox-setup", "@/game", "@/bin", nullptr},
        {"harvox-setup", "@/plain:@/dirs", "@", nullptr},
        {"", "@/bin", "@/bin", nullptr},
    };
    for (const dircase &k : cases) {
        SCOPED_TRACE(std::string(k.argv0) + " PATH=" + k.path + " in " + k.cwd);
        std::string expect = k.dir ? fs::canonical(top.at(k.dir)).string() : "";
        EXPECT_EQ(PROGRAM_DIR(AT(k.argv0), AT(k.path), AT(k.cwd), AT(k.self)), expect);
    }
}

TEST(ProgramDosName, IsTheHostNameWhenDosCanNameIt) {
    struct namecase {
        const char *host, *dos;
    } cases[] = {
        {"setup.exe", "SETUP.EXE"}, {"INSTALL.EXE", "INSTALL.EXE"},
        {"setup", "SETUP"},         {"harvox-setup", "INSTALL.EXE"},
        {"my setup", "MY SETUP"},   {"setup.exe.bak", "INSTALL.EXE"},
        {" setup", "INSTALL.EXE"},  {"setup .exe", "INSTALL.EXE"},
        {".setup", "INSTALL.EXE"},  {"setup.", "INSTALL.EXE"},
        {"", "INSTALL.EXE"},
    };
    for (const namecase &k : cases) EXPECT_EQ(PROGRAM_DOSNAME(k.host), k.dos) << k.host;
}

// top/game is the program's directory, top/game2 a sibling whose name begins alike.
struct MachineBoot : testing::Test {
    tempdir top, elsewhere;
    std::string game, deep63, deep64;

    void SetUp() override {
        for (const char *d :
             {"game/demo/music", "game/demo/longdirname", "game/Long Name", "game2"})
            top.mkdir(d);
        game = top.at("game");
        // Directories whose DOS paths are 63 and 64 characters long.
        std::string deep = "game";
        for (int i = 0; i < 6; i++) deep += "/aaaaaaaa";
        deep63 = top.at(deep + "/bbbbbbb.c");
        deep64 = top.at(deep + "/bbbbbbbb.c");
        top.mkdir(deep + "/bbbbbbb.c");
        top.mkdir(deep + "/bbbbbbbb.c");
    }

    void BOOT(const std::string &start, const std::vector<std::string> &args = {},
              const std::string &progname = "harvox-setup") {
        MACHINE_BOOT({.progdir = game, .progname = progname, .startdir = start, .args = args});
    }
};

std::string CURRENT() {
    farptr buf = TESTSTR("", 7);
    EXPECT_FALSE(DOS_GETCWD(0, buf).cf);
    return std::string(1, char('A' + DOS_GETDRIVE())) + ":\\" + FARSTR(buf);
}

TEST_F(MachineBoot, MapsTheStartDirectory) {
    std::string a6 = "AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA";
    ASSERT_EQ(a6.size() + 10, 63u);
    struct mapcase {
        std::string start;
        std::string current;
        std::string d; // the root of D:, "" when D: is not mapped
    } cases[] = {
        {game, "C:\\", ""},
        {top.at("game/demo/music"), "C:\\DEMO\\MUSIC", ""},
        {elsewhere.path, "D:\\", elsewhere.path},
        // Each load maps afresh: the D: of the load before is gone.
        {top.at("game/demo"), "C:\\DEMO", ""},
        {top.at("game/demo/longdirname"), "D:\\", top.at("game/demo/longdirname")},
        {top.at("game/Long Name"), "D:\\", top.at("game/Long Name")},
        {top.at("game2"), "D:\\", top.at("game2")},
        {deep63, "C:\\" + a6 + "\\BBBBBBB.C", ""},
        {deep64, "D:\\", deep64},
        {"", "C:\\", ""},
    };
    for (const mapcase &k : cases) {
        SCOPED_TRACE(k.start);
        BOOT(k.start);
        EXPECT_EQ(DRIVE_ROOT(2), game);
        EXPECT_EQ(CURRENT(), k.current);
        EXPECT_EQ(DRIVE_MAPPED(3), !k.d.empty());
        if (!k.d.empty()) {
            EXPECT_EQ(DRIVE_ROOT(3), k.d);
        }
    }
}

TEST_F(MachineBoot, AStartDirectoryDosCannotReachIsDriveD) {
    // Two host directories share a DOS name; DOS reaches only the first in directory order.
    top.mkdir("game/Demo");
    hostentry first;
    ASSERT_TRUE(LOOKUP_IN(game, "DEMO", first));
    std::string other = top.at(first.host == "demo" ? "game/Demo" : "game/demo");
    BOOT(other);
    EXPECT_EQ(CURRENT(), "D:\\");
    EXPECT_EQ(DRIVE_ROOT(3), other);
    BOOT(top.at("game/" + first.host));
    EXPECT_EQ(CURRENT(), "C:\\DEMO");
}

TEST_F(MachineBoot, PutsTheArgumentsInTheCommandTail) {
    std::string longarg(200, 'x');
    struct tailcase {
        std::vector<std::string> args;
        std::string tail;
    } cases[] = {
        {{}, ""},
        {{"/S"}, " /S"},
        {{"/S", "two words", "-x"}, " /S two words -x"},
        {{longarg}, std::string(" ").append(longarg, 0, 125)}, // as much as fits before the CR
    };
    for (const tailcase &k : cases) {
        SCOPED_TRACE(k.tail);
        BOOT(game, k.args);
        EXPECT_EQ(peek(PSP_SEG, 0), 0x20CD) << "int 20h, the end of a program that returns there";
        EXPECT_EQ(peek(PSP_SEG, 2), MEMTOP_SEG) << "the first segment past the program's memory";
        EXPECT_EQ(peek(PSP_SEG, 0x2C), ENV_SEG);
        ASSERT_EQ(peekb(PSP_SEG, 0x80), k.tail.size());
        EXPECT_EQ(
            std::string(reinterpret_cast<const char *>(FARADDR(PSP_SEG, 0x81)), k.tail.size()),
            k.tail);
        EXPECT_EQ(peekb(PSP_SEG, uint16_t(0x81 + k.tail.size())), 0x0D);
    }
}

TEST_F(MachineBoot, WritesAnEnvironmentOfItsOwnNamingTheProgram) {
    struct envcase {
        const char *progname, *path;
    } cases[] = {{"harvox-setup", "C:\\INSTALL.EXE"}, {"setup.exe", "C:\\SETUP.EXE"}};
    for (const envcase &k : cases) {
        SCOPED_TRACE(k.progname);
        BOOT(game, {}, k.progname);
        uint16_t env = peek(PSP_SEG, 0x2C);
        std::vector<std::string> strings;
        uint16_t off = 0;
        while (peekb(env, off) != 0 && off < ENV_PARAS * 16) {
            strings.push_back(FARSTR(MK_FP(env, off)));
            off = uint16_t(off + strings.back().size() + 1);
        }
        EXPECT_EQ(strings, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}));
        EXPECT_EQ(peek(env, uint16_t(off + 1)), 1);
        EXPECT_EQ(FARSTR(MK_FP(env, uint16_t(off + 3))), k.path);
    }
}

int CALLS = 0;
void COUNTING_CRITICAL(intregs &regs) {
    CALLS++;
    regs.ax = (regs.ax & 0xFF00) | CRIT_FAIL;
}

TEST_F(MachineBoot, ALoadForgetsThePreviousRun) {
    top.write("game/a.txt", "x");
    BOOT(elsewhere.path);
    for (int i = 0; i < 20 && !DOS_OPEN(TESTSTR("C:\\A.TXT"), 0).cf; i++) {
    }
    pokeb(0x6000, 0, 0x55);
    setvect(0x24, HANDLER_ADDRESS(COUNTING_CRITICAL));
    FAULT_INJECT(0, 1, EIO);

    BOOT(game);
    EXPECT_FALSE(DRIVE_MAPPED(3));
    EXPECT_EQ(peekb(0x6000, 0), 0);
    dosret r = DOS_OPEN(TESTSTR("A.TXT"), 0);
    ASSERT_FALSE(r.cf) << "error " << r.ax;
    EXPECT_EQ(r.ax, 5);
    // The program's own critical-error handler is gone with it: DOS's fails the call.
    EXPECT_NE(HANDLER_AT(getvect(0x24)), nullptr);
    FAULT_INJECT(0x3D, 1, EIO);
    r = DOS_OPEN(TESTSTR("A.TXT"), 0);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_FAIL24);
    EXPECT_EQ(CALLS, 0);
}

// What a program left behind in the runtime and in the test switches goes with it too.
TEST_F(MachineBoot, ALoadForgetsTheRuntimesHandlesAndTheTransferRecord) {
    top.write("game/TEXT.TXT", "text\r\n");
    top.write("game/DATA.BIN", "a\r\nb");
    BOOT(game);
    int text = _open("TEXT.TXT", _O_RDONLY | _O_TEXT);
    ASSERT_GE(text, 0);
    TRANSFERS_RECORD(true);

    BOOT(game);
    // Opened by DOS itself, as the library opens its files, and read through the runtime.
    dosret data = DOS_OPEN(TESTSTR("DATA.BIN"), 0);
    ASSERT_FALSE(data.cf);
    ASSERT_EQ(data.ax, text) << "the same handle number, left open by the program before";
    char buf[16] = {};
    EXPECT_EQ(_read(data.ax, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf), "a\r\nb");
    EXPECT_TRUE(TRANSFERS().empty());
}

TEST(MachineRun, GivesTheEntrysStatusOrTheOneItExitsWith) {
    EXPECT_EQ(MACHINE_RUN([] { return 5; }), 5);
    EXPECT_EQ(MACHINE_RUN([]() -> int { DOS_EXIT(7); }), 7);
}

} // namespace
