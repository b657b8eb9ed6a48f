// The driver catalogue, built from real descriptor files in a temporary game directory.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/host/loader.h"
#include "platform/rtl/vectors.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

struct Catalogue : testing::Test {
    tempdir game;
    // Scans the game directory as it stands now, so a test writes its files first. The table is
    // cleared beforehand because entries past the returned count are checked too, and an earlier
    // scan may have filled them.
    int16_t SCAN() {
        std::memset(MD, 0, sizeof MD);
        BOOT_FOR_TEST(game.path);
        return GETSOUNDFILES();
    }
    std::string TITLE(int i) { return MD[i].title; }
    std::string FILE(int i) { return MD[i].file; }
};

TEST_F(Catalogue, SortsByTitleWhateverTheDirectoryOrder) {
    game.write("B.ADD", "Zeta\r\n");
    game.write("A.ADD", "Alpha\r\n");
    game.write("C.ADD", "alpha\r\n"); // byte order: upper case before lower case
    ASSERT_EQ(SCAN(), 3);
    EXPECT_EQ(TITLE(0), "Alpha");
    // The scan finds the descriptor, .ADD, but the entry names the driver of the same name, .ADV.
    EXPECT_EQ(FILE(0), "A.ADV");
    EXPECT_EQ(TITLE(1), "Zeta");
    EXPECT_EQ(FILE(1), "B.ADV");
    EXPECT_EQ(TITLE(2), "alpha");
    EXPECT_EQ(FILE(2), "C.ADV");
    EXPECT_EQ(MD[3].file[0], 0); // the rest of the table stays empty
}

TEST_F(Catalogue, TitleIsTheTextLessItsLastByte) {
    struct {
        std::string content, title;
    } cases[] = {
        {"Alpha\r\n", "Alpha"},
        {"Alpha\n", "Alpha"},
        {"Alpha", "Alph"}, // no line end: the last character goes
        {std::string(60, 'x') + "\r\n", std::string(39, 'x')},
        {std::string(39, 'y') + "\r\n", std::string(39, 'y')},
        {"", ""},
        {"\r\n", ""},
        {"Al\x1A"
         "pha\r\n",
         "A"},                                          // 1Ah ends the text
        {"\r\rAl\rpha\r\n", "Alpha"},                   // carriage returns are dropped
        {std::string("Al\0pha\r\n", 8), "Al"},          // a NUL ends what is shown
        {"\x1B[2J\a\x01\xB3\r\n", "\x1B[2J\a\x01\xB3"}, // control bytes stay data
        {"Two\r\nlines\r\n", "Two"}, // one line: a second would be drawn over the next row
    };
    // Each round overwrites the same descriptor, so the scan finds exactly one. In "Alpha\r\n" the
    // carriage return is dropped and the newline is the last byte that goes. The 39 y's fit the
    // title exactly and lose nothing to the cut.
    for (const auto &c : cases) {
        game.write("D.ADD", c.content);
        ASSERT_EQ(SCAN(), 1);
        EXPECT_EQ(TITLE(0), c.title) << "descriptor holding \"" << c.content << "\"";
        EXPECT_EQ(FILE(0), "D.ADV");
    }
}

TEST_F(Catalogue, HostNamesInAnyCaseAreReportedInUpperCase) {
    game.write("tonea.add", "Tone A\n");
    game.write("CardB.Add", "Card B\n");
    ASSERT_EQ(SCAN(), 2);
    // "Card B" sorts before "Tone A", so the order here is that of the titles, not of the writing.
    EXPECT_EQ(FILE(0), "CARDB.ADV");
    EXPECT_EQ(FILE(1), "TONEA.ADV");
    EXPECT_EQ(TITLE(1), "Tone A");
}

