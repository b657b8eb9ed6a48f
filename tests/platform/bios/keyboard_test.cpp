// Keys read from a host file descriptor, as from a redirected standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"
#include "platform/host/keysource.h"

namespace {

TEST(Keyboard, BytesOfAPipeAreKeysThenEsc) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char bytes[] = "a\0H\0P\r\x03\x1b\0";
    ASSERT_EQ(write(fds[1], bytes, sizeof bytes - 1), ssize_t(sizeof bytes - 1));
    close(fds[1]);
    KEYBOARD_FROM_FD(fds[0]);
    // The input ends right after a 0 byte: the scan code reads as Esc too.
    for (uint16_t want : {97, 328, 336, 13, 3, 27, 256 + 27, 27, 27}) EXPECT_EQ(GETKEY(), want);
    close(fds[0]);
}

TEST(Keyboard, AnInputThatCannotBeReadEndsAtOnce) {
    int fd = open("/dev/null", O_WRONLY); // readable it is not
    ASSERT_GE(fd, 0);
    KEYBOARD_FROM_FD(fd);
    EXPECT_EQ(GETKEY(), 27);
    close(fd);
    KEYBOARD_FROM_FD(-1);
    EXPECT_EQ(GETKEY(), 27);
}

// Keys given as bytes take the place of any source before them, and end after their last.
TEST(Keyboard, BytesTakeThePlaceOfTheSourceBeforeThem) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "p", 1), 1);
    KEYBOARD_FROM_FD(fds[0]);
    KEYBOARD_FROM_BYTES("x");
    EXPECT_FALSE(KEYBOARD_ENDED());
    EXPECT_EQ(KEYBOARD_READ(), 'x');
    EXPECT_FALSE(KEYBOARD_ENDED());
    EXPECT_EQ(KEYBOARD_READ(), 27);
    EXPECT_TRUE(KEYBOARD_ENDED());
    KEYBOARD_FROM_BYTES("y");
    EXPECT_FALSE(KEYBOARD_ENDED()) << "the new bytes have not ended";
    EXPECT_EQ(KEYBOARD_READ(), 'y');
    close(fds[1]);
    close(fds[0]);
}

} // namespace
