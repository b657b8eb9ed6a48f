// What a directory shows DOS beside its files: "." and ".." in a subdirectory, no volume label,
// and the renames of directories and read-only files.
#include "tests/platform/dosfs.h"

#include <fcntl.h>

namespace {

// Checks DOS searches and renames from both sides: what the call answers, and what then stands in
// the host directory behind the drive. Each test builds its tree through `c` first, then works on
// it by DOS names alone. Searches mostly go through LIST_DOS, but one walks the DTA by hand to see
// the fields beside the name. Renames go straight to the DOS service, so the carry flag and the
// error in ax can both be checked. Later steps often start from the names earlier ones left, so
// their order matters.
dosret RENAME(const std::string &from, const std::string &to) {
    return DOS_RENAME(TESTSTR(from, 1), TESTSTR(to, 4));
}

TEST_F(DosFs, SubdirectorySearchesBeginWithDotAndDotDot) {
    c.mkdir("sub");
    c.write("sub/a.txt", "x");
    const time_t stamp = LOCAL(2001, 2, 3, 4, 5, 6);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    // Stamped only after a.txt is written, since making an entry in sub would renew its
    // modification time.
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
        {"*.*", FA_DIREC, {"SUB"}}, // a drive's root has neither
    };
    // Compared unsorted: the dot entries must come first, in this order.
    for (const auto &t : cases) EXPECT_EQ(LIST_DOS(t.pattern, t.attrib), t.want) << t.pattern;

    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    ASSERT_FALSE(DOS_FINDFIRST(TESTSTR("SUB\\*.*", 1), FA_DIREC).cf);
    // The first pass looks at "." and the second at "..", both carrying SUB's own stamp. The
    // second FINDNEXT must still succeed, as A.TXT follows.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(peekb(dta.seg, uint16_t(dta.off + DTA_ATTRIB)), FA_DIREC);
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_TIME)), DOS_TIME(stamp));
        EXPECT_EQ(peek(dta.seg, uint16_t(dta.off + DTA_DATE)), DOS_DATE(stamp));
        EXPECT_EQ(peekl(MK_FP(dta.seg, uint16_t(dta.off + DTA_SIZEFIELD))), 0u);
        ASSERT_FALSE(DOS_FINDNEXT().cf);
    }
}

TEST_F(DosFs, ALabelSearchFindsNoLabel) {
    c.write("a.txt", "x");
    c.mkdir("sub");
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
        uint16_t end = 0;
        EXPECT_EQ(LIST_DOS(t.pattern, t.attrib, &end), std::vector<std::string>{}) << t.pattern;
        EXPECT_EQ(end, t.end) << t.pattern;
    }
    // With other bits the label is one more kind of entry, which is not there.
    std::vector<std::string> all = LIST_DOS("*.*", FA_LABEL | FA_DIREC);
    // The host lists a directory in no fixed order.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"A.TXT", "SUB"}));
}

TEST_F(DosFs, AReadOnlyFileIsRenamedAndStaysReadOnly) {
    c.write("zttitle.snd", "sound");
    ASSERT_EQ(chmod(c.at("zttitle.snd").c_str(), 0444), 0);
    c.mkdir("sub");
    EXPECT_FALSE(RENAME("ZTTITLE.SND", "ZTTITLE.HLD").cf);
    // A file may change directory, which a directory may not.
    EXPECT_FALSE(RENAME("ZTTITLE.HLD", "SUB\\ZTTITLE.HLD").cf);
    EXPECT_EQ(c.read("sub/ZTTITLE.HLD"), "sound");
    EXPECT_FALSE(c.exists("zttitle.snd"));
    dosret r = DOS_OPEN(TESTSTR("SUB\\ZTTITLE.HLD"), 2);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
    r = DOS_DELETE(TESTSTR("SUB\\ZTTITLE.HLD"));
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_ACCESS);
}

TEST_F(DosFs, ADirectoryIsRenamedWithinItsParentOnly) {
    c.mkdir("games");
    c.write("games/zt.xmi", "music");
    c.mkdir("other");
    c.mkdir("other/deep");
    tempdir d;
    DRIVE_MAP(3, d.path);
    // The refused rows come first and leave GAMES and OTHER\DEEP in place for the two that
    // succeed.
    struct {
        const char *from, *to;
        uint16_t err; // 0: renamed
    } cases[] = {
        {"GAMES", "OTHER\\GAMES", DOSERR_ACCESS},
        {"GAMES", "OTHER", DOSERR_ACCESS},
        {"GAMES", "D:\\GAMES", DOSERR_NOTSAMEDEVICE},
        {"OTHER\\DEEP", "DEEP", DOSERR_ACCESS},
        {"GAMES", "zgame.old", 0},
        {"C:\\OTHER\\DEEP", "OTHER\\DEEPER", 0},
    };
    for (const auto &t : cases) {
        dosret r = RENAME(t.from, t.to);
        EXPECT_EQ(r.cf, t.err != 0) << t.from << " to " << t.to;
        // ax holds an error code only when carry is set, so a success counts as 0.
        EXPECT_EQ(r.cf ? r.ax : 0, t.err) << t.from << " to " << t.to;
    }
    EXPECT_EQ(READ_DOS("ZGAME.OLD\\ZT.XMI").data, "music");
    EXPECT_EQ(LIST_DOS("OTHER\\*.*", FA_DIREC), (std::vector<std::string>{".", "..", "DEEPER"}));
    EXPECT_TRUE(HOST_ORDER(d.path).empty());

    // The current directory, or one that holds it, keeps its name.
    ASSERT_FALSE(DOS_CHDIR(TESTSTR("OTHER\\DEEPER")).cf);
    // C:\OTHER would stay in the root, so only the current directory below it explains that
    // refusal.
    for (const char *from : {"C:\\OTHER", "C:\\OTHER\\DEEPER", "..\\DEEPER"}) {
        dosret r = RENAME(from, "C:\\MOVED");
        EXPECT_TRUE(r.cf) << from;
        EXPECT_EQ(r.ax, DOSERR_ACCESS) << from;
    }
    // A directory that doesn't hold the current one can still be renamed.
    EXPECT_FALSE(RENAME("C:\\ZGAME.OLD", "C:\\GAMES").cf);
    EXPECT_TRUE(c.exists("GAMES/zt.xmi"));
}

} // namespace