TEST_F(Catalogue, OnlyOrdinaryFilesWithDosNamesCount) {
    game.write("GOOD.ADD", "Good\n");
    for (const char *name : {"longername.add", "with space.add", "two.dots.add", ".add", "x.addx",
                             "\xC3\xA9t\xC3\xA9.add"})
        game.write(name, "invisible\n");
    // From here on the names are valid DOS names, so it is the kind of entry alone that must keep
    // them out: a directory, a pipe, a link to itself and a link to nothing.
    game.mkdir("X.ADD");
    ASSERT_EQ(mkfifo(game.at("FIFO.ADD").c_str(), 0644), 0); // would block a reader
    ASSERT_EQ(symlink("LOOP.ADD", game.at("LOOP.ADD").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", game.at("DANGLING.ADD").c_str()), 0);
    ASSERT_EQ(SCAN(), 1);
    EXPECT_EQ(TITLE(0), "Good");
}

TEST_F(Catalogue, HiddenDescriptorIsNotListed) {
    game.write("SHOWN.ADD", "Shown\n");
    game.write("HIDDEN.ADD", "Hidden\n");
    // The value is the three characters of "0x2" without a terminator; 2 is the hidden bit of a
    // DOS attribute.
    if (setxattr(game.at("HIDDEN.ADD").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    ASSERT_EQ(SCAN(), 1);
    EXPECT_EQ(TITLE(0), "Shown");
}

TEST_F(Catalogue, AReadOnlyDescriptorIsRead) {
    game.write("RO.ADD", "Read only\r\n");
    chmod(game.at("RO.ADD").c_str(), 0444);
    ASSERT_EQ(SCAN(), 1);
    EXPECT_EQ(TITLE(0), "Read only");
}

TEST_F(Catalogue, AnUnreadableDescriptorGivesAnEmptyTitle) {
    game.write("A.ADD", "Alpha\n");
    game.write("B.ADD", "Beta\n");
    for (auto [function, err] : {std::pair{0x3D, EACCES}, {0x3F, EIO}}) {
        // SCAN's steps are spelled out here because the fault has to be set between the boot and
        // the scan.
        std::memset(MD, 0, sizeof MD);
        BOOT_FOR_TEST(game.path);
        FAULT_INJECT(uint8_t(function), 1, err); // the first descriptor's open, or its read
        ASSERT_EQ(GETSOUNDFILES(), 2);
        // An empty title sorts before the others, so the descriptor that failed is entry 0
        // whichever it was.
        EXPECT_EQ(TITLE(0), "") << "function " << function;
        EXPECT_NE(FILE(0), FILE(1));
        // Which descriptor is met first depends on the host's directory order, so either title may
        // be the one that survives.
        EXPECT_TRUE(TITLE(1) == "Alpha" || TITLE(1) == "Beta");
    }
    if (geteuid() == 0) return; // root reads whatever the permissions say
    // The permissions single out A.ADD, so this time the file behind the empty title is known.
    chmod(game.at("A.ADD").c_str(), 0);
    ASSERT_EQ(SCAN(), 2);
    EXPECT_EQ(TITLE(0), "");
    EXPECT_EQ(FILE(0), "A.ADV");
}

TEST_F(Catalogue, HoldsAHundredEntriesAtMost) {
    for (int i = 0; i < 101; i++)
        game.write(std::string("D").append(std::to_string(i)) + ".ADD", "Driver\n");
    EXPECT_EQ(SCAN(), 100);
    EXPECT_EQ(TITLE(99), "Driver");
}

TEST_F(Catalogue, ADirectoryThatCannotBeReadGivesNone) {
    game.write("A.ADD", "Alpha\n");
    for (int err : {EACCES, EIO}) {
        BOOT_FOR_TEST(game.path);
        // 0x4E is find first, the call that starts the directory search. Only the count is checked
        // afterwards, so the table need not be cleared.
        FAULT_INJECT(0x4E, 1, err);
        EXPECT_EQ(GETSOUNDFILES(), 0) << "errno " << err;
    }
}

// With nobody to answer the prompt (--list, --status), a disk error in the directory's search or
// a descriptor's read ends the run as Terminate does, the fault kept for the host to name: never
// as no drivers, nor as a catalogue short of one. What follows (--status) is answered alike.
TEST_F(Catalogue, UnansweredADiskErrorEndsItAsTerminateDoes) {
    game.write("A.ADD", "Alpha\n");
    game.write("B.ADD", "Beta\n");
    for (auto [function, nth] : {std::pair{0x4E, 1}, {0x3D, 2}, {0x3F, 1}}) {
        SCOPED_TRACE(function);
        BOOT_FOR_TEST(game.path);
        FAULT_INJECT(uint8_t(function), unsigned(nth), EIO);
        EXPECT_EQ(MACHINE_RUN([] { return int(CATALOGUE()); }), 3);
        ASSERT_NE(TERMINATING_FAULT(), nullptr);
        EXPECT_EQ(TERMINATING_FAULT()->err, EIO);
        EXPECT_EQ(TERMINATING_FAULT()->path.rfind(game.path, 0), 0u) << TERMINATING_FAULT()->path;
    }
    BOOT_FOR_TEST(game.path);
    farptr dos = getvect(0x24);
    EXPECT_EQ(MACHINE_RUN([] { return int(CATALOGUE()); }), 2);
    EXPECT_EQ(TERMINATING_FAULT(), nullptr);
    EXPECT_NE(getvect(0x24), dos);
}

TEST_F(Catalogue, AnEmptyDirectoryGivesNone) {
    game.write("README.TXT", "not a descriptor\n");
    EXPECT_EQ(SCAN(), 0);
    EXPECT_EQ(MD[0].file[0], 0);
}

} // namespace

namespace {

TEST(DemoGame, ListsEveryDriverItShipsWithItsFile) {
    std::string dir = std::string(HARVOX_SOURCE_DIR) + "/examples/game";
    std::memset(MD, 0, sizeof MD);
    BOOT_FOR_TEST(dir);
    int16_t n = GETSOUNDFILES();
    ASSERT_GE(n, 9);
    // An empty title is what a descriptor that cannot be read leaves, so each must have text. The
    // strict comparison asks for distinct titles as well as sorted ones.
    for (int i = 0; i < n; i++) {
        EXPECT_GT(std::strlen(MD[i].title), 0u) << MD[i].file;
        // This looks on the host directly, so on a file system that minds case the driver must be
        // stored in upper case.
        EXPECT_EQ(access((dir + "/" + MD[i].file).c_str(), R_OK), 0) << MD[i].file;
        if (i > 0) {
            EXPECT_LT(std::strcmp(MD[i - 1].title, MD[i].title), 0);
        }
    }
    for (const char *rule : {"TONEA", "TONEB", "TONEC", "BEEPER", "CARDA", "CARDB"})
        EXPECT_EQ(access((dir + "/" + rule + ".ADD").c_str(), R_OK), 0) << rule;
}

} // namespace
