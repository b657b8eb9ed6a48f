// What the host would let a change do, asked before it is made, and the sizes DOS cannot hold.
#include "tests/support/dosfs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/dos/critical.h"

namespace {

struct Permits : DosFs {};

dosrefusal REFUSAL(const char *name, uint8_t needs) {
    return DOS_PERMITS(TESTSTR(name, 1), needs).why;
}

// The file's immutable flag set or cleared; false where the file system keeps none.
bool IMMUTABLE(const std::string &path, bool on) {
    int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

// A file's bytes need its own leave, a name the directory's; a link is written through by no
// change, though its name may go.
TEST_F(Permits, EachChangeAsksWhatItNeeds) {
    c.write("FILE.TXT", "file");
    ASSERT_EQ(symlink("FILE.TXT", c.at("LINK.TXT").c_str()), 0);
    struct row {
        const char *name;
        uint8_t needs;
        dosrefusal why;
    } rows[] = {
        {"FILE.TXT", PERMIT_CONTENTS, REFUSED_NONE}, {"FILE.TXT", PERMIT_ENTRY, REFUSED_NONE},
        {"NEW.TXT", PERMIT_ENTRY, REFUSED_NONE},     {"LINK.TXT", PERMIT_CONTENTS, REFUSED_LINK},
        {"LINK.TXT", PERMIT_ENTRY, REFUSED_NONE},
    };
    for (const row &r : rows) EXPECT_EQ(REFUSAL(r.name, r.needs), r.why) << r.name << r.needs;
}

TEST_F(Permits, AnImmutableFileRefusesEveryChange) {
    c.write("FILE.TXT", "file");
    if (!IMMUTABLE(c.at("FILE.TXT"), true))
        GTEST_SKIP() << "no immutable flag here (it needs root and a file system that keeps it)";
    dosrefusal contents = REFUSAL("FILE.TXT", PERMIT_CONTENTS);
    dosrefusal entry = REFUSAL("FILE.TXT", PERMIT_ENTRY);
    IMMUTABLE(c.at("FILE.TXT"), false);
    EXPECT_EQ(contents, REFUSED_IMMUTABLE);
    EXPECT_EQ(entry, REFUSED_IMMUTABLE);
}

// A directory the user may not change is met as a change to it is: a write-protected disk,
// which DOS's own handler fails; root may change it. A file's bytes need nothing of it, but for
// a file of other links, which is written as a new file beside it.
TEST_F(Permits, ADirectoryTheUserMayNotChangeIsADiskError) {
    c.write("FILE.TXT", "file");
    c.write("TWICE.TXT", "linked");
    ASSERT_EQ(link(c.at("TWICE.TXT").c_str(), c.at("OTHER.TXT").c_str()), 0);
    chmod(c.path.c_str(), 0555);
    dosrefusal entry = REFUSAL("FILE.TXT", PERMIT_ENTRY);
    dosrefusal contents = REFUSAL("FILE.TXT", PERMIT_CONTENTS);
    dosrefusal linked = REFUSAL("TWICE.TXT", PERMIT_CONTENTS);
    chmod(c.path.c_str(), 0755);
    dosrefusal denied = geteuid() == 0 ? REFUSED_NONE : REFUSED_FAILED;
    EXPECT_EQ(entry, denied);
    EXPECT_EQ(contents, REFUSED_NONE);
    EXPECT_EQ(linked, denied);
}

// DOS's sizes are 32 bits wide: 4 GiB less a byte is the largest, decided from the file opened.
TEST_F(Permits, AFileOfFourGibibytesIsTooBigForDos) {
    c.write("BIG.DAT", "");
    for (long long size : {(1LL << 32) - 1, 1LL << 32}) {
        if (truncate(c.at("BIG.DAT").c_str(), size) != 0)
            GTEST_SKIP() << "this file system holds no file of 4 GiB";
        dosret h = DOS_OPEN(TESTSTR("BIG.DAT", 1), 0);
        ASSERT_FALSE(h.cf);
        EXPECT_EQ(DOS_OVERSIZE(h.ax), size >= (1LL << 32)) << size;
        DOS_CLOSE(h.ax);
    }
    EXPECT_FALSE(DOS_OVERSIZE(0)) << "a device";
    EXPECT_FALSE(DOS_OVERSIZE(19)) << "no handle";
}

} // namespace
