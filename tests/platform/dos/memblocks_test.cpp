// DOS memory blocks on the memory control block chain.
#include "tests/support/dosfs.h"

namespace {

// Allocates and frees blocks through DOS_ALLOC and DOS_FREE and checks the segments, sizes and
// error codes they return. Sizes count 16-byte paragraphs, and a block's header takes the one
// paragraph below the segment handed out.
struct MemoryBlocks : DosFs {};

TEST_F(MemoryBlocks, BlocksAreCarvedFromTheFreeMemoryAndGivenBack) {
    dosret a = DOS_ALLOC(0x100);
    dosret b = DOS_ALLOC(0x10);
    ASSERT_FALSE(a.cf);
    ASSERT_FALSE(b.cf);
    EXPECT_EQ(b.ax, a.ax + 0x100 + 1); // behind a's block and b's own header
    EXPECT_FALSE(DOS_FREE(a.ax).cf);
    EXPECT_FALSE(DOS_FREE(a.ax).cf) << "a block given back twice, as DOS takes it";
    EXPECT_EQ(DOS_FREE(uint16_t(b.ax + 1)).ax, DOSERR_BADBLOCK) << "a segment inside a block";
    // 0x80 paragraphs fit in the 0x100 that a gave back, so a's old segment returns, not one
    // behind b.
    EXPECT_EQ(DOS_ALLOC(0x80).ax, a.ax) << "the freed room is used first";
}

TEST_F(MemoryBlocks, TooLargeARequestGivesTheLargestFreeBlock) {
    dosret r = DOS_ALLOC(0xFFFF);
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOSERR_NOMEMORY);
    ASSERT_GT(r.dx, 0x8000) << "most of conventional memory is free after loading";
    // The size reported in dx leaves out the header, so asking for exactly that much succeeds.
    dosret all = DOS_ALLOC(r.dx);
    ASSERT_FALSE(all.cf);
    EXPECT_EQ(all.ax + r.dx, MEMTOP_SEG) << "it ends where conventional memory ends";
    dosret full = DOS_ALLOC(1);
    EXPECT_TRUE(full.cf);
    EXPECT_EQ(full.ax, DOSERR_NOMEMORY);
    EXPECT_EQ(full.dx, 0) << "no free block is left at all";
    // Freed neighbours join again into one block.
    EXPECT_FALSE(DOS_FREE(all.ax).cf);
    EXPECT_FALSE(DOS_ALLOC(r.dx).cf);
}

TEST_F(MemoryBlocks, ABrokenChainIsReportedNotWalked) {
    dosret a = DOS_ALLOC(0x10);
    // A header starts with M, or Z in the last block; X is neither, so both calls below fail.
    pokeb(uint16_t(a.ax - 1), 0, 'X');
    EXPECT_EQ(DOS_ALLOC(0x10).ax, DOSERR_ARENA);
    EXPECT_EQ(DOS_FREE(a.ax).ax, DOSERR_ARENA);
}

} // namespace
