// DOS memory blocks and the file search.
#include <algorithm>
#include <filesystem>

#include "doscalls/doscalls.h"
#include "tests/support/dosfs.h"

namespace {

// Checks how FMALLOC sizes and refuses blocks, how FFREE takes them back, and which names FINDFILE
// reports. The memory tests read a block's size from its control block and measure the free room
// by asking DOS for FFFFh paragraphs, a request that fails but reports the largest free block in
// dx. The search tests begin with a pattern and continue with a null pointer, so each result
// depends on the calls before it.
uint16_t LARGEST_FREE() {
    return DOS_ALLOC(0xFFFF).dx;
}

// The paragraphs the memory control block before a block's segment gives it.
uint16_t PARAS(farptr block) {
    return peek(uint16_t(block.seg - 1), 3);
}

TEST_F(DosFs, FmallocAsksForOneParagraphMoreThanTheWholeOnes) {
    // The size is count / 16 + 1 paragraphs, so an exact multiple gets a spare one: 16 bytes take
    // 2 and 65536 take 4096 + 1 = 4097. Even 0 bytes take 1.
    struct sizecase {
        uint32_t count;
        uint16_t paras;
    } cases[] = {{0, 1}, {1, 1}, {15, 1}, {16, 2}, {17, 2}, {65535, 4096}, {65536, 4097}};
    for (const sizecase &k : cases) {
        SCOPED_TRACE(k.count);
        farptr p = FMALLOC(uint16_t(k.count), uint16_t(k.count >> 16));
        ASSERT_FALSE(FP_ISNULL(p));
        EXPECT_EQ(p.off, 0);
        EXPECT_EQ(PARAS(p), k.paras);
        EXPECT_NE(FFREE(p.off, p.seg), -1);
    }
}

TEST_F(DosFs, FmallocRefusesWhatNoBlockCanHold) {
    uint16_t free = LARGEST_FREE();
    // Negative or FFFF0h and more: refused before DOS is asked, which 10000h paragraphs would
    // reach as a request for none.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x100000u, 0xFFFF0u}) {
        SCOPED_TRACE(count);
        EXPECT_TRUE(FP_ISNULL(FMALLOC(uint16_t(count), uint16_t(count >> 16))));
        EXPECT_EQ(LARGEST_FREE(), free);
    }
    // Counts a DOS block could hold, but the free memory does not.
    for (uint32_t count : {0xFFFEFu, uint32_t(free) * 16}) {
        // FFFEFh bytes come to FFFFh paragraphs, the most a request can express. The second count
        // needs free + 1 paragraphs, one more than there are.
        SCOPED_TRACE(count);
        EXPECT_TRUE(FP_ISNULL(FMALLOC(uint16_t(count), uint16_t(count >> 16))));
    }
    // With the extra paragraph this comes to exactly the free ones, so afterwards even a request
    // for 0 bytes, which needs one, must fail.
    farptr all = FMALLOC(uint16_t((free - 1) * 16), uint16_t((free - 1) * 16 >> 16));
    ASSERT_FALSE(FP_ISNULL(all));
    EXPECT_EQ(PARAS(all), free);
    EXPECT_TRUE(FP_ISNULL(FMALLOC(0, 0)));
}

TEST_F(DosFs, FfreeGivesBackOnlyABlock) {
    farptr p = FMALLOC(1000, 0);
    farptr q = FMALLOC(1000, 0);
    ASSERT_FALSE(FP_ISNULL(q));
    // The offset is not looked at.
    EXPECT_NE(FFREE(0x1234, p.seg), -1);
    EXPECT_NE(FFREE(p.off, p.seg), -1) << "a block given back twice, as DOS takes it";
    EXPECT_EQ(FFREE(0, uint16_t(q.seg + 1)), -1) << "a segment inside a block";
    EXPECT_EQ(FFREE(0, 0), -1) << "what a refused FMALLOC gave";
    EXPECT_EQ(FFREE(0, 0xB800), -1);
    // The block q behind it is still allocated, so p's room is a gap of just the size asked for.
    EXPECT_EQ(FMALLOC(1000, 0).seg, p.seg) << "the freed room is used again";
}

struct FindFile : DosFs {
    farptr dest = TESTSTR("", 7);
    std::string NAME() const { return FARSTR(dest, 13); }
    // One byte more than the 13 of a DOS name with its ending zero, so that a write past the field
    // shows.
    void FILL() const { std::memset(FARADDR(dest), 'X', 14); }
};

TEST_F(FindFile, FindsNormalFilesOnlyAndWritesTheNameEachTime) {
    c.write("one.txt", "1");
    c.write("TWO.TXT", "22");
    c.write("hidden.txt", "h");
    // Without the attribute the file would be an ordinary one and turn up as a third name.
    if (!SET_DOSATTRIB(c.at("hidden.txt"), "0x2")) GTEST_SKIP() << "no extended attributes";
    c.mkdir("SUBDIR");
    std::vector<std::string> found;
    FILL();
    ASSERT_EQ(FINDFILE(TESTSTR("*.*"), dest), 1);
    found.push_back(NAME());
    EXPECT_EQ(peekb(dest.seg, 13), 'X') << "13 bytes and no more";
    FILL();
    ASSERT_EQ(FINDFILE(farptr{0, 0}, dest), 1);
    found.push_back(NAME());
    std::string last = NAME();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
    // The end of the search still copies the name field, which holds the last name.
    FILL();
    // FILL has overwritten the name, so finding it there again proves that it was copied even
    // though the result is 0.
    EXPECT_EQ(FINDFILE(farptr{0, 0}, dest), 0);
    EXPECT_EQ(NAME(), last);
    EXPECT_EQ(FINDFILE(farptr{0, 0}, dest), 0);
    // The transfer address is back at its default in the program's prefix, so a search does not
    // leave it moved.
    EXPECT_EQ(DOS_GETDTA(), MK_FP(PSP_SEG, 0x80));
}

TEST_F(FindFile, PatternsAndPathsSelectWhatIsFound) {
    c.write("a.txt", "1");
    c.write("b.dat", "2");
    c.write("readonly.txt", "3");
    std::filesystem::permissions(c.at("readonly.txt"), std::filesystem::perms::owner_read);
    c.mkdir("sub");
    c.write("sub/inner.txt", "4");
    struct findcase {
        const char *pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.TXT", {"A.TXT", "READONLY.TXT"}},
        {"?.*", {"A.TXT", "B.DAT"}},
        {"SUB\\*.*", {"INNER.TXT"}},
        {"C:\\SUB\\INNER.TXT", {"INNER.TXT"}},
        {"SUB", {}},
        {"*.XYZ", {}},
        {"NODIR\\*.*", {}},
        {"E:\\*.*", {}},
    };
    for (const findcase &k : cases) {
        SCOPED_TRACE(k.pattern);
        std::vector<std::string> names;
        // The limit of ten names ends the loop should a search never finish; no case expects more
        // than two.
        for (uint16_t r = FINDFILE(TESTSTR(k.pattern), dest); r == 1 && names.size() < 10;
             r = FINDFILE(farptr{0, 0}, dest))
            names.push_back(NAME());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, k.names);
    }
}

TEST_F(FindFile, ContinuingWithNoSearchBegunFindsNothing) {
    // With a file present, the 0 comes from the missing search and not from an empty directory.
    c.write("a.txt", "1");
    EXPECT_EQ(FINDFILE(farptr{0, 0}, dest), 0);
}

} // namespace
