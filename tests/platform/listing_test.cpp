// DOS keeps the names of a directory it has read while the directory stays as it was; a change
// made behind its back must still be seen at once, also where the directory's time stamps move
// in steps coarser than the time between two changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "tests/platform/dosfs.h"

namespace {

using namespace std::chrono_literals;

// On the host's own time stamps, and on stamps as a file system of 50 ms steps keeps them.
struct Listing : DosFs, testing::WithParamInterface<std::chrono::milliseconds> {
    void SetUp() override {
        DosFs::SetUp();
        DIRSTAMPS_ROUNDED(GetParam());
    }
    void TearDown() override { DIRSTAMPS_ROUNDED(0ms); }
};

INSTANTIATE_TEST_SUITE_P(Stamps, Listing, testing::Values(0ms, 50ms), [](const auto &info) {
    return "Step" + std::to_string(info.param.count());
});

TEST_P(Listing, SeesChangesMadeBehindItsBack) {
    c.write("A.ADD", "a");
    ASSERT_TRUE(WAIT_UNTIL_KEPT(c.path));
    ASSERT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"A.ADD"});
    unsigned reads = DIRECTORY_READS();
    EXPECT_EQ(IFEXISTS(TESTSTR("A.ADD")), 1);
    EXPECT_EQ(DIRECTORY_READS(), reads) << "the directory is read again unchanged";

    c.write("B.ADD", "b");
    EXPECT_EQ(IFEXISTS(TESTSTR("B.ADD")), 1);
    EXPECT_EQ(LIST_DOS("*.ADD").size(), 2u);

    ASSERT_EQ(unlink(c.at("A.ADD").c_str()), 0);
    EXPECT_EQ(IFEXISTS(TESTSTR("A.ADD")), 0);
    EXPECT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"B.ADD"});

    ASSERT_EQ(rename(c.at("B.ADD").c_str(), c.at("c.add").c_str()), 0);
    EXPECT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"C.ADD"});
    EXPECT_EQ(READ_DOS("C.ADD").data, "b");
}

// As the catalogue's scan does it: each match opened while find next walks the list.
TEST_P(Listing, AFileMadeBesideTheProgramDuringAFindLoopIsSeen) {
    for (const char *name : {"A.ADD", "B.ADD", "C.ADD"}) c.write(name, name);
    ASSERT_TRUE(WAIT_UNTIL_KEPT(c.path));
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    int found = 0;
    for (dosret r = DOS_FINDFIRST(TESTSTR("*.ADD", 1), 0); !r.cf; r = DOS_FINDNEXT()) {
        std::string name = FARSTR(MK_FP(dta.seg, uint16_t(dta.off + DTA_NAME)));
        EXPECT_EQ(READ_DOS(name).data, name);
        if (found++ == 0) c.write("NEW.ADD", "new");
    }
    EXPECT_EQ(found, 3) << "the match list is the one read at find first";
    EXPECT_EQ(READ_DOS("NEW.ADD").data, "new");
    EXPECT_EQ(LIST_DOS("*.ADD").size(), 4u);
}

} // namespace
