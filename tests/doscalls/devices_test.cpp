// The library's file operations over DOS's devices.
#include "doscalls/doscalls.h"
#include "tests/support/dosfs.h"

namespace {

// Checks that IFEXISTS, MFOPEN and FINDFILE take the names of DOS devices for files, while MDELETE
// answers 0 for them. The test writes a host file named nul and records the directory's state
// first. Comparing that state at the end shows that no call touched the host.
struct LibraryDevices : DosFs {};

TEST_F(LibraryDevices, LibraryOperationsTakeDevicesForFiles) {
    c.write("nul", "a host file DOS does not see");
    c.mkdir("sub");
    std::string before = c.state();
    for (const char *name : {"NUL", "CON", "SUB\\NUL.TXT", "CLOCK$"}) {
        EXPECT_EQ(IFEXISTS(TESTSTR(name)), 1) << name;
        EXPECT_EQ(MDELETE(TESTSTR(name)), 0) << name;
    }
    EXPECT_EQ(IFEXISTS(TESTSTR("NOSUCH\\CON")), 0);

    for (uint16_t ftype : {0, 1}) {
        farptr rsize = TESTSTR("", 5);
        // The marker shows that MFOPEN stores a 0 here and does not just leave the size alone.
        pokel(rsize, 0xDEAD);
        uint16_t h = MFOPEN(TESTSTR("NUL"), rsize, ftype);
        ASSERT_NE(h, 0) << "type " << ftype;
        EXPECT_EQ(peekl(rsize), 0u) << "a device's size";
        farptr data = TESTSTR(std::string(100, 'x'), 6);
        EXPECT_EQ(MFWRITE(data, 100, 0, h), 1) << "NUL takes every byte";
        EXPECT_EQ(MFREAD(data, 1, 0, h), 0) << "and gives none";
        EXPECT_EQ(MFCLOSE(h), 1);
    }

    farptr dest = TESTSTR("", 7);
    EXPECT_EQ(FINDFILE(TESTSTR("NUL"), dest), 1);
    EXPECT_EQ(FARSTR(dest), "NUL");
    // A null pattern continues the search, and a device is found only once.
    EXPECT_EQ(FINDFILE(farptr{0, 0}, dest), 0);
    EXPECT_EQ(FINDFILE(TESTSTR("SUB\\CON.TXT"), dest), 1);
    EXPECT_EQ(FARSTR(dest), "CON");
    EXPECT_EQ(FINDFILE(TESTSTR("*.*"), dest), 0) << "a search for files finds no device";
    EXPECT_EQ(c.state(), before);
}

} // namespace
