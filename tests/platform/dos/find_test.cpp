// Find first and find next through the DTA, and the runtime's findfirst/findnext on them.
#include "tests/support/dosfs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <unistd.h>

#include "platform/rtl/dir.h"

namespace {

// A search here is started by DOS_FINDFIRST, which fills the DTA last named to DOS_SETDTA, and
// DOS_FINDNEXT then moves that same DTA on to the next match. The tests read the results back from
// the DTA's fields, or collect whole listings with LIST_DOS. Since the order of a host directory
// is not known beforehand, expected names are taken from the host's own listing or compared
// unordered where several files could match. The later tests check what a search under way depends
// on: its match list, the bytes in its DTA, and the other searches running beside it.
struct FindFirst : DosFs {};

// The sum is cut to 16 bits, so an offset past 0xFFFF wraps within the segment and the segment is
// unchanged.
farptr FIELD(farptr dta, uint16_t field) {
    return MK_FP(dta.seg, uint16_t(dta.off + field));
}
// The name comes back as a string of its own, so it outlives the next find call, which overwrites
// the DTA.
std::string NAME_AT(farptr dta) {
    return FARSTR(FIELD(dta, DTA_NAME));
}

// The DOS names of a host directory's visible entries in its own order: what a search must
// report, in that order.
std::vector<std::string> DOS_ORDER(const std::string &dir) {
    std::vector<std::string> out;
    // Host names for which DOSNAME_OF gives an empty string are left out. Two host names with one
    // DOS name would both be listed; the tests here create no such pair.
    for (const std::string &n : HOST_ORDER(dir))
        if (!DOSNAME_OF(n).empty()) out.push_back(DOSNAME_OF(n));
    return out;
}

TEST_F(FindFirst, WildcardsSelectInHostDirectoryOrder) {
    for (const char *n :
         {"tonea.add", "toneb.add", "tone.add", "toneab.add", "tonea.adv", "readme", "read.me"})
        c.write(n, "x");
    std::vector<std::string> all = DOS_ORDER(c.path);
    // Filters the full listing rather than spelling out a result, so the expected names keep the
    // host's order.
    auto only = [&](auto keep) {
        std::vector<std::string> v;
        std::copy_if(all.begin(), all.end(), std::back_inserter(v), keep);
        return v;
    };
    EXPECT_EQ(LIST_DOS("*.*"), all);
    // A ? at the end of the name part also matches no character: TONE.ADD is found along with
    // TONEA.ADD, while TONEAB.ADD is one letter too long and TONEA.ADV has another extension.
    EXPECT_EQ(LIST_DOS("tone?.add"), only([](const std::string &n) {
                  return n == "TONEA.ADD" || n == "TONEB.ADD" || n == "TONE.ADD";
              }));
    // The pattern finds READ.ME and also README: *.* does not demand an extension.
    EXPECT_EQ(LIST_DOS("C:\\READ*.*"),
              only([](const std::string &n) { return n.starts_with("READ"); }));
    // Without a dot the pattern asks for an empty extension, which README alone has.
    EXPECT_EQ(LIST_DOS("*"), std::vector<std::string>{"README"});
    EXPECT_EQ(LIST_DOS("toneab.addx"), std::vector<std::string>{"TONEAB.ADD"}); // cut to 8.3
}

TEST_F(FindFirst, FindFirstErrors) {
    c.write("a.txt", "x");
    // The error tells two failures apart: a directory that exists but holds no match gives
    // DOSERR_NOMOREFILES, while an unreachable directory or drive gives DOSERR_NOPATH, as does
    // climbing above the root. An empty pattern and one with nothing before its dot count as bad
    // paths too.
    struct {
        const char *pattern;
        uint16_t err;
    } cases[] = {
        {"*.DAT", DOSERR_NOMOREFILES}, {"NOSUCH\\*.*", DOSERR_NOPATH},
        {"..\\*.*", DOSERR_NOPATH},    {"Q:\\*.*", DOSERR_NOPATH},
        {".", DOSERR_NOMOREFILES}, // the root has no entry of its own
        {"\\", DOSERR_NOMOREFILES},    {"", DOSERR_NOPATH},
        {".ADD", DOSERR_NOPATH},
    };
    for (const auto &t : cases) {
        DOS_SETDTA(TESTSTR("", 3));
        dosret r = DOS_FINDFIRST(TESTSTR(t.pattern, 1), 0);
        EXPECT_TRUE(r.cf) << t.pattern;
        EXPECT_EQ(r.ax, t.err) << t.pattern;
    }
}

// NORMAL and RDONLY are plain files; HIDDEN, SYSTEM and BOTH carry those bits; SUBDIR is a
// directory and HIDSUB a hidden one.
class DosAttrib : public DosFs {
  protected:
    void SetUp() override {
        DosFs::SetUp();
        for (const char *n : {"normal.txt", "rdonly.txt", "hidden.txt", "system.txt", "both.txt"})
            c.write(n, "x");
        c.mkdir("subdir");
        c.mkdir("hidsub");
        // No DOS attribute is stored for this file; its read-only bit has to come from the host's
        // permissions.
        ASSERT_EQ(chmod(c.at("rdonly.txt").c_str(), 0444), 0);
        // The first attribute written shows whether the file system can store them at all. If not,
        // the tests are skipped; after it succeeds, a refusal below is a failure.
        if (!SET_DOSATTRIB(c.at("hidden.txt"), "0x2"))
            GTEST_SKIP() << "the file system refuses user extended attributes";
        ASSERT_TRUE(SET_DOSATTRIB(c.at("system.txt"), "0x4"));
        ASSERT_TRUE(SET_DOSATTRIB(c.at("both.txt"), "0x6"));
        ASSERT_TRUE(SET_DOSATTRIB(c.at("hidsub"), "0x2"));
    }
};

TEST_F(DosAttrib, SearchAttributeAddsHiddenSystemAndDirectories) {
    using found = std::map<std::string, int>;
    const found plain = {{"NORMAL.TXT", 0x20}, {"RDONLY.TXT", 0x21}};
    auto with = [&](found more) {
        more.insert(plain.begin(), plain.end());
        return more;
    };
    struct {
        uint16_t attrib;
        found want;
    } cases[] = {
        {0, plain},
        {FA_RDONLY | FA_ARCH, plain},
        {FA_HIDDEN, with({{"HIDDEN.TXT", 0x22}})},
        {FA_SYSTEM, with({{"SYSTEM.TXT", 0x24}})},
        {FA_HIDDEN | FA_SYSTEM,
         with({{"HIDDEN.TXT", 0x22}, {"SYSTEM.TXT", 0x24}, {"BOTH.TXT", 0x26}})},
        {FA_DIREC, with({{"SUBDIR", 0x10}})},
        {FA_DIREC | FA_HIDDEN, with({{"SUBDIR", 0x10}, {"HIDSUB", 0x12}, {"HIDDEN.TXT", 0x22}})},
    };
    farptr dta = TESTSTR("", 3);
    // By the kernel's call of a name in a directory, and by the directory's name where it has none.
    for (bool byname : {false, true}) {
        XATTRS_BY_NAME(byname);
        for (const auto &t : cases) {
            DOS_SETDTA(dta);
            found got;
            for (dosret r = DOS_FINDFIRST(TESTSTR("*.*", 1), t.attrib); !r.cf; r = DOS_FINDNEXT())
                got[NAME_AT(dta)] = peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB));
            EXPECT_EQ(got, t.want)
                << "search attribute " << t.attrib << (byname ? ", by name" : "");
        }
    }
    XATTRS_BY_NAME(false);
    EXPECT_EQ(READ_DOS("HIDDEN.TXT").data, "x"); // hidden from searches, not from opens
}

