// DOS paths resolved on the drives, and each drive's current directory.
#include "tests/support/dosfs.h"

namespace {

// C: holds ROOT.TXT, SUB\SUB.TXT and SUB\DEEP\DEEP.TXT in host names of mixed case; D: holds
// D.TXT and OTHER\FILE.TXT. C: stands in SUB, D: in OTHER.
class DosPaths : public DosWalks {
  protected:
    tempdir d;
    void SetUp() override {
        DosWalks::SetUp();
        c.write("root.txt", "root");
        c.mkdir("Sub/deep");
        c.write("Sub/SUB.txt", "sub");
        c.write("Sub/deep/deep.TXT", "deep");
        c.write("longfile.tex", "cut");
        d.mkdir("other");
        d.write("D.TXT", "d");
        d.write("other/file.txt", "other");
        DRIVE_MAP(3, d.path);
        ASSERT_FALSE(DOS_CHDIR(TESTSTR("sub")).cf);
        ASSERT_FALSE(DOS_CHDIR(TESTSTR("D:\\OTHER")).cf);
    }
};

INSTANTIATE_TEST_SUITE_P(Walks, DosPaths, testing::Bool(), WALKNAME);

TEST_P(DosPaths, ResolvedFromRootOrEachDrivesCurrentDirectory) {
    struct {
        const char *path;
        uint16_t err;
        const char *data;
    } cases[] = {
        {"SUB.TXT", 0, "sub"},
        {".\\sub.txt", 0, "sub"},
        {"DEEP\\DEEP.TXT", 0, "deep"},
        {"deep\\..\\sub.txt", 0, "sub"},
        {"..\\ROOT.TXT", 0, "root"},
        {"\\ROOT.TXT", 0, "root"},
        {"C:\\ROOT.TXT", 0, "root"},
        {"c:/sub/deep/deep.txt", 0, "deep"},
        {"C:SUB.TXT", 0, "sub"},
        {"\\LONGFILENAME.TEXT", 0, "cut"},
        {"D:FILE.TXT", 0, "other"},
        {"D:..\\D.TXT", 0, "d"},
        {"D:\\D.TXT", 0, "d"},
        {"ROOT.TXT", DOSERR_NOFILE, ""},
        {"D:D.TXT", DOSERR_NOFILE, ""},
        {"..\\..\\ROOT.TXT", DOSERR_NOPATH, ""}, // no path leaves the root
        {"\\..\\ROOT.TXT", DOSERR_NOPATH, ""},
        {"D:\\..\\D.TXT", DOSERR_NOPATH, ""},
        {"NOSUCH\\SUB.TXT", DOSERR_NOPATH, ""},
        {"SUB.TXT\\X", DOSERR_NOPATH, ""}, // a file is no directory
        {"A B\\SUB.TXT", DOSERR_NOPATH, ""},
        {"Q:\\ROOT.TXT", DOSERR_NOPATH, ""}, // not mapped
        {"\\", DOSERR_NOFILE, ""},
        {"DEEP\\\\DEEP.TXT", 0, "deep"}, // repeated backslashes stand for one
        {"C:\\SUB\\\\\\DEEP\\DEEP.TXT", 0, "deep"},
        {"C:\\\\ROOT.TXT", 0, "root"},
        {"DEEP//DEEP.TXT", 0, "deep"},
        {"\\\\SUB\\SUB.TXT", DOSERR_NOPATH, ""}, // a network name
        {"//SERVER/SHARE/ROOT.TXT", DOSERR_NOPATH, ""},
        {"\\/ROOT.TXT", DOSERR_NOPATH, ""},
        {"DEEP\\.", DOSERR_ACCESS, ""}, // the directory DEEP itself
        {"SUB.TXT\\.", DOSERR_NOPATH, ""},
    };
    for (const auto &t : cases) {
        opened o = READ_DOS(t.path);
        EXPECT_EQ(o.err, t.err) << t.path;
        EXPECT_EQ(o.data, t.data) << t.path;
    }
}

class DosDrives : public DosFs {
  protected:
    tempdir d;
    std::string CWD(uint8_t drive) {
        farptr buf = TESTSTR("garbage", 4);
        dosret r = DOS_GETCWD(drive, buf);
        return r.cf ? "error " + std::to_string(r.ax) : FARSTR(buf);
    }
};

TEST_F(DosDrives, EachDriveKeepsItsOwnCurrentDirectory) {
    c.mkdir("Sub/Deep");
    d.mkdir("other");
    EXPECT_EQ(DOS_GETDRIVE(), 2);
    EXPECT_EQ(CWD(0), "");

    DOS_SETDRIVE(3); // D: is not mapped yet
    EXPECT_EQ(DOS_GETDRIVE(), 2);
    DRIVE_MAP(3, d.path);

    EXPECT_FALSE(DOS_CHDIR(TESTSTR("sub\\deep")).cf);
    EXPECT_FALSE(DOS_CHDIR(TESTSTR("d:other")).cf);
    EXPECT_EQ(DOS_GETDRIVE(), 2); // a drive in the path changes that drive's directory only
    EXPECT_EQ(CWD(0), "SUB\\DEEP");
    EXPECT_EQ(CWD(3), "SUB\\DEEP");
    EXPECT_EQ(CWD(4), "OTHER");

    DOS_SETDRIVE(3);
    EXPECT_EQ(DOS_GETDRIVE(), 3);
    EXPECT_EQ(CWD(0), "OTHER");
    EXPECT_FALSE(DOS_CHDIR(TESTSTR("\\")).cf);
    EXPECT_EQ(CWD(0), "");
    EXPECT_EQ(CWD(3), "SUB\\DEEP");

    EXPECT_EQ(CWD(17), "error 15"); // Q: is not mapped
    EXPECT_EQ(CWD(27), "error 15");
}

// DOS's reset leaves no drive of the last run mapped, and A: current.
TEST_F(DosDrives, TheResetForgetsEveryDrive) {
    c.mkdir("sub");
    d.mkdir("other");
    DRIVE_MAP(3, d.path);
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("SUB")).cf);
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("D:\\OTHER")).cf);
    DOS_SETDRIVE(3);
    DOS_RESET();
    EXPECT_EQ(DOS_GETDRIVE(), 0);
    for (uint8_t drive = 1; drive <= NDRIVES; drive++) EXPECT_EQ(CWD(drive), "error 15");
    EXPECT_EQ(READ_DOS("C:\\SUB\\NONE.TXT").err, DOSERR_NOPATH);
}

