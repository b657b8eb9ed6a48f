#include "setup/setzt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "copyeng/filecopy.h"
#include "doscalls/doscalls.h"
#include "platform/alloc.h"
#include "platform/dir.h"
#include "platform/io.h"
#include "textwin/conio.h"
#include "textwin/window.h"

MIDIDRIVERS MD[MAXDRIVERS];
int16_t SOUND = -1;
int16_t ABORTED = 0;
int16_t BEEPER = 0;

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

// The fixed names of the installed state; the library takes its names as far strings.
const char *const ACTIVEDRIVER = "HARVOX.ADV";
const char *const TITLEON = "ZTTITLE.SND";
const char *const TITLEOFF = "ZTTITLE.HLD";
farptr FARACTIVEDRIVER = FARTEXT(ACTIVEDRIVER);
farptr FARMUSICDRIVER = FARTEXT("HARVOX.XMI");
farptr FARTITLEON = FARTEXT(TITLEON);
farptr FARTITLEOFF = FARTEXT(TITLEOFF);

// The sources of the title, launch and game music.
struct musicset {
    const char *title, *launch, *game;
};
const musicset MT32 = {"ZTA-MT32.XMI", "ZT1-MT32.XMI", "ZT2-MT32.XMI"};
const musicset SCC1 = {"ZTA-SCC1.XMI", "ZT1-SCC1.XMI", "ZT2-SCC1.XMI"};
const musicset HARV = {"ZTA-HARV.XMI", "ZT1-HARV.XMI", "ZT2-HARV.XMI"};

int UPPER(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

bool SAMENAME(const char *a, const char *b) {
    while (*a && UPPER(*a) == UPPER(*b)) {
        a++;
        b++;
    }
    return UPPER(*a) == UPPER(*b);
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

int16_t CLASSIFY() {
    const char *F = MD[SOUND].file;
    int16_t Roland = 0;
    if (std::strcmp(F, "TONEA.ADV") == 0) Roland = 1;
    if (std::strcmp(F, "TONEB.ADV") == 0) Roland = 2;
    if (std::strcmp(F, "TONEC.ADV") == 0) Roland = 2;
    BEEPER = std::strcmp(F, "BEEPER.ADV") == 0 ? 1 : 0;
    return Roland;
}

void INSTALL(int16_t Roland) {
    const char *F = MD[SOUND].file;
    // A driver chosen under the active driver's own name is already in place; deleting the
    // active driver first would lose it.
    bool inplace = SAMENAME(F, ACTIVEDRIVER);
    if (IFEXISTS(FARTITLEOFF)) rtl::rename(TITLEOFF, TITLEON);
    MDELETE(FARMUSICDRIVER);
    if (!inplace) MDELETE(FARACTIVEDRIVER);
    if (BEEPER == 0 && !inplace) COPY(F, ACTIVEDRIVER);
    if (!SAMENAME(F, "CARDA.ADV") && !SAMENAME(F, "CARDB.ADV") && IFEXISTS(FARTITLEON))
        rtl::rename(TITLEON, TITLEOFF);
    if (Roland != 0) rtl::rename(TITLEON, TITLEOFF);
    const musicset &music = Roland == 1 ? MT32 : Roland == 2 ? SCC1 : HARV;
    COPY(music.title, "TITLE.XMI");
    COPY(music.launch, "LAUNCH.XMI");
    COPY(music.game, "ZT.XMI");
}

void COPY(const char *source, const char *destination) {
    char drive[MAXDRIVE], dir[MAXDIR], file[MAXFILE], ext[MAXEXT];
    // A prefix and a file name always fit in a full name.
    char srcpath[MAXDRIVE + MAXDIR - 1], dstpath[MAXDRIVE + MAXDIR - 1];
    char tfname[MAXFILE + MAXEXT - 1], srcname[MAXPATH], dstname[MAXPATH];
    // Absent parts split as "", so each prefix is simply what was there.
    fnsplit(source, drive, dir, file, ext);
    std::snprintf(srcpath, sizeof srcpath, "%s%s", drive, dir);
    fnsplit(destination, drive, dir, file, ext);
    std::snprintf(dstpath, sizeof dstpath, "%s%s", drive, dir);
    std::snprintf(tfname, sizeof tfname, "%s%s", file, ext);
    std::snprintf(dstname, sizeof dstname, "%s%s", dstpath, tfname);
    ffblk fb;
    for (int done = findfirst(source, &fb, 0); !done; done = findnext(&fb)) {
        std::snprintf(srcname, sizeof srcname, "%s%s", srcpath, fb.ff_name);
        FILECOPY(srcname, dstname);
    }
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
        int16_t Roland = SOUND >= 0 ? CLASSIFY() : 0;
        RESTORESCREEN();
        if (ABORTED == 1) {
            std::printf("No driver selected.\n");
            status = 1;
        } else {
            INSTALL(Roland);
            status = 0;
        }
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
