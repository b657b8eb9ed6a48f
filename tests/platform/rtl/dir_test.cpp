// The runtime's path splitter.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/rtl/dir.h"

namespace {

struct split {
    const char *path;
    const char *drive, *dir, *name, *ext;
    // The FN_ flags that fnsplit must return for this path.
    int found;
};

TEST(Fnsplit, SplitsIntoPartsCutToTheirBuffers) {
    // 72 characters with its backslashes, meant to be cut in the last check.
    const std::string longdir = "\\" + std::string(70, 'D') + "\\";
    // Directories one short of their buffer and filling it, with a name behind them.
    const std::string shortdir = "\\" + std::string(MAXDIR - 4, 'D') + "\\";
    // With its two backslashes this has MAXDIR - 1 characters, and the terminator takes the
    // buffer's last byte. The one above is a character shorter.
    const std::string fulldir = "\\" + std::string(MAXDIR - 3, 'D') + "\\";
    // Named strings, since the cases keep only pointers into them and those must last through the
    // loop.
    const std::string shortpath = shortdir + "F", fullpath = fulldir + "F";
    // The last dot starts the extension, so A.B.C gives "A.B" and ".C", and a lone dot still
    // counts as an extension. Parts that are absent come back as empty strings.
    const split cases[] = {
        {"C:\\DEMO\\MUSIC\\TITLE.XMI", "C:", "\\DEMO\\MUSIC\\", "TITLE", ".XMI",
         FN_DRIVE | FN_DIRECTORY | FN_FILENAME | FN_EXTENSION},
        {"TONEA.ADV", "", "", "TONEA", ".ADV", FN_FILENAME | FN_EXTENSION},
        {"ZT?-HARV.*", "", "", "ZT?-HARV", ".*", FN_WILDCARDS | FN_FILENAME | FN_EXTENSION},
        {"d:name", "d:", "", "name", "", FN_DRIVE | FN_FILENAME},
        {"D:", "D:", "", "", "", FN_DRIVE},
        {"SUB/DIR\\", "", "SUB/DIR\\", "", "", FN_DIRECTORY},
        {"A.B.C", "", "", "A.B", ".C", FN_FILENAME | FN_EXTENSION},
        {".\\X.", "", ".\\", "X", ".", FN_DIRECTORY | FN_FILENAME | FN_EXTENSION},
        {"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX", FN_FILENAME | FN_EXTENSION},
        // One short of each buffer, and filling it.
        {"ABCDEFG.TX", "", "", "ABCDEFG", ".TX", FN_FILENAME | FN_EXTENSION},
        {"ABCDEFGH.TXT", "", "", "ABCDEFGH", ".TXT", FN_FILENAME | FN_EXTENSION},
        {shortpath.c_str(), "", shortdir.c_str(), "F", "", FN_DIRECTORY | FN_FILENAME},
        {fullpath.c_str(), "", fulldir.c_str(), "F", "", FN_DIRECTORY | FN_FILENAME},
        {"", "", "", "", "", 0},
    };
    for (const split &t : cases) {
        char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
        // Filled so that a directory left without its terminator shows up in the comparison.
        std::memset(dir, 'x', sizeof dir);
        EXPECT_EQ(fnsplit(t.path, drive, dir, name, ext), t.found) << t.path;
        EXPECT_STREQ(drive, t.drive) << t.path;
        EXPECT_STREQ(dir, t.dir) << t.path;
        EXPECT_STREQ(name, t.name) << t.path;
        EXPECT_STREQ(ext, t.ext) << t.path;
    }
    // The slack behind MAXDIR gives a copy that runs too far somewhere to land, where the
    // comparison below can see it.
    char dir[MAXDIR + 16];
    std::memset(dir, 'x', sizeof dir);
    // A null pointer means that the part is not wanted, yet the drive and the name still count in
    // the flags.
    EXPECT_EQ(fnsplit(("C:" + longdir + "F").c_str(), nullptr, dir, nullptr, nullptr),
              FN_DRIVE | FN_DIRECTORY | FN_FILENAME);
    EXPECT_EQ(std::string(dir), longdir.substr(0, MAXDIR - 1));
}

} // namespace
