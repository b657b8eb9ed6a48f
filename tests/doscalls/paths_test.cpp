// The current path, the program's load path and changing directory, as the system calls them.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/host/loader.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

using written = std::pair<std::string, int>;

// What a path service leaves in a buffer and the length it gives.
written WRITTEN(uint16_t (*service)(farptr)) {
    // Junk in the buffer shows a missing terminator.
    farptr buf = TESTSTR(std::string(120, '#'), 5);
    int n = service(buf);
    return {FARSTR(buf), n};
}

// C: holds DEMO\MUSIC and a file, D: holds GAMES; C:\ is current.
struct Paths : testing::Test {
    tempdir c, d;

    void SetUp() override {
        c.mkdir("demo/music");
        c.write("demo/readme.txt", "x");
        d.mkdir("games");
        START();
    }

    void START() {
        BOOT_FOR_TEST(c.path);
        DRIVE_MAP(3, d.path);
    }

    static void CD(const std::string &dir) { ASSERT_FALSE(DOS_CHDIR(TESTSTR(dir, 6)).cf) << dir; }
};

TEST_F(Paths, CurrentPathAtTheRootOfA) {
    tempdir a;
    DRIVE_MAP(0, a.path);
    DOS_SETDRIVE(0);
    EXPECT_EQ(WRITTEN(CURRENTPATH), written("A:\\", 3));
}

TEST_F(Paths, CurrentPathNamesTheDefaultDrivesDirectoryInUpperCase) {
    CD("demo\\music");
    EXPECT_EQ(WRITTEN(CURRENTPATH), written("C:\\DEMO\\MUSIC", 13));
    // Each drive keeps a directory of its own; only the default drive's counts.
    DOS_SETDRIVE(3);
    EXPECT_EQ(WRITTEN(CURRENTPATH), written("D:\\", 3));
    CD("games");
    EXPECT_EQ(WRITTEN(CURRENTPATH), written("D:\\GAMES", 8));
}

// An environment block as DOS lays it: the strings, an empty one, the count and the path.
std::string BLOCK(const std::vector<std::string> &vars, uint16_t count, const std::string &path) {
    std::string b;
    for (const std::string &v : vars) b += v + '\0';
    b += '\0';
    b += char(count & 0xFF);
    b += char(count >> 8);
    return b + path + '\0';
}

constexpr uint16_t CRAFTED = 0x6000; // free memory, well above the program

void USE_ENVIRONMENT(const std::string &block) {
    std::memcpy(FARADDR(CRAFTED, 0), block.data(), block.size());
    poke(PSP_SEG, 0x2C, CRAFTED);
}

TEST_F(Paths, LoadPathFromCraftedEnvironments) {
    const std::vector<std::string> usual = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\;C:\\DOS"};
    const std::string program = "C:\\GAMES\\SETUP.EXE";
    std::vector<std::string> many(100, "VARIABLE=VALUE01");
    const std::string a63(63, 'A');
    // Giving up means the current path, which C:\DEMO tells apart from any load path here.
    const written gaveup("C:\\DEMO", 7);
    struct loadcase {
        const char *what;
        std::string block;
        written expect;
    } cases[] = {
        {"program in a directory",
         BLOCK(usual, 1, "C:\\DEMO\\MUSIC\\INSTALL.EXE"),
         {"C:\\DEMO\\MUSIC", 13}},
        {"program in a root keeps the backslash", BLOCK(usual, 1, "C:\\INSTALL.EXE"), {"C:\\", 3}},
        {"strings of one character", BLOCK({"A", "B=", "C"}, 1, "D:\\X\\Y.EXE"), {"D:\\X", 4}},
        {"no backslash", BLOCK(usual, 1, "INSTALL.EXE"), gaveup},
        {"a backslash only in front", BLOCK(usual, 1, "\\INSTALL.EXE"), gaveup},
        {"a backslash as the second character", BLOCK(usual, 1, "X\\Y.EXE"), {"X", 1}},
        {"count 0", BLOCK(usual, 0, program), gaveup},
        {"count 2", BLOCK(usual, 2, program), gaveup},
        {"count 101h", BLOCK(usual, 0x101, program), gaveup},
        {"last string starts at 1022",
         BLOCK({std::string(1021, 'x'), "Y=1"}, 1, program),
         {"C:\\GAMES", 8}},
        {"last string starts at 1023", BLOCK({std::string(1022, 'x'), "Y=1"}, 1, program), gaveup},
        {"strings run past 1024", BLOCK(many, 1, program), gaveup},
        {"backslash as 67th character",
         BLOCK(usual, 1, "C:\\" + a63 + "\\INSTALL.EXE"),
         {"C:\\" + a63, 66}},
        {"backslash as 68th character",
         BLOCK(usual, 1, "C:\\" + a63 + "A\\INSTALL.EXE"),
         {"C:\\", 3}},
    };
    for (const loadcase &k : cases) {
        SCOPED_TRACE(k.what);
        START();
        CD("demo");
        USE_ENVIRONMENT(k.block);
        EXPECT_EQ(WRITTEN(LOADPATH), k.expect);
    }
}

