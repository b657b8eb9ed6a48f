// The example program on the library's search, loading and far heap, run as a user runs it.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/runprog.h"
#include "tests/support/tempdir.h"

namespace {

// The listing's lines in sorted order, as the directory's order is the host's.
std::vector<std::string> SORTED_LINES(const std::string &text) {
    // Sorting also moves the total to the front when it starts with a digit, as '4' comes before
    // 'A'.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

runresult DIRSUM(const tempdir &dir, std::vector<std::string> args = {}) {
    return RUN_PROGRAM({.exe = DIRSUM_EXE, .cwd = dir.path, .args = std::move(args)});
}

TEST(Dirsum, ListsSizesAndSumsOfTheNormalFiles) {
    tempdir dir;
    dir.write("a.txt", "hello");
    dir.write("EMPTY.DAT", "");
    std::string mid(200000, '\0');
    std::mt19937 gen(3);
    // The fixed seed gives the same bytes on each run. The cast to uint8_t matters where char is
    // signed: byte 0xFF would otherwise add -1 instead of 255.
    unsigned sum = 0;
    for (char &ch : mid) {
        ch = char(gen());
        sum += uint8_t(ch);
    }
    dir.write("MID.BIN", mid);
    // More than the far heap holds: listed with its size, and no sum.
    dir.write("BIG.DAT", "");
    // Extending the empty file gives it a size of 1048576 without writing that much data.
    ASSERT_EQ(truncate(dir.at("BIG.DAT").c_str(), 1 << 20), 0);
    dir.mkdir("SUB");
    dir.write("SUB/INNER.TXT", "x");
    dir.write("longfilename.txt", "not a DOS name");

    runresult r = DIRSUM(dir);
    char midline[64];
    std::snprintf(midline, sizeof midline, "MID.BIN          200000  %04X", sum & 0xFFFF);
    // The directory, the file inside it and the name too long for DOS are neither listed nor
    // counted: 5 + 0 + 200000 + 1048576 = 1248581. The sum of "hello" is 104 + 101 + 108 + 108 +
    // 111 = 532, or 0214 in hex.
    EXPECT_EQ(SORTED_LINES(r.out), (std::vector<std::string>{
                                       "4 file(s), 1248581 bytes",
                                       "A.TXT                 5  0214",
                                       "BIG.DAT         1048576  -",
                                       "EMPTY.DAT             0  0000",
                                       midline,
                                   }));
    // Sorting lost the order, so this checks that the total is printed last: the search starts
    // before the final newline and finds the one that ends the line above.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "4 file(s), 1248581 bytes\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Dirsum, TakesAPatternWithADirectory) {
    tempdir dir;
    dir.write("a.txt", "hello");
    dir.mkdir("sub");
    dir.write("sub/inner.txt", "x");
    dir.write("sub/other.dat", "y");
    runresult r = DIRSUM(dir, {"sub\\*.txt"});
    // The name comes without its directory, and 'x' is 0x78.
    EXPECT_EQ(r.out, "INNER.TXT             1  0078\n1 file(s), 1 bytes\n");
    EXPECT_EQ(r.status, 0);
    r = DIRSUM(dir, {"*.XYZ"});
    EXPECT_EQ(r.out, "No files found.\n");
    EXPECT_EQ(r.status, 1);
    // A directory that does not exist gives the same answer as a pattern that matches nothing.
    r = DIRSUM(dir, {"NODIR\\*.*"});
    EXPECT_EQ(r.out, "No files found.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dirsum, NamesAFileItMayNotRead) {
    tempdir dir;
    dir.write("LOCKED.TXT", "secret");
    ASSERT_EQ(chmod(dir.at("LOCKED.TXT").c_str(), 0), 0);
    // Another user must be able to enter the directory, so that only the file's own mode stops the
    // read.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    runspec run{.exe = DIRSUM_EXE, .cwd = dir.path};
    // Root reads a file whatever its mode, so the run needs a user without that right; where there
    // is none the test is skipped.
    if (std::string why = UNPRIVILEGED(run); !why.empty()) GTEST_SKIP() << why;
    runresult r = RUN_PROGRAM(run);
    // The unreadable file counts as a file, but its 6 bytes stay out of the total, and the status
    // is still 0.
    EXPECT_EQ(r.out, "LOCKED.TXT    cannot be read\n1 file(s), 0 bytes\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace
