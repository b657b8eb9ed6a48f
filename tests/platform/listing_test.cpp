// DOS keeps the names of a directory it has read while the directory stays as it was; a
// change made behind its back must still be seen at once.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "tests/platform/dosfs.h"

namespace {

TEST_F(DosFs, SeesChangesMadeBehindItsBack) {
    c.write("A.ADD", "a");
    // Long enough for the listing to be one that is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"A.ADD"});
    EXPECT_EQ(IFEXISTS(TESTSTR("A.ADD")), 1);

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

} // namespace
