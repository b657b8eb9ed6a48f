// The far heap on DOS's memory blocks.
#include "tests/support/dosfs.h"

#include "platform/rtl/alloc.h"

namespace {

// An empty fixture, so that these tests run under their own suite name on DosFs's set-up.
struct FarHeap : DosFs {};

TEST_F(FarHeap, FarHeapBlocksLieAtOffsetFourAndCoverTheRequest) {
    farptr p = farmalloc(65024);
    ASSERT_FALSE(FP_ISNULL(p));
    EXPECT_EQ(FP_OFF(p), 4);
    farptr q = farmalloc(1);
    EXPECT_GE(LINEAR(q), LINEAR(p) + 65024) << "the next block starts behind the whole request";
    free(p);
    EXPECT_EQ(FP_SEG(farmalloc(65024)), FP_SEG(p));
    EXPECT_TRUE(FP_ISNULL(farmalloc(0x100000))) << "more than a megabyte";
    // With the largest size there is, adding a header or rounding up would wrap round to a small
    // request.
    EXPECT_TRUE(FP_ISNULL(farmalloc(~0ul)));
    free(farptr{0, 0});
}

} // namespace