// A zone away from UTC for the length of a test, so that local time shows.
struct zone {
    // A copy, because the pointer from getenv need not stay valid once setenv has changed the
    // variable.
    std::string saved;
    // Tells an unset TZ from an empty one, so the destructor can put back either.
    bool had;
    explicit zone(const char *tz) : had(std::getenv("TZ") != nullptr) {
        if (had) saved = std::getenv("TZ");
        setenv("TZ", tz, 1);
        tzset();
    }
    // Runs also when a failed ASSERT leaves the test early, so the zone does not leak into later
    // tests.
    ~zone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

// Where a file system keeps no user attributes at all, as /proc keeps none, none is asked for
// a name: its files are plain ones. Where it keeps them, the probe says so.
TEST_F(FindFirst, AFileSystemWithoutUserAttributesHasPlainFiles) {
    hosttree proc;
    if (HOSTFILE_TREE("/proc/self", proc) != 0) GTEST_SKIP() << "skipped: no /proc here";
    EXPECT_FALSE(HOSTFILE_XATTRS(proc.root.fd));
    c.write("x.txt", "x");
    if (SET_DOSATTRIB(c.at("x.txt"), "0x2")) {
        hosttree here;
        ASSERT_EQ(HOSTFILE_TREE(c.path, here), 0);
        EXPECT_TRUE(HOSTFILE_XATTRS(here.root.fd));
    }
    DRIVE_MAP(3, "/proc/self");
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("D:\\COMM", 1), 0).cf);
    EXPECT_EQ(NAME_AT(dta), "COMM"); // of mode 0644
    EXPECT_EQ(peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB)), FA_ARCH);
}

