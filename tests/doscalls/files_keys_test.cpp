// Whether a file exists, deleting one, and reading keys.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/listing.h"
#include "platform/dos/testswitch.h"
#include "tests/support/boot.h"
#include "tests/support/dosfs.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A directory with what DOS must tell apart: names of either case, a read-only file, a
// directory, a name DOS cannot see, a FIFO and links.
void POPULATE(const tempdir &c) {
    c.write("TONEA.ADD", "Tone module A\r\n");
    c.write("lower.add", "x");
    c.write("readonly.txt", "x");
    // This replaces the whole mode, so no write bit remains. That is what makes the delete test
    // expect a refusal for READONLY.TXT, while it still counts as existing.
    fs::permissions(c.at("readonly.txt"), fs::perms::owner_read | fs::perms::group_read);
    c.mkdir("demo");
    c.write("demo/inner.txt", "x");
    c.write("longfilename.txt", "x");
    ASSERT_EQ(mkfifo(c.at("pipe.dat").c_str(), 0644), 0) << std::strerror(errno);
    // Link targets are relative to the directory holding the link, so link.add leads to the file
    // written above. Nothing creates "nowhere", which leaves dangling.add without a target.
    fs::create_symlink("TONEA.ADD", c.at("link.add"));
    fs::create_symlink("nowhere", c.at("dangling.add"));
}

// googletest builds a new fixture for each test, so a file deleted or added by one test is not
// seen by the next.
struct Files : testing::Test {
    tempdir c;
    void SetUp() override {
        POPULATE(c);
        BOOT_FOR_TEST(c.path);
    }
};

// Only a name that leads to a regular file counts, whatever its case and also through a link.
// Directories, wildcards and names too long for 8.3 give 0: LONGFILENAME has twelve characters
// before the dot.
TEST_F(Files, IfExists) {
    struct existcase {
        const char *name;
        uint16_t result;
    } cases[] = {
        {"TONEA.ADD", 1},    {"tonea.add", 1},        {"LOWER.ADD", 1},
        {"READONLY.TXT", 1}, {"DEMO\\INNER.TXT", 1},  {"C:\\DEMO\\INNER.TXT", 1},
        {"LINK.ADD", 1},     {"NOSUCH.ADD", 0},       {"DEMO", 0},
        {"DEMO\\", 0},       {"LONGFILENAME.TXT", 0}, {"*.ADD", 0},
        {"PIPE.DAT", 0}, // and no waiting for a writer
        {"DANGLING.ADD", 0}, {"E:\\TONEA.ADD", 0},    {"", 0},
    };
    for (const existcase &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(IFEXISTS(TESTSTR(k.name)), k.result);
    }
}

