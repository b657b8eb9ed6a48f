// DOS names on host names: which host names DOS sees, how it cuts and matches them.
#include "tests/support/dosfs.h"

#include <algorithm>

namespace {

struct NameLookup : DosFs {};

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
    std::string withnul("a\0b.txt", 7);
    EXPECT_EQ(DOSNAME_OF(withnul), "");
    EXPECT_EQ(DOS_COMPONENT(withnul, false), "");
    EXPECT_EQ(DOS_COMPONENT(withnul, true), "");
}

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

TEST_F(NameLookup, CaseVariantsShowTheFirstInDirectoryOrder) {
    const char *variants[] = {"dup.txt", "DUP.TXT", "Dup.Txt"};
    for (const char *v : variants) c.write(v, v);
    std::string first;
    for (const std::string &n : HOST_ORDER(c.path))
        if (DOSNAME_OF(n) == "DUP.TXT" && first.empty()) first = n;

    EXPECT_EQ(READ_DOS("dup.txt").data, first);
    EXPECT_EQ(LIST_DOS("*.*"), std::vector<std::string>{"DUP.TXT"});
    EXPECT_EQ(LIST_DOS("DUP.TXT"), std::vector<std::string>{"DUP.TXT"});
}

TEST_F(NameLookup, HostNamesWithoutA83FormAreInvisible) {
    for (const char *n : {"a b.txt", "two.dots.txt", ".hidden", "toolongname.txt",
                          "caf\xc3\xa9.txt", "noext.", "ok.txt"})
        c.write(n, "x");
    c.mkdir("long directory");
    EXPECT_EQ(LIST_DOS("*.*", FA_DIREC | FA_HIDDEN | FA_SYSTEM),
              std::vector<std::string>{"OK.TXT"});
    // A program's long name is cut, but a long host name is not cut to meet it.
    EXPECT_EQ(READ_DOS("TOOLONGNAME.TXT").err, DOSERR_NOFILE);
    EXPECT_EQ(READ_DOS("TOOLONGN.TXT").err, DOSERR_NOFILE);
}

// A name DOS cannot take, by service and by where it stands: open and create take a bad last
// name as no file (02h), before they look at any directory; the other services, and a bad name
// before a separator everywhere, as a malformed path (03h). No name at all goes the same way.
TEST_F(NameLookup, MalformedNamesAnsweredByServiceAndPlace) {
    c.write("a.txt", "a");
    c.mkdir("sub/deep");
    std::string before = c.state();
    constexpr uint16_t F = DOSERR_NOFILE, P = DOSERR_NOPATH, N = DOSERR_NOMOREFILES;
    struct {
        const char *path;
        uint16_t err[7]; // by pathcall: open, create, delete, find first, rename from, to, chdir
    } cases[] = {
        {"", {F, F, P, P, P, P, P}},
        {"C:", {F, F, P, P, P, P, P}},
        {"SUB\\", {F, P, F, N, F, P, 0}},
        {"A?.TXT", {F, F, P, 0, P, P, P}},
        {"*.TXT", {F, F, P, 0, P, P, P}},
        {"SUB\\DEEP\\*", {F, F, P, 0, P, P, P}}, // find first finds its . and ..
        {"NODIR\\Q?.TXT", {F, F, P, P, P, P, P}},
        {"NODIR\\A+B.TXT", {F, F, P, P, P, P, P}},
        {"NODIR\\X.TXT", {P, P, P, P, P, P, P}}, // a good name: the missing directory tells
        {"A.TXT.", {F, F, P, P, P, P, P}},
        {".ADD", {F, F, P, P, P, P, P}},
        {"A+B.TXT", {F, F, P, P, P, P, P}},
        {"X.Y.Z", {F, F, P, P, P, P, P}},
        {"SUB\\.ADD", {F, F, P, P, P, P, P}},
        {"A[B].TXT", {F, F, P, P, P, P, P}},
        {"A|B", {F, F, P, P, P, P, P}},
        {"A B", {F, F, P, P, P, P, P}},
        {"A+B\\X.TXT", {P, P, P, P, P, P, P}},
        {"Q?\\X.TXT", {P, P, P, P, P, P, P}},
        {"S*\\*.*", {P, P, P, P, P, P, P}},
        {"SUB\\A?.TXT\\", {P, P, P, P, P, P, P}},
        {"..\\A?.TXT", {P, P, P, P, P, P, P}}, // above the root, which comes first
        {"E:A?.TXT", {P, P, P, P, P, P, P}},   // a drive not mapped
    };
    for (const auto &t : cases) {
        for (pathcall call :
             {P_OPEN, P_CREATE, P_DELETE, P_FIND, P_RENAME_FROM, P_RENAME_TO, P_CHDIR}) {
            std::string row = std::string(CALLNAME(call)) + " \"" + t.path + "\"";
            EXPECT_EQ(PATH_CALL(call, t.path), t.err[call]) << row;
            int rtl = PATH_CALL(call, t.path, true);
            if (rtl >= 0) {
                EXPECT_EQ(rtl, t.err[call]) << "runtime's " << row;
            }
        }
        DOS_CHDIR(TESTSTR("\\"));
    }
    EXPECT_EQ(c.state(), before);
}

} // namespace