TEST_F(DosDrives, FailedChdirKeepsTheDirectory) {
    c.mkdir("Sub");
    c.write("file.txt", "x");
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("SUB")).cf);
    for (const char *bad :
         {"", "C:", "c:", "..\\..", "\\..", "NOSUCH", "\\FILE.TXT", "Q:\\", "A B", "*"}) {
        dosret r = DOS_CHDIR(TESTSTR(bad));
        EXPECT_TRUE(r.cf) << bad;
        EXPECT_EQ(r.ax, DOSERR_NOPATH) << bad;
        EXPECT_EQ(CWD(0), "SUB") << bad;
    }
    EXPECT_FALSE(DOS_CHDIR(TESTSTR("..")).cf);
    EXPECT_EQ(CWD(0), "");
}

TEST_F(DosDrives, CurrentDirectoryHoldsAtMost63Characters) {
    // Six levels of 8 characters, then names that bring it to 63 and 64 with the backslashes.
    std::string host, dos;
    for (int i = 0; i < 6; i++) {
        host += std::string(i ? "/" : "") + "dirname" + char('1' + i);
        dos += std::string(i ? "\\" : "") + "DIRNAME" + char('1' + i);
    }
    c.mkdir(host + "/abcdefg.i");
    c.mkdir(host + "/abcdefgh.i");
    std::string fits = dos + "\\ABCDEFG.I", over = dos + "\\ABCDEFGH.I";
    ASSERT_EQ(fits.size(), 63u);

    dosret r = DOS_CHDIR(TESTSTR(over));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOPATH);
    EXPECT_EQ(CWD(0), "");
    EXPECT_FALSE(DOS_CHDIR(TESTSTR(fits)).cf);
    EXPECT_EQ(CWD(0), fits);
}

// Each service, in DOS and through the runtime where it has the call, on a fresh C: holding
// A.TXT, SUB\A.TXT and SUB\DEEP: where the call left its work (or took it away) on the host.
TEST(DosPathServices, EveryServiceTakesRepeatedBackslashesButNoNetworkName) {
    struct {
        pathcall call;
        uint16_t err;
        const char *path;
        const char *there, *gone; // host names after a success
    } cases[] = {
        {P_OPEN, 0, "SUB\\\\A.TXT", "sub/a.txt", nullptr},
        {P_CREATE, 0, "C:\\SUB\\\\NEW.TXT", "sub/NEW.TXT", nullptr},
        {P_DELETE, 0, "\\SUB\\\\\\A.TXT", nullptr, "sub/a.txt"},
        {P_FIND, 0, "SUB\\\\*.TXT", nullptr, nullptr},
        {P_RENAME_FROM, 0, "SUB\\\\A.TXT", "NEW.TXT", "sub/a.txt"},
        {P_RENAME_TO, 0, "SUB\\\\DEEP\\\\B.TXT", "sub/deep/B.TXT", "a.txt"},
        {P_CHDIR, 0, "SUB\\\\DEEP\\\\", nullptr, nullptr},
        {P_OPEN, 0, "C:\\\\SUB\\A.TXT", "sub/a.txt", nullptr}, // no network name after a drive
        {P_CHDIR, 0, "C:\\\\SUB", nullptr, nullptr},
        {P_OPEN, DOSERR_NOPATH, "\\\\\\\\SUB\\\\A.TXT", nullptr, nullptr},
        {P_CREATE, DOSERR_NOPATH, "\\\\\\\\NEW.TXT", nullptr, "NEW.TXT"},
        {P_DELETE, DOSERR_NOPATH, "\\\\\\\\A.TXT", "a.txt", nullptr},
        {P_FIND, DOSERR_NOPATH, "\\\\\\\\SUB\\\\*.*", nullptr, nullptr},
        {P_RENAME_FROM, DOSERR_NOPATH, "//A.TXT", "a.txt", nullptr},
        {P_RENAME_TO, DOSERR_NOPATH, "\\\\\\\\B.TXT", "a.txt", nullptr},
        {P_CHDIR, DOSERR_NOPATH, "\\\\\\\\SUB", nullptr, nullptr},
    };
    for (const auto &t : cases) {
        for (bool runtime : {false, true}) {
            tempdir c;
            c.write("a.txt", "a");
            c.mkdir("sub/deep");
            c.write("sub/a.txt", "sub");
            BOOT_FOR_TEST(c.path);
            std::string row =
                std::string(runtime ? "runtime's " : "") + CALLNAME(t.call) + " " + t.path;
            int err = PATH_CALL(t.call, t.path, runtime);
            if (err < 0) continue;
            EXPECT_EQ(err, t.err) << row;
            EXPECT_TRUE(!t.there || c.exists(t.there)) << row;
            EXPECT_TRUE(!t.gone || !c.exists(t.gone)) << row;
        }
    }
}

} // namespace
