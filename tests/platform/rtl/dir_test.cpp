// The runtime's path splitter.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/rtl/dir.h"

namespace {

struct split {
    const char *path;
    const char *drive, *dir, *name, *ext;
    int found;
};

TEST(Fnsplit, SplitsIntoPartsCutToTheirBuffers) {
    const std::string longdir = "\\" + std::string(70, 'D') + "\\";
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
        {"", "", "", "", "", 0},
    };
    for (const split &t : cases) {
        char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
        std::memset(dir, 'x', sizeof dir);
        EXPECT_EQ(fnsplit(t.path, drive, dir, name, ext), t.found) << t.path;
        EXPECT_STREQ(drive, t.drive) << t.path;
        EXPECT_STREQ(dir, t.dir) << t.path;
        EXPECT_STREQ(name, t.name) << t.path;
        EXPECT_STREQ(ext, t.ext) << t.path;
    }
    char dir[MAXDIR + 16];
    std::memset(dir, 'x', sizeof dir);
    EXPECT_EQ(fnsplit(("C:" + longdir + "F").c_str(), nullptr, dir, nullptr, nullptr),
              FN_DRIVE | FN_DIRECTORY | FN_FILENAME);
    EXPECT_EQ(std::string(dir), longdir.substr(0, MAXDIR - 1));
}

} // namespace
