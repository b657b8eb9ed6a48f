#include "setup/catalogue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "platform/rtl/vectors.h"

MIDIDRIVERS MD[MAXDRIVERS];
int16_t SOUND = -1;

namespace {

bool DENIED = false; // the last scan's search could not read the directory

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
        // The last byte read is the line end, or is dropped as one. A descriptor holds one
        // line: a second one would be drawn over the menu's next row.
        entry.title[n > 0 ? n - 1 : 0] = 0;
        entry.title[std::strcspn(entry.title, "\n")] = 0;
        count++;
        done = findnext(&fb);
    }
    // A search refused at its first name or a later one read the directory short: a catalogue
    // without entries that are there is none.
    DENIED = done && _doserrno == DOSERR_ACCESS;
    if (DENIED) count = 0;
    std::qsort(MD, size_t(count), sizeof(MIDIDRIVERS), SORTCMP);
    return count;
}

bool SCANDENIED() {
    return DENIED;
}

namespace {

farptr DIRECTORY = FARDATA(128);

void UNANSWERED(intregs &regs) {
    regs.ax = uint16_t((regs.ax & 0xFF00) | CRIT_TERMINATE);
}

int UPPER(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

} // namespace

int16_t CATALOGUE() {
    LOADPATH(DIRECTORY);
    CHANGEDIRECTORY(DIRECTORY);
    setvect(0x24, HANDLER_ADDRESS(UNANSWERED));
    return GETSOUNDFILES();
}

bool SAMENAME(const char *a, const char *b) {
    while (*a && UPPER(*a) == UPPER(*b)) {
        a++;
        b++;
    }
    return UPPER(*a) == UPPER(*b);
}

int16_t ENTRYNAMED(const char *word, int16_t count) {
    char adv[sizeof MD[0].file + 4];
    std::snprintf(adv, sizeof adv, "%s.ADV", word);
    for (int16_t i = 0; i < count; i++)
        if (SAMENAME(word, MD[i].file) || SAMENAME(adv, MD[i].file)) return i;
    size_t len = std::strlen(word);
    if (len == 0 || std::strspn(word, "0123456789") != len) return -1;
    // Past the last entry is past it, however many digits.
    const char *digits = word + std::strspn(word, "0");
    if (std::strlen(digits) > 3) return -1;
    int number = std::atoi(digits);
    return number >= 1 && number <= count ? int16_t(number - 1) : int16_t(-1);
}
