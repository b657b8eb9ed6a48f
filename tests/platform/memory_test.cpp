// DOS memory blocks, the far heap on them, and moving the file position.
#include "tests/platform/dosfs.h"

#include "platform/rtl/alloc.h"

namespace {

// The order matters: b stays allocated behind a, so freeing a leaves a hole of exactly 0x100
// paragraphs. The last request, 0x80, fits both the hole and the room behind b, and must get a's
// old segment.
TEST_F(DosFs, BlocksAreCarvedFromTheFreeMemoryAndGivenBack) {
    dosret a = DOS_ALLOC(0x100);
    dosret b = DOS_ALLOC(0x10);
    ASSERT_FALSE(a.cf);
    ASSERT_FALSE(b.cf);
    EXPECT_EQ(b.ax, a.ax + 0x100 + 1); // behind a's block and b's own header
    EXPECT_FALSE(DOS_FREE(a.ax).cf);
    EXPECT_FALSE(DOS_FREE(a.ax).cf) << "a block given back twice, as DOS takes it";
    EXPECT_EQ(DOS_FREE(uint16_t(b.ax + 1)).ax, DOSERR_BADBLOCK) << "a segment inside a block";
    EXPECT_EQ(DOS_ALLOC(0x80).ax, a.ax) << "the freed room is used first";
}

TEST_F(DosFs, TooLargeARequestGivesTheLargestFreeBlock) {
    // 0xFFFF paragraphs come to 1,048,560 bytes, more than conventional memory can hold, so this
    // request fails and serves to ask for the largest size.
    dosret r = DOS_ALLOC(0xFFFF);
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOMEMORY);
    ASSERT_GT(r.dx, 0x8000) << "most of conventional memory is free after loading";
    dosret all = DOS_ALLOC(r.dx);
    ASSERT_FALSE(all.cf);
    EXPECT_TRUE(DOS_ALLOC(1).cf);
    // Freed neighbours join again into one block.
    EXPECT_FALSE(DOS_FREE(all.ax).cf);
    EXPECT_FALSE(DOS_ALLOC(r.dx).cf);
}

TEST_F(DosFs, ABrokenChainIsReportedNotWalked) {
    dosret a = DOS_ALLOC(0x10);
    // A block's header is the paragraph just before it, hence a.ax - 1. Its first byte is the
    // signature, 'M' or 'Z' in a sound chain.
    pokeb(uint16_t(a.ax - 1), 0, 'X');
    EXPECT_EQ(DOS_ALLOC(0x10).ax, DOSERR_ARENA);
    EXPECT_EQ(DOS_FREE(a.ax).ax, DOSERR_ARENA);
}

TEST_F(DosFs, FarHeapBlocksLieAtOffsetFourAndCoverTheRequest) {
    farptr p = farmalloc(65024);
    ASSERT_FALSE(FP_ISNULL(p));
    EXPECT_EQ(FP_OFF(p), 4);
    farptr q = farmalloc(1);
    // The two pointers differ in segment, so only their linear addresses can be compared.
    EXPECT_GE(LINEAR(q), LINEAR(p) + 65024) << "the next block starts behind the whole request";
    free(p);
    // q still lies behind the hole, so the same size must fit it exactly.
    EXPECT_EQ(FP_SEG(farmalloc(65024)), FP_SEG(p));
    EXPECT_TRUE(FP_ISNULL(farmalloc(0x100000))) << "more than a megabyte";
    EXPECT_TRUE(FP_ISNULL(farmalloc(~0ul)));
    free(farptr{0, 0});
}

TEST_F(DosFs, SeekMovesThePositionWithinThirtyTwoBits) {
    c.write("DATA.BIN", "0123456789");
    dosret h = DOS_OPEN(TESTSTR("DATA.BIN"), 0);
    ASSERT_FALSE(h.cf);
    struct {
        uint8_t method;
        bool fails;
        int32_t offset;
        uint32_t position; // or the error, when `fails`
    } cases[] = {
        {0, false, 4, 4},
        {1, false, 2, 6},
        {1, false, -6, 0},
        {2, false, 0, 10},
        {2, false, -3, 7},
        {2, false, 5, 15}, // past the end is allowed
        {1, true, -100, DOSERR_SEEK},
        {3, true, 0, DOSERR_BADFUNCTION},
    };
    // The cases share one handle and build on each other: 4, then 2 more gives 6, then 6 back
    // gives 0. From 15, a move of -100 would land before the start and fails.
    for (const auto &t : cases) {
        dosret r = DOS_SEEK(h.ax, t.method, uint32_t(t.offset));
        EXPECT_EQ(r.cf, t.fails) << int(t.method) << " " << t.offset;
        // On success the new position comes back with its high word in dx and its low word in ax;
        // on failure ax alone holds the error.
        EXPECT_EQ(t.fails ? r.ax : uint32_t(r.dx) << 16 | r.ax, t.position)
            << int(t.method) << " " << t.offset;
    }
    farptr buf = TESTSTR("", 2);
    DOS_SEEK(h.ax, 0, 8);
    EXPECT_EQ(DOS_READ(h.ax, buf, 10).ax, 2);
    EXPECT_EQ(DOS_SEEK(h.ax + 1, 0, 0).ax, DOSERR_BADHANDLE);
    DOS_CLOSE(h.ax);
}

} // namespace
