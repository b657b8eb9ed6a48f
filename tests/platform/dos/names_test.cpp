// DOS names on host names: which host names DOS sees, how it cuts and matches them.
#include "tests/support/dosfs.h"

#include <algorithm>
#include <filesystem>
#include <map>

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
        {"12345678", "12345678"}, // a whole name without an extension
        {"a.b", "A.B"},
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
        {"a b.txt", "A B.TXT"}, // a space inside the name stands in it
        {"a  b", "A  B"},
        {"a .txt", ""}, // DOS reads it as A.TXT, another name
        {"a.txt ", ""},
        {"a b ", ""},
        {" a.txt", ""},
        {"a.t x", ""}, // no space stands in an extension
        {"a.t ", ""},
        {"a b.", ""},
        {"con", ""}, // a device's name, with an extension too
        {"Nul.txt", ""},
        {"clock$", ""},
        {"console", "CONSOLE"},
        {"a. tx", ""},
        {"caf\xc3\xa9", ""}, // non-ASCII
        {"a+b", ""},
        {"a[1]", ""},
        // Beside the letters: [ after Z is no name's character, @ before A and { after z are.
        {"a[b", ""},
        {"a@b", "A@B"},
        {"a{b", "A{B"},
        {"a*b", ""},
        {"a?b", ""},
        {"a\\b", ""},
    };
    for (const auto &t : cases) {
        EXPECT_EQ(DOSNAME_OF(t.host), t.dos) << "host name " << t.host;
        // As a directory's names are read: the entry of its DOS name, which a search matches.
        dosfcb entry;
        EXPECT_EQ(DOS_HOSTFCB(t.host, entry), *t.dos != 0) << "host name " << t.host;
        if (*t.dos) {
            EXPECT_EQ(entry, DOS_FCB(t.dos)) << "host name " << t.host;
        }
    }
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
        {"a b", false, "A B"},
        {"a .txt  ", false, "A.TXT"}, // the spaces that pad the name or the extension
        {"a   .", false, "A"},
        {"abcdefg hij.txt", false, "ABCDEFG.TXT"}, // cut just after a space
        {"a b c d e", false, "A B C D"},
        {" a.txt", false, ""},
        {"a.t xt", false, ""},
        {"a. txt", false, ""},
        {"a *.t? ", true, "A *.T?"},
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
        {"*", "A.T", false},
        {"A*", "AB.C", false},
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
        {"A ?.TXT", "A B.TXT", true}, // a space is a character of the name
        {"A*.TXT", "A B.TXT", true},
        {"A?.TXT", "A B.TXT", false},
        {"A B.TXT", "AB.TXT", false},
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
    for (const char *n : {"a .txt", " b.txt", "c.t xt", "two.dots.txt", ".hidden",
                          "toolongname.txt", "caf\xc3\xa9.txt", "noext.", "ok.txt"})
        c.write(n, "x");
    c.mkdir("long directory");
    c.mkdir("sub ");
    EXPECT_EQ(LIST_DOS("*.*", FA_DIREC | FA_HIDDEN | FA_SYSTEM),
              std::vector<std::string>{"OK.TXT"});
    // A host name DOS would read as another does not stand in for that one.
    EXPECT_EQ(READ_DOS("A.TXT").err, DOSERR_NOFILE);
    EXPECT_EQ(READ_DOS("A .TXT").err, DOSERR_NOFILE);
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

// The host tree below `dir`, each entry's path and its contents ("/" for a directory).
std::map<std::string, std::string> TREE(const tempdir &dir) {
    std::map<std::string, std::string> tree;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path)) {
        std::string name = e.path().string().substr(dir.path.size() + 1);
        tree[name] = e.is_directory() ? "/" : dir.read(name);
    }
    return tree;
}

// The tree as a call that did its work on the host entry `host` leaves it: create empties or
// makes it, delete removes it, a rename moves it to NEW.TXT or A.TXT to it.
std::map<std::string, std::string> AFTER(std::map<std::string, std::string> tree, pathcall call,
                                         const std::string &host) {
    auto move = [&](const std::string &from, const std::string &to) {
        std::map<std::string, std::string> moved;
        for (const auto &[name, data] : tree)
            if (name == from || name.starts_with(from + "/"))
                moved[to + name.substr(from.size())] = data;
            else
                moved[name] = data;
        tree = moved;
    };
    switch (call) {
    case P_CREATE: tree[host] = ""; break;
    case P_DELETE: tree.erase(host); break;
    case P_RENAME_FROM: move(host, "NEW.TXT"); break;
    case P_RENAME_TO: move("a.txt", host); break;
    default: break;
    }
    return tree;
}

