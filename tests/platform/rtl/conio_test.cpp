// The runtime's formatted console output at the edge of its buffer.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "platform/bios/video.h"
#include "platform/machine/memory.h"
#include "platform/rtl/rtl.h"
#include "textwin/conio.h"

namespace {

// Output is cut to 4095 bytes: what fits is written whole, and nothing past it, not even the
// formatter's terminator.
TEST(Cprintf, OutputIsCutTo4095BytesOnEitherSideOfTheBuffersEnd) {
    for (size_t len : {4094u, 4095u, 4096u, 4097u}) {
        MEMORY_RESET();
        VIDEO_RESET();
        CONIO_RESET();
        _wscroll = 0; // everything on one row, so that the cursor counts what was written
        int n = cprintf("%s", std::string(len, 'x').c_str());
        int written = int(std::min<size_t>(len, 4095));
        EXPECT_EQ(n, written) << len;
        EXPECT_EQ(wherex(), written % 80 + 1) << len;
        for (int col = 0; col < 80; col++) EXPECT_EQ(char(SCREEN_CELL(col, 0)), 'x') << len;
    }
}

} // namespace
