// DOS keeps the names of a directory it has read while the directory stays as it was; a change
// made behind its back must still be seen at once, and its own changes too, also where the
// directory's time stamps move in steps coarser than the time between two changes.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/dos/listing.h"
#include "platform/dos/testswitch.h"
#include "tests/support/dosfs.h"

namespace {

using namespace std::chrono_literals;

// On the host's own time stamps, and on stamps as a file system of 50 ms steps keeps them.
struct Listing : DosFs, testing::WithParamInterface<std::chrono::milliseconds> {
    void SetUp() override {
        DosFs::SetUp();
        DIRSTAMPS_ROUNDED(GetParam());
    }
    void TearDown() override { DIRSTAMPS_ROUNDED(0ms); }
};

INSTANTIATE_TEST_SUITE_P(Stamps, Listing, testing::Values(0ms, 50ms), [](const auto &info) {
    return "Step" + std::to_string(info.param.count());
});

TEST_P(Listing, SeesChangesMadeBehindItsBack) {
    c.write("A.ADD", "a");
    ASSERT_TRUE(WAIT_UNTIL_KEPT(c.path));
    ASSERT_EQ(LIST_DOS("*.ADD"), std::vector<std::string>{"A.ADD"});
    unsigned reads = DIRECTORY_READS();
    EXPECT_EQ(IFEXISTS(TESTSTR("A.ADD")), 1);
    EXPECT_EQ(DIRECTORY_READS(), reads) << "the directory is read again unchanged";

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

// As the catalogue's scan does it: each match opened while find next walks the list.
TEST_P(Listing, AFileMadeBesideTheProgramDuringAFindLoopIsSeen) {
    for (const char *name : {"A.ADD", "B.ADD", "C.ADD"}) c.write(name, name);
    ASSERT_TRUE(WAIT_UNTIL_KEPT(c.path));
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    int found = 0;
    for (dosret r = DOS_FINDFIRST(TESTSTR("*.ADD", 1), 0); !r.cf; r = DOS_FINDNEXT()) {
        std::string name = FARSTR(MK_FP(dta.seg, uint16_t(dta.off + DTA_NAME)));
        EXPECT_EQ(READ_DOS(name).data, name);
        if (found++ == 0) c.write("NEW.ADD", "new");
    }
    EXPECT_EQ(found, 3) << "the match list is the one read at find first";
    EXPECT_EQ(READ_DOS("NEW.ADD").data, "new");
    EXPECT_EQ(LIST_DOS("*.ADD").size(), 4u);
}

// The names of four directories are kept at once, as a program that goes between its directory
// and a few others finds them; a fifth takes the place of the one looked at longest ago.
TEST_F(DosFs, FourDirectoriesAreKeptAtOnce) {
    std::vector<std::string> dirs;
    for (const char *name : {"d1", "d2", "d3", "d4", "d5"}) {
        c.mkdir(name);
        dirs.push_back(c.at(name));
    }
    for (int i = 0; i < 4; i++) ASSERT_TRUE(WAIT_UNTIL_KEPT(dirs[size_t(i)])) << dirs[size_t(i)];
    auto reads_of = [](const std::vector<std::string> &look) {
        unsigned before = DIRECTORY_READS();
        hostentry e;
        for (const std::string &dir : look) LOOKUP_IN(dir, "NONE", e);
        return DIRECTORY_READS() - before;
    };
    EXPECT_EQ(reads_of({dirs[0], dirs[1], dirs[2], dirs[3], dirs[0], dirs[3]}), 0u);
    ASSERT_TRUE(WAIT_UNTIL_KEPT(dirs[4]));
    EXPECT_EQ(reads_of({dirs[1], dirs[2], dirs[3], dirs[4]}), 0u);
    EXPECT_EQ(reads_of({dirs[0]}), 1u);
}

// Within the step of the program's own change, a change from outside leaves the stamps as they
// were; once the step has passed, DOS reads the directory again.
TEST_P(Listing, AChangeFromOutsideRightAfterAnOwnOneIsSeenOnceTheStepHasPassed) {
    ASSERT_TRUE(WAIT_UNTIL_KEPT(c.path));
    dosret h = DOS_CREATE(TESTSTR("OWN.TMP"), 0);
    ASSERT_FALSE(h.cf);
    DOS_CLOSE(h.ax);
    c.write("OUTSIDE.TMP", "outside");
    EXPECT_TRUE(WAIT_FOR([] { return IFEXISTS(TESTSTR("OUTSIDE.TMP")) == 1; }));
    EXPECT_EQ(LIST_DOS("*.TMP").size(), 2u);
}

// A directory the program adds many names to after reading it: each is found by its name, the
// first of two case twins stays the one seen, and a search lists each once.
TEST_F(DosFs, NamesAddedToAReadDirectoryAreFoundByName) {
    for (const char *name : {"one.tmp", "TWO.tmp", "two.TMP"}) c.write(name, name);
    ASSERT_EQ(LIST_DOS("*.TMP").size(), 2u);
    std::vector<std::string> made;
    for (int i = 0; i < 200; i++) {
        made.push_back("N" + std::to_string(i) + ".TMP");
        dosret h = DOS_CREATE(TESTSTR(made.back()), 0);
        ASSERT_FALSE(h.cf) << made.back();
        DOS_CLOSE(h.ax);
    }
    for (const std::string &name : made) EXPECT_EQ(READ_DOS(name).err, 0) << name;
    std::vector<std::string> host = HOST_ORDER(c.path);
    bool upper = std::find(host.begin(), host.end(), "TWO.tmp") <
                 std::find(host.begin(), host.end(), "two.TMP");
    EXPECT_EQ(READ_DOS("two.tmp").data, upper ? "TWO.tmp" : "two.TMP");
    made.insert(made.end(), {"ONE.TMP", "TWO.TMP"});
    std::vector<std::string> listed = LIST_DOS("*.TMP");
    std::sort(listed.begin(), listed.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(listed, made);
}

// Stamps of two-second steps, as FAT keeps them: every change below lies within one step.
struct CoarseStamps : DosFs {
    void SetUp() override {
        DosFs::SetUp();
        DIRSTAMPS_ROUNDED(2s);
    }
    void TearDown() override { DIRSTAMPS_ROUNDED(0ms); }
};

// What DOS shows of the directory `sub` of C: ("" for the root) against the host: each of
// `names` opened reads as the host's first file of that DOS name, or is not found, and a search
// lists just those there.
void EXPECT_AS_ON_THE_HOST(const tempdir &c, const std::string &sub,
                           const std::vector<std::string> &names, const std::string &what) {
    std::string inside = sub.empty() ? "" : sub + "/";
    std::string dosdir = sub.empty() ? "" : sub + "\\";
    std::map<std::string, std::string> host; // DOS name -> contents of the first host file
    for (const std::string &h : HOST_ORDER(c.at(sub))) {
        std::string dos = DOSNAME_OF(h);
        if (!dos.empty() && !host.contains(dos)) host[dos] = c.read(inside + h);
    }
    std::vector<std::string> listed;
    for (const std::string &name : names) {
        opened o = READ_DOS(dosdir + name);
        if (host.contains(name)) {
            EXPECT_EQ(o.err, 0) << what << ": " << dosdir << name;
            EXPECT_EQ(o.data, host[name]) << what << ": " << dosdir << name;
            listed.push_back(name);
        } else {
            EXPECT_EQ(o.err, DOSERR_NOFILE) << what << ": " << dosdir << name;
        }
    }
    std::vector<std::string> searched = LIST_DOS(dosdir + "*.TMP");
    std::sort(searched.begin(), searched.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(searched, listed) << what << ": " << dosdir;
}

TEST_F(CoarseStamps, EachOwnChangeIsSeenAtOnce) {
    c.mkdir("SUB");
    c.write("twin.tmp", "one");
    c.write("TWIN.tmp", "other");
    auto create = [](const char *name) {
        dosret h = DOS_CREATE(TESTSTR(name), 0);
        return !h.cf && !DOS_CLOSE(h.ax).cf;
    };
    auto rename = [](const char *from, const char *to) {
        return !DOS_RENAME(TESTSTR(from), TESTSTR(to, 1)).cf;
    };
    auto remove = [](const char *name) { return !DOS_DELETE(TESTSTR(name)).cf; };
    struct change {
        const char *what;
        std::function<bool()> make;
    } changes[] = {
        {"create NEW.TMP", [&] { return create("NEW.TMP"); }},
        {"rename it OLD.TMP", [&] { return rename("NEW.TMP", "OLD.TMP"); }},
        {"move it into SUB", [&] { return rename("OLD.TMP", "SUB\\OLD.TMP"); }},
        {"move it back as NEW.TMP", [&] { return rename("SUB\\OLD.TMP", "NEW.TMP"); }},
        {"delete it", [&] { return remove("NEW.TMP"); }},
        {"delete the first of two case twins", [&] { return remove("TWIN.TMP"); }},
        {"delete the other", [&] { return remove("TWIN.TMP"); }},
        {"create their name anew", [&] { return create("TWIN.TMP"); }},
    };
    const std::vector<std::string> names = {"NEW.TMP", "OLD.TMP", "TWIN.TMP"};
    EXPECT_AS_ON_THE_HOST(c, "", names, "at first");
    for (const change &ch : changes) {
        ASSERT_TRUE(ch.make()) << ch.what;
        FAULT_CLEAR();
        EXPECT_AS_ON_THE_HOST(c, "", names, ch.what);
        EXPECT_AS_ON_THE_HOST(c, "SUB", names, ch.what);
        unsigned ops = FAULT_COUNT();
        // Read afresh, the directories give the same answers with the same host operations.
        BOOT_FOR_TEST(c.path);
        FAULT_CLEAR();
        EXPECT_AS_ON_THE_HOST(c, "", names, std::string(ch.what) + ", read afresh");
        EXPECT_AS_ON_THE_HOST(c, "SUB", names, std::string(ch.what) + ", read afresh");
        EXPECT_EQ(FAULT_COUNT(), ops) << ch.what;
    }
}

// Two drives on one host directory, reached by two paths: a change made through either is seen
// through both at once, within the step too.
// Within the step, look-ups by name keep the one reading of the directory, however many; a
// search of a pattern reads it again, and so lists a file written from outside right after the
// program's own change.
TEST_F(CoarseStamps, LookUpsWithinTheStepReadOnceAndASearchSeesAnOutsideChange) {
    for (int i = 0; i < 20; i++) c.write("F" + std::to_string(i) + ".TMP", "f");
    BOOT_FOR_TEST(c.path);
    for (int i = 0; i < 20; i++) EXPECT_EQ(READ_DOS("F" + std::to_string(i) + ".TMP").err, 0) << i;
    EXPECT_EQ(IFEXISTS(TESTSTR("NONE.TMP")), 0);
    // Once, and once more should the step end meanwhile.
    EXPECT_LE(DIRECTORY_READS(), 2u) << "the directory is read again at a look-up";

    dosret h = DOS_CREATE(TESTSTR("OWN.TMP"), 0);
    ASSERT_FALSE(h.cf);
    DOS_CLOSE(h.ax);
    c.write("OUTSIDE.TMP", "outside");
    EXPECT_EQ(LIST_DOS("*.TMP").size(), 22u);
    EXPECT_EQ(READ_DOS("OUTSIDE.TMP").data, "outside");
}

TEST_F(CoarseStamps, AChangeThroughOneDriveIsSeenThroughAnotherOnTheSameDirectory) {
    tempdir other;
    ASSERT_EQ(symlink(c.path.c_str(), other.at("game").c_str()), 0);
    DRIVE_MAP(3, other.at("game"));
    c.write("old.tmp", "old");
    auto create = [](const std::string &name) {
        dosret h = DOS_CREATE(TESTSTR(name), 0);
        return !h.cf && !DOS_CLOSE(h.ax).cf;
    };
    struct change {
        const char *what;
        std::function<bool()> make;
        std::vector<std::string> after;
    } changes[] = {
        {"create on C:", [&] { return create("C:\\NEW.TMP"); }, {"NEW.TMP", "OLD.TMP"}},
        {"create on D:", [&] { return create("D:\\TWO.TMP"); }, {"NEW.TMP", "OLD.TMP", "TWO.TMP"}},
        {"delete on C:",
         [] { return !DOS_DELETE(TESTSTR("C:\\TWO.TMP")).cf; },
         {"NEW.TMP", "OLD.TMP"}},
        {"rename on D:",
         [] { return !DOS_RENAME(TESTSTR("D:\\OLD.TMP"), TESTSTR("D:\\ANEW.TMP", 1)).cf; },
         {"ANEW.TMP", "NEW.TMP"}},
    };
    for (const change &ch : changes) {
        for (const char *drive : {"C:", "D:"})
            ASSERT_FALSE(LIST_DOS(std::string(drive) + "\\*.TMP").empty());
        ASSERT_TRUE(ch.make()) << ch.what;
        for (const char *drive : {"D:", "C:"}) {
            std::vector<std::string> listed = LIST_DOS(std::string(drive) + "\\*.TMP");
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, ch.after) << ch.what << ", seen on " << drive;
            for (const char *name : {"NEW.TMP", "TWO.TMP", "OLD.TMP", "ANEW.TMP"}) {
                bool there = std::find(ch.after.begin(), ch.after.end(), std::string(name)) !=
                             ch.after.end();
                EXPECT_EQ(READ_DOS(std::string(drive) + name).err, there ? 0 : DOSERR_NOFILE)
                    << ch.what << ", " << drive << name;
            }
        }
    }
}

} // namespace