TEST_F(FindFirst, DtaHoldsAttributeTimeDateSizeAndName) {
    zone eastern("EST5EDT,M3.2.0,M11.1.0");
    struct {
        const char *host;
        time_t mtime;
        off_t size;
        uint16_t time, date;
        uint32_t dossize;
    } cases[] = {
        {"known.dat", LOCAL(1994, 6, 15, 13, 45, 31), 1234, 13 << 11 | 45 << 5 | 15,
         14 << 9 | 6 << 5 | 15, 1234},
        {"y2k.dat", LOCAL(2000, 2, 29, 23, 59, 58), 0, 23 << 11 | 59 << 5 | 29,
         20 << 9 | 2 << 5 | 29, 0},
        {"old.dat", 0, 1, 0, 1 << 5 | 1, 1}, // before 1980: its first day
        {"first.dat", LOCAL(1980, 6, 15, 8, 30, 10), 3, 8 << 11 | 30 << 5 | 5, 0 << 9 | 6 << 5 | 15,
         3}, // 1980 itself, as it is
        {"huge.dat", LOCAL(2107, 6, 1, 0, 0, 0), off_t(5) << 30, 0, 127 << 9 | 6 << 5 | 1,
         0xFFFFFFFFu},
        {"far.dat", LOCAL(2150, 1, 1, 12, 0, 0), 2, 23 << 11 | 59 << 5 | 29,
         127 << 9 | 12 << 5 | 31, 2}, // after 2107: its last moment
    };
    farptr dta = TESTSTR("", 3);
    for (const auto &t : cases) {
        c.write(t.host, "");
        ASSERT_EQ(truncate(c.at(t.host).c_str(), t.size), 0);
        struct timespec times[2] = {{t.mtime, 0}, {t.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, c.at(t.host).c_str(), times, 0), 0);

        DOS_SETDTA(dta);
        ASSERT_FALSE(DOS_FINDFIRST(TESTSTR(t.host, 1), 0).cf) << t.host;
        EXPECT_EQ(peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB)), FA_ARCH) << t.host;
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_TIME)), t.time) << t.host;
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_DATE)), t.date) << t.host;
        uint32_t size = peek(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD)) |
                        uint32_t(peek(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD + 2))) << 16;
        EXPECT_EQ(size, t.dossize) << t.host;
        EXPECT_EQ(NAME_AT(dta), DOSNAME_OF(t.host));
    }
}

TEST_F(FindFirst, MatchListIsReadOnceAtFindFirst) {
    c.write("a.txt", "x");
    c.write("b.txt", "x");
    // Taken before the search starts, so it lacks the two files added while the search is under
    // way.
    std::vector<std::string> before = DOS_ORDER(c.path);
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("*.TXT", 1), 0).cf);
    std::vector<std::string> got{NAME_AT(dta)};
    c.write("c.txt", "x");
    c.write("d.txt", "x");
    for (dosret r = DOS_FINDNEXT(); !r.cf; r = DOS_FINDNEXT()) got.push_back(NAME_AT(dta));
    EXPECT_EQ(got, before);
    // Asking again after the end must repeat the error, not start the list over.
    for (int i = 0; i < 2; i++) {
        dosret r = DOS_FINDNEXT();
        EXPECT_TRUE(r.cf);
        EXPECT_EQ(r.ax, DOSERR_NOMOREFILES);
    }
}

// The names are those of find first, each reported as it stands when find next comes to it: one
// removed meanwhile is passed by, one grown shows its new size.
TEST_F(FindFirst, FindNextReportsEachNameAsItStandsThen) {
    for (const char *n : {"a.txt", "b.txt", "c.txt"}) c.write(n, "x");
    std::vector<std::string> order = HOST_ORDER(c.path);
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("*.TXT", 1), 0).cf);
    EXPECT_EQ(NAME_AT(dta), DOSNAME_OF(order[0]));
    ASSERT_EQ(unlink(c.at(order[1]).c_str()), 0);
    c.write(order[2], "grown");
    ASSERT_FALSE(DOS_FINDNEXT().cf);
    EXPECT_EQ(NAME_AT(dta), DOSNAME_OF(order[2]));
    EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD)), 5);
    EXPECT_EQ(DOS_FINDNEXT().ax, DOSERR_NOMOREFILES);
}

