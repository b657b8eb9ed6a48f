// dirsum: the normal files a pattern matches (*.* when none is given), each with its size and
// a 16-bit sum of its bytes, then their count and total size. A small program on DOSCALLS:
//   dirsum [PATTERN]      for instance: dirsum *.TXT, dirsum SUB\*.*
// Exit status 0, or 1 when nothing matches.
#include <cstdio>
#include <string>

#include "doscalls/doscalls.h"
#include "platform/host/host.h"
#include "platform/host/loader.h"

namespace {

farptr SPEC = FARDATA(128);
farptr PATH = FARDATA(128 + 13);
farptr NAME = FARDATA(13);
farptr SIZE = FARDATA(4);

// The first word of the command tail. It is copied before the first search: the search
// record lies where DOS left the tail.
std::string PATTERN() {
    std::string tail = FARSTR(MK_FP(PSP_SEG, 0x81), peekb(PSP_SEG, 0x80));
    size_t start = tail.find_first_not_of(' ');
    if (start == std::string::npos) return "*.*";
    return tail.substr(start, tail.find(' ', start) - start);
}

// The 16-bit sum of a file's bytes, "-" when it cannot be loaded whole into memory.
std::string SUM(farptr block, uint32_t size) {
    if (FP_ISNULL(block) && size != 0) return "-";
    const uint8_t *p = FP_ISNULL(block) ? nullptr : FARADDR(block);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < size; i++) sum = uint16_t(sum + p[i]);
    char text[5];
    std::snprintf(text, sizeof text, "%04X", sum);
    return text;
}

int DIRSUM() {
    std::string pattern = PATTERN();
    FARSTRCPY(SPEC, pattern);
    // The search gives bare names; they are opened where the pattern looked.
    std::string dir = pattern.substr(0, pattern.find_last_of("\\:") + 1);
    unsigned count = 0;
    unsigned long long total = 0;
    for (uint16_t found = FINDFILE(SPEC, NAME); found; found = FINDFILE(farptr{0, 0}, NAME)) {
        std::string name = FARSTR(NAME, 12);
        FARSTRCPY(PATH, dir + name);
        count++;
        if (!IFEXISTS(PATH)) {
            std::printf("%-12s  cannot be read\n", name.c_str());
            continue;
        }
        pokel(SIZE, 0);
        farptr block = FLOAD(PATH, SIZE);
        uint32_t size = peekl(SIZE);
        total += size;
        std::printf("%-12s %10lu  %s\n", name.c_str(), (unsigned long)size,
                    SUM(block, size).c_str());
        MEMFREE(block);
    }
    if (count == 0) {
        std::printf("No files found.\n");
        return 1;
    }
    std::printf("%u file(s), %llu bytes\n", count, total);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (!HOST_LOAD(argc, argv)) return 4;
    int status = MACHINE_RUN(DIRSUM);
    std::fflush(stdout);
    return status;
}
