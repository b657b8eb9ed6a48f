// The example program on DOS's devices, run as a user runs it: CON shows what it is given, NUL
// takes it and keeps nothing.
#include <gtest/gtest.h>

#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

runresult COPY(const tempdir &dir, std::vector<std::string> args) {
    return RUN_PROGRAM({.exe = COPY_EXE, .cwd = dir.path, .args = std::move(args)});
}

TEST(Copy, WritesToConAndNul) {
    tempdir dir;
    dir.write("note.txt", "first line\r\nsecond\tline\r\n");
    dir.mkdir("sub");
    std::string before = dir.state();
    const std::string usage = "usage: copy SOURCE TARGET   (either may be a device: CON, NUL)\n";
    struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } runs[] = {
        {{"NOTE.TXT", "CON"}, 0, "first line\nsecond  line\n"}, // the screen it leaves
        {{"note.txt", "sub\\con.txt"}, 0, "first line\nsecond  line\n"},
        {{"NOTE.TXT", "NUL"}, 0, ""},
        {{"NOTE.TXT", "SUB\\NUL.TXT"}, 0, ""},
        {{"NUL", "CON"}, 0, ""},
        {{"NOSUCH.TXT", "NUL"}, 1, "", "copy: NOSUCH.TXT: no such file, or it cannot be read\n"},
        {{"NOTE.TXT", "NOSUCH\\NUL"}, 2, "", "copy: NOSUCH\\NUL: cannot be written\n"},
        {{}, 1, "", usage},
        {{"NOTE.TXT"}, 1, "", usage},
    };
    for (const auto &r : runs) {
        runresult got = COPY(dir, r.args);
        std::string what;
        for (const std::string &a : r.args) what += a + " ";
        EXPECT_EQ(got.status, r.status) << what;
        EXPECT_EQ(got.out, r.out) << what;
        EXPECT_EQ(got.err, r.err) << what;
    }
    EXPECT_EQ(dir.state(), before) << "no host file named after a device";
    EXPECT_EQ(COPY(dir, {"NOTE.TXT", "COPY.TXT"}).status, 0);
    EXPECT_EQ(dir.read("COPY.TXT"), dir.read("note.txt"));
}

} // namespace