TEST_F(FindFirst, FindNextContinuesFromWhatTheDtaHolds) {
    for (const char *n : {"a.txt", "b.txt", "c.txt"}) c.write(n, "x");
    std::vector<std::string> order = DOS_ORDER(c.path);
    farptr dta = TESTSTR("", 3), copy = TESTSTR("", 5);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("*.TXT", 1), 0).cf);
    ASSERT_FALSE(DOS_FINDNEXT().cf);
    EXPECT_EQ(NAME_AT(dta), order[1]);
    // Both DTAs now stand at the second match, so each has one match left to give.
    std::memcpy(FARADDR(copy), FARADDR(dta), DTA_SIZE);

    // The copy runs to the end on its own...
    DOS_SETDTA(copy);
    ASSERT_FALSE(DOS_FINDNEXT().cf);
    EXPECT_EQ(NAME_AT(copy), order[2]);
    EXPECT_TRUE(DOS_FINDNEXT().cf);
    EXPECT_EQ(NAME_AT(dta), order[1]);

    // ...and the original goes on from where it stood.
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDNEXT().cf);
    EXPECT_EQ(NAME_AT(dta), order[2]);
    dosret r = DOS_FINDNEXT();
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOMOREFILES);

    // All zeroes must read as a search with nothing left, not as a position in some other search's
    // list.
    std::memset(FARADDR(dta), 0, DTA_SIZE); // a DTA no search filled
    r = DOS_FINDNEXT();
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOMOREFILES);
}

// Sixteen searches go on side by side, as a program walking a directory tree nests them; a new
// one takes the place of a finished search rather than of one under way.
TEST_F(FindFirst, SixteenSearchesGoOnAtOnce) {
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"}) c.write(n, "x");
    std::vector<std::string> order = DOS_ORDER(c.path);
    // The DTAs lie 64 bytes apart, which is more than the 43 bytes a DTA takes, so neighbours do
    // not overlap.
    auto dta = [](int i) { return MK_FP(uint16_t(MEMTOP_SEG + 0x500), uint16_t(i * 64)); };
    auto first = [&](int i) {
        DOS_SETDTA(dta(i));
        return !DOS_FINDFIRST(TESTSTR("*.TXT", 1), 0).cf;
    };
    // Gives the error as text in place of a name, so one comparison covers both outcomes; 18 is
    // "no more files".
    auto next = [&](int i) {
        DOS_SETDTA(dta(i));
        dosret r = DOS_FINDNEXT();
        return r.cf ? "error " + std::to_string(r.ax) : NAME_AT(dta(i));
    };
    for (int i = 0; i < 16; i++) ASSERT_TRUE(first(i)) << i;
    for (int i = 0; i < 16; i++) EXPECT_EQ(next(i), order[1]) << i;
    // With four files, find first and three find nexts use up the list; the fourth find next
    // reports the end and so finishes search 5.
    EXPECT_EQ(next(5), order[2]);
    EXPECT_EQ(next(5), order[3]);
    EXPECT_EQ(next(5), "error 18") << "finished";
    ASSERT_TRUE(first(16)); // in the finished one's place
    EXPECT_EQ(next(0), order[2]);
    // Search 5 is skipped because its place went to search 16. The others must still stand where
    // they were, which shows that none of them was displaced.
    for (int i = 1; i < 16; i++) {
        if (i == 5) continue;
        EXPECT_EQ(next(i), order[2]) << i;
    }
    EXPECT_EQ(next(16), order[1]);
    // Sixteen searches are unfinished here, counting search 16 in the place of 5. The new one must
    // still start and go on; which older one gives way is not checked.
    ASSERT_TRUE(first(17)) << "one more while all are under way";
    EXPECT_EQ(next(17), order[1]);
}

TEST_F(FindFirst, RuntimeSearchMirrorsDosAndLeavesTheDtaAlone) {
    for (const char *n : {"a.txt", "b.txt", "one.dat", "two.dat"}) c.write(n, "12345");
    std::vector<std::string> all = DOS_ORDER(c.path), txt, dat;
    for (const std::string &n : all) (n.ends_with(".TXT") ? txt : dat).push_back(n);

    // The program's own search runs in its DTA alongside the runtime's.
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("*.DAT", 1), 0).cf);
    // A snapshot of the whole DTA, compared after each runtime call: the runtime must leave both
    // the DTA's address and its bytes as the program had them.
    std::vector<uint8_t> held(FARADDR(dta), FARADDR(dta) + DTA_SIZE);

    ffblk ff{};
    std::vector<std::string> rtl;
    for (int r = findfirst("*.txt", &ff, 0); r == 0; r = findnext(&ff)) {
        EXPECT_EQ(ff.ff_attrib, FA_ARCH);
        EXPECT_EQ(ff.ff_fsize, 5u);
        rtl.push_back(ff.ff_name);
        EXPECT_EQ(DOS_GETDTA(), dta);
        EXPECT_TRUE(std::equal(held.begin(), held.end(), FARADDR(dta)));
    }
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(rtl, txt);

    // The program's search resumes from its first match after the runtime's has run to its end,
    // and must still yield all the .DAT files.
    std::vector<std::string> own{NAME_AT(dta)};
    while (!DOS_FINDNEXT().cf) own.push_back(NAME_AT(dta));
    EXPECT_EQ(own, dat);
    EXPECT_EQ(findfirst("*.EXE", &ff, 0), -1);
}

