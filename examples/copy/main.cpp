// copy: a file's bytes into another, made or emptied first. A small program on DOSCALLS, where
// either name may be a device, as in DOS:
//   copy SOURCE TARGET      for instance: copy README.TXT CON, copy README.TXT NUL
// CON shows the file on the screen, NUL reads it and throws it away. Exit status 0; 1 when no
// source and target are named or the source cannot be loaded, 2 when the target cannot be
// written; each failure said on standard error.
#include <cstdio>
#include <sstream>
#include <string>

#include "doscalls/doscalls.h"
#include "platform/host/host.h"

namespace {

farptr SOURCE = FARDATA(128);
farptr TARGET = FARDATA(128);
farptr SIZE = FARDATA(4);

int FAILED(int status, const std::string &name, const char *why) {
    std::fprintf(stderr, "copy: %s: %s\n", HOST_SHOWN(name).c_str(), why);
    return status;
}

int COPY() {
    std::istringstream tail(FARSTR(MK_FP(PSP_SEG, 0x81), peekb(PSP_SEG, 0x80)));
    std::string source, target;
    tail >> source >> target;
    if (target.empty()) {
        std::fprintf(stderr, "usage: copy SOURCE TARGET   (either may be a device: CON, NUL)\n");
        return 1;
    }
    FARSTRCPY(SOURCE, source.substr(0, 127));
    FARSTRCPY(TARGET, target.substr(0, 127));
    pokel(SIZE, 0);
    farptr block = FLOAD(SOURCE, SIZE);
    uint32_t size = peekl(SIZE);
    if (FP_ISNULL(block) && size != 0) return FAILED(1, source, "too large to load");
    if (FP_ISNULL(block) && !IFEXISTS(SOURCE))
        return FAILED(1, source, "no such file, or it cannot be read");
    uint16_t handle = MFOPEN(TARGET, farptr{0, 0}, 0);
    bool written = handle != 0 && MFWRITE(block, uint16_t(size), uint16_t(size >> 16), handle) &&
                   MFCLOSE(handle);
    MEMFREE(block);
    return written ? 0 : FAILED(2, target, "cannot be written");
}

} // namespace

int main(int argc, char **argv) {
    return HOST_MAIN(argc, argv, COPY);
}