TEST_F(Paths, LoadPathGivesUpOnABlockWithoutEnd) {
    // Right behind the segment lies what would pass for the end, were the walk to run on
    // into the next segment or to take the segment's last byte for a zero.
    std::string end(2, '\0'), after("\1\0C:\\TRAP\\X.EXE", 15);
    for (const std::string &trap : {end + after, end.substr(1) + after}) {
        START();
        CD("demo");
        std::memset(FARADDR(CRAFTED, 0), 'x', 0x10000);
        std::memcpy(FARADDR(CRAFTED + 0x1000, 0), trap.c_str(), trap.size() + 1);
        poke(PSP_SEG, 0x2C, CRAFTED);
        EXPECT_EQ(WRITTEN(LOADPATH), written("C:\\DEMO", 7)) << trap.size();
    }
}

TEST(LoadPath, OfTheLoadedProgramIsTheRootOfC) {
    tempdir game, elsewhere;
    game.mkdir("demo");
    for (const std::string &start : {game.at("demo"), elsewhere.path}) {
        SCOPED_TRACE(start);
        MACHINE_BOOT({.progdir = game.path, .progname = "harvox-setup", .startdir = start});
        EXPECT_EQ(WRITTEN(LOADPATH), written("C:\\", 3));
    }
}

TEST_F(Paths, ChangeDirectory) {
    struct cdcase {
        const char *arg;
        uint16_t result;
        const char *after; // the current path then
    } cases[] = {
        {"C:\\DEMO\\MUSIC", 1, "C:\\DEMO\\MUSIC"},
        {"music", 1, "C:\\DEMO\\MUSIC"},
        {"c:music", 1, "C:\\DEMO\\MUSIC"},
        {"..", 1, "C:\\"},
        {"\\", 1, "C:\\"},
        {"d:\\games", 1, "D:\\GAMES"},
        {"D:GAMES", 1, "D:\\GAMES"},
        // A refused directory does not undo the change of drive.
        {"D:\\NOSUCH", 0, "D:\\"},
        {"D:", 0, "D:\\"},
        {"\\NOSUCH", 0, "C:\\DEMO"},
        {"C:\\DEMO\\README.TXT", 0, "C:\\DEMO"},
        {"", 0, "C:\\DEMO"},
        {"1:\\", 0, "C:\\DEMO"},
        {"E:\\", 0, "C:\\DEMO"},
        {"z:\\", 0, "C:\\DEMO"},
    };
    for (const cdcase &k : cases) {
        SCOPED_TRACE(k.arg);
        START();
        CD("demo");
        EXPECT_EQ(CHANGEDIRECTORY(TESTSTR(k.arg)), k.result);
        EXPECT_EQ(WRITTEN(CURRENTPATH).first, k.after);
    }
}

TEST_F(Paths, ChangeDirectoryKeepsEachDrivesDirectory) {
    ASSERT_EQ(CHANGEDIRECTORY(TESTSTR("D:\\GAMES")), 1);
    ASSERT_EQ(CHANGEDIRECTORY(TESTSTR("C:\\DEMO")), 1);
    EXPECT_EQ(CHANGEDIRECTORY(TESTSTR("D:")), 0);
    EXPECT_EQ(WRITTEN(CURRENTPATH).first, "D:\\GAMES");
    EXPECT_EQ(CHANGEDIRECTORY(TESTSTR("C:\\NOSUCH")), 0);
    EXPECT_EQ(WRITTEN(CURRENTPATH).first, "C:\\DEMO");
}

} // namespace