TEST_F(FindFirst, SubdirectorySearchesBeginWithDotAndDotDot) {
    c.mkdir("sub");
    c.write("sub/a.txt", "x");
    const time_t stamp = LOCAL(2001, 2, 3, 4, 5, 6);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, c.at("sub").c_str(), times, 0), 0);
    using names = std::vector<std::string>;
    struct {
        const char *pattern;
        uint16_t attrib;
        names want;
    } cases[] = {
        {"SUB\\*.*", FA_DIREC, {".", "..", "A.TXT"}},
        {"C:\\SUB\\*.*", FA_DIREC | FA_HIDDEN, {".", "..", "A.TXT"}},
        {"SUB\\*.*", 0, {"A.TXT"}},
        {"SUB\\*", FA_DIREC, {".", ".."}},
        {"SUB\\?", FA_DIREC, {"."}},
        {"SUB\\??", FA_DIREC, {".", ".."}},
        {"SUB\\A*.*", FA_DIREC, {"A.TXT"}},
        {"*.*", FA_DIREC, {"SUB"}},    // a drive's root has neither
        {"SUB\\.", FA_DIREC, {"SUB"}}, // a directory named through its own . is its entry
        {"SUB\\.", 0, {}},
        {"\\SUB\\\\.", FA_DIREC, {"SUB"}},
        {"SUB\\A.TXT\\.", FA_DIREC, {}}, // a file is no directory
        {"SUB\\..", FA_DIREC, {}},       // the root, which no directory holds
        {".", FA_DIREC, {}},
        {"SUB\\\\*.TXT", 0, {"A.TXT"}},
    };
    for (const auto &t : cases) EXPECT_EQ(LIST_DOS(t.pattern, t.attrib), t.want) << t.pattern;
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("SUB")).cf);
    EXPECT_EQ(LIST_DOS(".", FA_DIREC), std::vector<std::string>{"SUB"});
    EXPECT_EQ(LIST_DOS("..", FA_DIREC), std::vector<std::string>{});
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("\\")).cf);

    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("SUB\\*.*", 1), FA_DIREC).cf);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB)), FA_DIREC);
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_TIME)), DOS_STAMP(stamp).time);
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_DATE)), DOS_STAMP(stamp).date);
        EXPECT_EQ(peekl(MK_FP(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD))), 0u);
        ASSERT_FALSE(DOS_FINDNEXT().cf);
    }
}

TEST_F(FindFirst, ALabelSearchFindsNoLabel) {
    c.write("a.txt", "x");
    c.mkdir("sub");
    // A search for the label alone skips files and directories, even with archive and read-only
    // bits added, and ends without a match. A path that does not exist is still reported as such.
    struct {
        const char *pattern;
        uint16_t attrib, end;
    } cases[] = {
        {"*.*", FA_LABEL, DOSERR_NOMOREFILES},
        {"*.*", FA_LABEL | FA_ARCH | FA_RDONLY, DOSERR_NOMOREFILES},
        {"SUB\\*.*", FA_LABEL, DOSERR_NOMOREFILES},
        {"NOSUCH\\*.*", FA_LABEL, DOSERR_NOPATH},
    };
    for (const auto &t : cases) {
        // Receives the error that ended the listing, which tells an empty result from a bad path.
        uint16_t end = 0;
        EXPECT_EQ(LIST_DOS(t.pattern, t.attrib, &end), std::vector<std::string>{}) << t.pattern;
        EXPECT_EQ(end, t.end) << t.pattern;
    }
    // With other bits the label is one more kind of entry, which is not there.
    std::vector<std::string> all = LIST_DOS("*.*", FA_LABEL | FA_DIREC);
    // Sorted because the host may list the file and the directory in either order.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"A.TXT", "SUB"}));
}

} // namespace
