#include "setup/setzt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doscalls/doscalls.h"
#include "platform/alloc.h"
#include "platform/dir.h"
#include "platform/io.h"
#include "textwin/conio.h"
#include "textwin/window.h"

MIDIDRIVERS MD[MAXDRIVERS];
int16_t SOUND = -1;
int16_t ABORTED = 0;

namespace {

text_info SAVETI;
char *SAVEBFFR = nullptr;
farptr SAVEDIR = FARDATA(128);
farptr DIRECTORY = FARDATA(128);

void RESTORESCREEN() {
    _setcursortype(_NORMALCURSOR);
    if (SAVEBFFR) puttext(1, 1, 80, 25, SAVEBFFR);
    PUTTEXTINFO(&SAVETI);
}

} // namespace

int SORTCMP(const void *a, const void *b) {
    return std::strcmp(static_cast<const MIDIDRIVERS *>(a)->title,
                       static_cast<const MIDIDRIVERS *>(b)->title);
}

int16_t GETSOUNDFILES() {
    ffblk fb;
    int16_t count = 0;
    int done = findfirst("*.ADD", &fb, 0);
    while (!done && count < MAXDRIVERS) {
        MIDIDRIVERS &entry = MD[count];
        size_t base = std::strcspn(fb.ff_name, ".");
        std::snprintf(entry.file, sizeof entry.file, "%.*s.ADV", int(base), fb.ff_name);
        int n = 0;
        int handle = _open(fb.ff_name, _O_RDONLY | _O_TEXT);
        if (handle != -1) {
            n = _read(handle, entry.title, 40);
            _close(handle);
        }
        // The last byte read is the line end, or is dropped as one.
        entry.title[n > 0 ? n - 1 : 0] = 0;
        count++;
        done = findnext(&fb);
    }
    std::qsort(MD, size_t(count), sizeof(MIDIDRIVERS), SORTCMP);
    return count;
}

int MAIN() {
    gettextinfo(&SAVETI);
    // Without the buffer the screen is simply not put back.
    SAVEBFFR = static_cast<char *>(std::malloc(4000));
    if (SAVEBFFR) gettext(1, 1, 80, 25, SAVEBFFR);
    CURRENTPATH(SAVEDIR);
    LOADPATH(DIRECTORY);
    CHANGEDIRECTORY(DIRECTORY);
    _setcursortype(_NOCURSOR);
    int16_t numsounds = GETSOUNDFILES();
    int status;
    if (numsounds == 0) {
        RESTORESCREEN();
        std::printf("No music drivers found.\n");
        status = 2;
    } else {
        // The menu is not built yet: the run ends as one the user cancelled.
        SOUND = -1;
        ABORTED = 1;
        RESTORESCREEN();
        std::printf("No driver selected.\n");
        status = 1;
    }
    CHANGEDIRECTORY(SAVEDIR);
    return status;
}

farptr MEMALLOC(int32_t siz) {
    return siz <= 0 ? farptr{0, 0} : farmalloc((unsigned long)siz);
}

void MEMFREE(farptr memory) {
    free(memory);
}