// MS-DOS reads a space after a name's first character as part of the name, and drops the spaces
// that pad a name or an extension up to a dot, a separator or the end: so does every service
// that takes a name, and the runtime's calls on them. A leading space, and one in an extension,
// leave a name DOS cannot take.
TEST(DosNames, SpacesPadOrStandInNamesAsDosReadsThem) {
    constexpr uint16_t F = DOSERR_NOFILE, P = DOSERR_NOPATH, N = DOSERR_NOMOREFILES,
                       A = DOSERR_ACCESS;
    struct {
        const char *path;
        const char *host; // the host entry it names, made where it is missing; "" for none
        const char *dos;  // as find first reports it
        uint16_t err[7];  // by pathcall: open, create, delete, find first, rename from, to, chdir
    } cases[] = {
        {"A.TXT ", "a.txt", "A.TXT", {0, 0, 0, 0, 0, A, P}},
        {"A .TXT", "a.txt", "A.TXT", {0, 0, 0, 0, 0, A, P}},
        {"a   .txt  ", "a.txt", "A.TXT", {0, 0, 0, 0, 0, A, P}},
        {"SUB \\IN.TXT", "sub/in.txt", "IN.TXT", {0, 0, 0, 0, 0, A, P}},
        {"SUB  \\\\IN .TXT ", "sub/in.txt", "IN.TXT", {0, 0, 0, 0, 0, A, P}},
        {"A B.TXT", "a b.txt", "A B.TXT", {0, 0, 0, 0, 0, A, P}},
        {"a b  .txt ", "a b.txt", "A B.TXT", {0, 0, 0, 0, 0, A, P}},
        {"SUB ", "sub", "SUB", {A, A, A, 0, 0, A, 0}},
        {"SUB \\", "sub", "", {F, P, F, N, F, P, 0}},
        {"B .TXT", "B.TXT", "", {F, 0, F, N, F, 0, P}},
        {"C D.TXT", "C D.TXT", "", {F, 0, F, N, F, 0, P}},
        {"ABCDEFG HIJ.TXT", "ABCDEFG.TXT", "", {F, 0, F, N, F, 0, P}},
        {" A.TXT", "", "", {F, F, P, P, P, P, P}},
        {"SUB\\ IN.TXT", "", "", {F, F, P, P, P, P, P}},
        {"A.T XT", "", "", {F, F, P, P, P, P, P}},
        {"A. TXT", "", "", {F, F, P, P, P, P, P}},
        {" SUB\\IN.TXT", "", "", {P, P, P, P, P, P, P}},
    };
    for (const auto &t : cases) {
        for (pathcall call :
             {P_OPEN, P_CREATE, P_DELETE, P_FIND, P_RENAME_FROM, P_RENAME_TO, P_CHDIR}) {
            for (bool runtime : {false, true}) {
                tempdir c;
                c.write("a.txt", "a");
                c.write("a b.txt", "a b");
                c.mkdir("sub");
                c.write("sub/in.txt", "in");
                BOOT_FOR_TEST(c.path);
                std::map<std::string, std::string> before = TREE(c);
                std::string row = std::string(runtime ? "runtime's " : "") + CALLNAME(call) +
                                  " \"" + t.path + "\"";
                int err = PATH_CALL(call, t.path, runtime);
                if (err < 0) continue; // the runtime has no such call
                EXPECT_EQ(err, t.err[call]) << row;
                EXPECT_EQ(TREE(c), err == 0 ? AFTER(before, call, t.host) : before) << row;
                if (call == P_CHDIR && err == 0) {
                    EXPECT_EQ(DRIVE_CWD(2), "SUB") << row;
                }
                if (call == P_FIND && err == 0 && !runtime) {
                    EXPECT_EQ(LIST_DOS(t.path, FA_DIREC), std::vector<std::string>{t.dos}) << row;
                }
            }
        }
    }
}

} // namespace
