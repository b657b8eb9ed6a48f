#include <cstring>

#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

uint16_t FINDFILE(farptr SPEC, farptr DEST) {
    // The PSP is the 16 paragraphs before our own code segment.
    farptr dta = MK_FP(CODE_SEG - 0x10, 0x80);
    DOS_SETDTA(dta);
    dosret r = FP_ISNULL(SPEC) ? DOS_FINDNEXT() : DOS_FINDFIRST(SPEC, 0);
    std::memmove(FARADDR(DEST), FARADDR(dta.seg, uint16_t(dta.off + DTA_NAME)), 13);
    return r.cf ? 0 : 1;
}
