// Where a screen reader is to read while the disk-error prompt waits for a key: at the start of
// its first line while the cursor is hidden, at the cursor while it is shown.
#include <gtest/gtest.h>
#include <vector>

#include "platform/bios/video.h"
#include "setup/crit.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/screen.h"
#include "tests/support/tempdir.h"
#include "textwin/conio.h"

namespace {

// The reader's place at each wait for a key, as the host's view is brought up to date then.
std::vector<std::pair<int, int>> PLACES;

void RECORD() {
    uint8_t col, row;
    VIDEO_READER(&col, &row);
    PLACES.emplace_back(col, row);
}

struct Reader : testing::Test {
    tempdir dir;
    void SetUp() override {
        PLACES.clear();
        VIDEO_HOST(videohost{RECORD, nullptr});
    }
    void TearDown() override { VIDEO_HOST(videohost{}); }
};

TEST_F(Reader, AtTheHiddenPromptItReadsTheFirstLineUntilTheCursorMoves) {
    BOOT_FOR_TEST(dir.path, "xR");
    _setcursortype(_NOCURSOR);
    ASSERT_EQ(ERROR_MESSAGE(), CRIT_RETRY);
    // "A disk error has occured!" centred on row 11 starts in column 29 (1-based).
    std::vector<std::pair<int, int>> twice = {{28, 10}, {28, 10}};
    EXPECT_EQ(PLACES, twice);
    gotoxy(3, 4);
    RECORD();
    EXPECT_EQ(PLACES.back(), std::make_pair(2, 3)) << "the cursor moved: it is read again";
}

TEST_F(Reader, AtAShownCursorItReadsTheCursor) {
    BOOT_FOR_TEST(dir.path, "R");
    _setcursortype(_NORMALCURSOR);
    ASSERT_EQ(ERROR_MESSAGE(), CRIT_RETRY);
    // The cursor stays after the prompt's last line, as the screen shows it.
    std::vector<std::pair<int, int>> once = {{60, 14}};
    EXPECT_EQ(PLACES, once);
}

} // namespace