TEST_F(Files, IfExistsFindsAHiddenFile) {
    c.write("hidden.dat", "x");
    // The length 3 stores the text "0x2" without its terminator. File systems without user
    // attributes refuse the call, and the test is then skipped.
    if (setxattr(c.at("hidden.dat").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    hostentry e;
    // The lookup must already report the file as hidden. Otherwise the last check would pass for
    // an ordinary file and prove nothing.
    ASSERT_TRUE(LOOKUP_IN(c.path, "HIDDEN.DAT", e));
    ASSERT_TRUE(e.attrib & FA_HIDDEN);
    EXPECT_EQ(IFEXISTS(TESTSTR("HIDDEN.DAT")), 1);
}

TEST_F(Files, IfExistsLeavesNoHandleOpen) {
    for (int i = 0; i < 30; i++) ASSERT_EQ(IFEXISTS(TESTSTR("TONEA.ADD")), 1) << i;
    dosret r = DOS_OPEN(TESTSTR("TONEA.ADD"), 0);
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 5); // the first handle behind the standard devices
}

// Root opens and unlinks what a user could not, so the host's refusal is injected instead, at
// each host operation the service makes in turn.
TEST_F(Files, IfExistsSaysNoWhenTheHostRefusesToOpen) {
    FAULT_CLEAR();
    dosret r = DOS_OPEN(TESTSTR("TONEA.ADD"), 0);
    // Read before the close, so the count covers the open alone and sets how many faults the loop
    // tries.
    unsigned steps = FAULT_COUNT();
    ASSERT_FALSE(r.cf);
    ASSERT_GT(steps, 0u);
    DOS_CLOSE(r.ax);
    for (unsigned nth = 1; nth <= steps; nth++) {
        SCOPED_TRACE(nth);
        // 0x3D is the DOS open function; its nth host operation fails with EACCES.
        FAULT_INJECT(0x3D, nth, EACCES);
        EXPECT_EQ(IFEXISTS(TESTSTR("TONEA.ADD")), 0);
    }
    EXPECT_EQ(IFEXISTS(TESTSTR("TONEA.ADD")), 1);
    // Handle 5 again shows that no refused attempt kept a handle, even when the fault came late in
    // the open.
    r = DOS_OPEN(TESTSTR("TONEA.ADD"), 0);
    EXPECT_EQ(r.ax, 5);
}

TEST(MDelete, DeletesOnlyWhatDosMayDelete) {
    struct deletecase {
        const char *name;
        uint16_t result;
        const char *host; // the host entry it concerns, gone or left
    } cases[] = {
        {"TONEA.ADD", 1, "TONEA.ADD"},
        {"lower.add", 1, "lower.add"},
        {"DEMO\\INNER.TXT", 1, "demo/inner.txt"},
        {"C:\\DEMO\\INNER.TXT", 1, "demo/inner.txt"},
        {"NOSUCH.TXT", 0, nullptr},
        {"READONLY.TXT", 0, "readonly.txt"},
        {"DEMO", 0, "demo"},
        {"*.ADD", 0, "TONEA.ADD"},
        {"PIPE.DAT", 0, "pipe.dat"},
        {"E:\\TONEA.ADD", 0, "TONEA.ADD"},
        {"", 0, nullptr},
    };
    // Deleting changes the directory, so each case gets its own one and a fresh boot. Two cases
    // can therefore both delete demo/inner.txt.
    for (const deletecase &k : cases) {
        SCOPED_TRACE(k.name);
        tempdir c;
        POPULATE(c);
        BOOT_FOR_TEST(c.path);
        EXPECT_EQ(MDELETE(TESTSTR(k.name)), k.result);
        // Cases without a host entry have nothing to look for. For the others the file must be
        // gone after a 1 and still there after a 0.
        if (k.host) {
            EXPECT_EQ(c.exists(k.host), k.result == 0);
        }
        EXPECT_EQ(MDELETE(TESTSTR(k.name)), 0); // nothing is deleted twice
    }
}

TEST_F(Files, MDeleteSaysNoWhenTheHostRefuses) {
    FAULT_CLEAR();
    ASSERT_EQ(MDELETE(TESTSTR("TONEA.ADD")), 1);
    unsigned steps = FAULT_COUNT();
    ASSERT_GT(steps, 0u);
    // The counting run really deleted the file, so it is put back for the refusals to act on.
    c.write("TONEA.ADD", "again");
    for (unsigned nth = 1; nth <= steps; nth++) {
        SCOPED_TRACE(nth);
        FAULT_INJECT(0x41, nth, EACCES);
        EXPECT_EQ(MDELETE(TESTSTR("TONEA.ADD")), 0);
        EXPECT_TRUE(c.exists("TONEA.ADD"));
    }
    EXPECT_EQ(MDELETE(TESTSTR("TONEA.ADD")), 1);
}

TEST(GetKey, ReadsKeysAndEscOnceTheInputHasEnded) {
    using namespace std::string_literals;
    // The keys are a std::string because a zero byte leads an extended key, which comes back as
    // 256 plus the next byte: 'H' is 72, giving 328. A lone zero takes the Esc of the ended input
    // as its second byte, giving 283.
    struct keycase {
        std::string keys;
        std::vector<uint16_t> expect; // then Esc for ever
    } cases[] = {
        {"a", {97}},
        {"\r", {13}},
        {"\x1b", {27}},
        {"\x03", {3}},
        {"\xE0\xFF", {224, 255}},
        {"\0H"s, {328}},
        {"\0K"s, {331}},
        {"\0M"s, {333}},
        {"\0P"s, {336}},
        {"\0R"s, {338}},
        {"x\0Hy\r"s, {120, 328, 121, 13}},
        {"\0"s, {256 + 27}},
        {"", {}},
    };
    for (const keycase &k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.keys));
        tempdir c;
        BOOT_FOR_TEST(c.path, k.keys);
        std::vector<uint16_t> got;
        // Three reads more than the expected keys show that Esc repeats. For "x\0Hy\r" that is
        // seven calls: four keys, then 27 three times.
        for (size_t i = 0; i < k.expect.size() + 3; i++) got.push_back(GETKEY());
        std::vector<uint16_t> expect = k.expect;
        expect.insert(expect.end(), 3, 27);
        EXPECT_EQ(got, expect);
    }
}

} // namespace
