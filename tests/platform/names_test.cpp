// DOS names on host names, paths and each drive's current directory.
#include "tests/platform/dosfs.h"

#include <algorithm>

namespace {

// An empty result means that the host file has no DOS name and stays hidden from programs. Host
// names are folded to upper case but not shortened, unlike the names a program passes in.
TEST(DosNames, HostNamesVisibleOnlyWhenTheyAreDos83Names) {
    struct {
        const char *host, *dos;
    } cases[] = {
        {"tonea.add", "TONEA.ADD"},
        {"MiXeD.TxT", "MIXED.TXT"},
        {"README", "README"},
        {"a", "A"},
        {"12345678.123", "12345678.123"},
        {"{a}~1-$.$$$", "{A}~1-$.$$$"},
        {"it's@^_`.!#%", "IT'S@^_`.!#%"},
        {"123456789", ""}, // name too long
        {"abc.defg", ""},  // extension too long
        {"a.b.c", ""},     // more than one dot
        {".profile", ""},  // leading dot
        {"name.", ""},     // trailing dot: no 8.3 form
        {".", ""},
        {"..", ""},
        {"", ""},
        {"a b.txt", ""},     // space
        {"caf\xc3\xa9", ""}, // non-ASCII
        {"a+b", ""},
        {"a[1]", ""},
        {"a*b", ""},
        {"a?b", ""},
        {"a\\b", ""},
    };
    for (const auto &t : cases) EXPECT_EQ(DOSNAME_OF(t.host), t.dos) << "host name " << t.host;
}

TEST(DosNames, ANulIsNoNameCharacter) {
    // The length is given because the constructor from a C string would stop at the NUL and leave
    // "a", which is a valid name.
    std::string withnul("a\0b.txt", 7);
    EXPECT_EQ(DOSNAME_OF(withnul), "");
    EXPECT_EQ(DOS_COMPONENT(withnul, false), "");
    EXPECT_EQ(DOS_COMPONENT(withnul, true), "");
}

// Names from a program are cut field by field, eight characters and three, where a host name of
// that length is refused. The cut takes wildcards with it: "longnames*" loses its ninth character
// and the star, leaving LONGNAME. An empty result means that the component is invalid.
TEST(DosNames, ProgramNamesCutTo83AsDosCutsThem) {
    struct {
        const char *in;
        bool pattern;
        const char *dos;
    } cases[] = {
        {"longfilename.text", false, "LONGFILE.TEX"},
        {"tonea.add", false, "TONEA.ADD"},
        {"foo.", false, "FOO"}, // an empty extension is no extension
        {"README", false, "README"},
        {".add", false, ""},
        {"a.b.c", false, ""},
        {"a b", false, ""},
        {"caf\xe9", false, ""},
        {"*.add", false, ""}, // wildcards only where a pattern may stand
        {"a?c", false, ""},
        {"*.add", true, "*.ADD"},
        {"tone?.a*", true, "TONE?.A*"},
        {"longnames*.t?xt", true, "LONGNAME.T?X"},
        {"a+b.*", true, ""},
    };
    for (const auto &t : cases)
        EXPECT_EQ(DOS_COMPONENT(t.in, t.pattern), t.dos)
            << "name " << t.in << (t.pattern ? " as pattern" : "");
}

// Both sides behave as fields of eight and three characters padded with blanks. So "*.?" matches
// README, whose extension is padding, while "TONE?.ADD" fails on TONEAB, whose sixth character
// meets a blank in the pattern.
TEST(DosNames, WildcardsMatchNameAndExtensionSeparately) {
    struct {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"*.*", "A.TXT", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*", "A.TXT", false}, // "*" alone: names without an extension
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "A.TX", false},
        {"*.TXT", "TXT", false},
        {"?.TXT", "A.TXT", true},
        {"?.TXT", "AB.TXT", false},
        {"A?.TXT", "A.TXT", true}, // ? matches the padding
        {"TONE?.ADD", "TONE.ADD", true},
        {"TONE?.ADD", "TONEB.ADD", true},
        {"TONE?.ADD", "TONEAB.ADD", false},
        {"TONE?.ADD", "TONEA.ADV", false},
        {"A*B.TXT", "AXYZ.TXT", true}, // * takes the rest of its field
        {"*.T?", "A.T", true},
        {"*.T?", "A.TXT", false},
        {"*.?", "README", true},
        {"????????.???", "12345678.123", true},
        {"README", "README", true},
        {"README", "README.TXT", false},
        {"README", "READMEX", false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(DOS_MATCH(t.pattern, t.name), t.match) << t.pattern << " against " << t.name;
}

// C: holds ROOT.TXT, SUB\SUB.TXT and SUB\DEEP\DEEP.TXT in host names of mixed case; D: holds
// D.TXT and OTHER\FILE.TXT. C: stands in SUB, D: in OTHER.
class DosPaths : public DosFs {
  protected:
    tempdir d;
    // The steps depend on each other: the directories must exist and D: must be mapped before the
    // current directories can be set. A failed assertion here keeps the test body from running, so
    // no path is resolved from the wrong place.
    void SetUp() override {
        DosFs::SetUp();
        c.write("root.txt", "root");
        c.mkdir("Sub/deep");
        c.write("Sub/SUB.txt", "sub");
        c.write("Sub/deep/deep.TXT", "deep");
        c.write("longfile.tex", "cut");
        d.mkdir("other");
        d.write("D.TXT", "d");
        d.write("other/file.txt", "other");
        // Drives are numbered from 0 for A: here, so 3 is D:.
        DRIVE_MAP(3, d.path);
        ASSERT_FALSE(DOS_CHDIR(TESTSTR("sub")).cf);
        ASSERT_FALSE(DOS_CHDIR(TESTSTR("D:\\OTHER")).cf);
    }
};

TEST_F(DosPaths, ResolvedFromRootOrEachDrivesCurrentDirectory) {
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
    };
    for (const auto &t : cases) {
        opened o = READ_DOS(t.path);
        EXPECT_EQ(o.err, t.err) << t.path;
        EXPECT_EQ(o.data, t.data) << t.path;
    }
}

TEST_F(DosFs, CaseVariantsShowTheFirstInDirectoryOrder) {
    const char *variants[] = {"dup.txt", "DUP.TXT", "Dup.Txt"};
    // Each file holds its own host name, so the data read back tells which variant was opened.
    for (const char *v : variants) c.write(v, v);
    std::string first;
    // The order in a directory is the host file system's affair, so the expected winner is looked
    // up rather than assumed.
    for (const std::string &n : HOST_ORDER(c.path))
        if (DOSNAME_OF(n) == "DUP.TXT" && first.empty()) first = n;

    EXPECT_EQ(READ_DOS("dup.txt").data, first);
    EXPECT_EQ(LIST_DOS("*.*"), std::vector<std::string>{"DUP.TXT"});
    EXPECT_EQ(LIST_DOS("DUP.TXT"), std::vector<std::string>{"DUP.TXT"});
}

TEST_F(DosFs, HostNamesWithoutA83FormAreInvisible) {
    for (const char *n : {"a b.txt", "two.dots.txt", ".hidden", "toolongname.txt",
                          "caf\xc3\xa9.txt", "noext.", "ok.txt"})
        c.write(n, "x");
    c.mkdir("long directory");
    // The search asks for directories, hidden and system files too, so that what is missing from
    // the list is missing for its name and not for its attributes.
    EXPECT_EQ(LIST_DOS("*.*", FA_DIREC | FA_HIDDEN | FA_SYSTEM),
              std::vector<std::string>{"OK.TXT"});
    // A program's long name is cut, but a long host name is not cut to meet it.
    EXPECT_EQ(READ_DOS("TOOLONGNAME.TXT").err, DOSERR_NOFILE);
    EXPECT_EQ(READ_DOS("TOOLONGN.TXT").err, DOSERR_NOFILE);
}

class DosDrives : public DosFs {
  protected:
    tempdir d;
    // The current directory of a drive, or "error" and the code. Here 0 means the current drive
    // and 1 is A:, so C: is 3 and D: is 4, one more than in DOS_GETDRIVE, DOS_SETDRIVE and
    // DRIVE_MAP.
    std::string CWD(uint8_t drive) {
        // The buffer starts with text in it, so that the empty result for a root directory shows
        // that DOS wrote the terminator.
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

    // Selecting an unmapped drive reports no error here; reading the drive back shows that it had
    // no effect.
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
    // A path without a drive acts on the current one, now D:, so C: must still stand in SUB\DEEP
    // afterwards.
    EXPECT_FALSE(DOS_CHDIR(TESTSTR("\\")).cf);
    EXPECT_EQ(CWD(0), "");
    EXPECT_EQ(CWD(3), "SUB\\DEEP");

    EXPECT_EQ(CWD(17), "error 15"); // Q: is not mapped
    // Z: is 26, so 27 lies just past the last drive letter and must fail like an unmapped drive.
    EXPECT_EQ(CWD(27), "error 15");
}

TEST_F(DosDrives, FailedChdirKeepsTheDirectory) {
    c.mkdir("Sub");
    c.write("file.txt", "x");
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("SUB")).cf);
    // Starting from SUB makes a half-done change visible: "..\.." passes through the root before
    // it fails, and the directory must still read SUB.
    for (const char *bad : {"", "..\\..", "\\..", "NOSUCH", "\\FILE.TXT", "Q:\\", "A B", "*"}) {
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
    // Six names of 8 and five backslashes make 53 characters. "\ABCDEFG.I" adds 10 for 63, and
    // "\ABCDEFGH.I" adds 11 for 64.
    for (int i = 0; i < 6; i++) {
        host += std::string(i ? "/" : "") + "dirname" + char('1' + i);
        dos += std::string(i ? "\\" : "") + "DIRNAME" + char('1' + i);
    }
    c.mkdir(host + "/abcdefg.i");
    c.mkdir(host + "/abcdefgh.i");
    std::string fits = dos + "\\ABCDEFG.I", over = dos + "\\ABCDEFGH.I";
    ASSERT_EQ(fits.size(), 63u);

    // The path that is too long goes first, while the drive stands in the root, so that an
    // unchanged directory reads as empty. Both directories exist on the host, so only the length
    // can refuse it.
    dosret r = DOS_CHDIR(TESTSTR(over));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOPATH);
    EXPECT_EQ(CWD(0), "");
    EXPECT_FALSE(DOS_CHDIR(TESTSTR(fits)).cf);
    EXPECT_EQ(CWD(0), fits);
}

} // namespace
