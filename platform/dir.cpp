#include "platform/dir.h"

#include <cstring>

#include "platform/rtl.h"

namespace {

farptr SCRATCHDTA = FARDATA(DTA_SIZE);

farptr FIELD(uint16_t off) {
    return MK_FP(SCRATCHDTA.seg, uint16_t(SCRATCHDTA.off + off));
}

void TODTA(const ffblk *f) {
    uint8_t *d = FARADDR(SCRATCHDTA);
    std::memcpy(d, f->ff_reserved, sizeof f->ff_reserved);
    d[DTA_ATTRIB] = uint8_t(f->ff_attrib);
    poke(FIELD(DTA_TIME).seg, FIELD(DTA_TIME).off, f->ff_ftime);
    poke(FIELD(DTA_DATE).seg, FIELD(DTA_DATE).off, f->ff_fdate);
    pokel(FIELD(DTA_SIZEFIELD), f->ff_fsize);
    std::memcpy(d + DTA_NAME, f->ff_name, sizeof f->ff_name);
}

void FROMDTA(ffblk *f) {
    const uint8_t *d = FARADDR(SCRATCHDTA);
    std::memcpy(f->ff_reserved, d, sizeof f->ff_reserved);
    f->ff_attrib = char(d[DTA_ATTRIB]);
    f->ff_ftime = peek(FIELD(DTA_TIME).seg, FIELD(DTA_TIME).off);
    f->ff_fdate = peek(FIELD(DTA_DATE).seg, FIELD(DTA_DATE).off);
    f->ff_fsize = peekl(FIELD(DTA_SIZEFIELD));
    std::memcpy(f->ff_name, d + DTA_NAME, sizeof f->ff_name);
}

// Runs a search call with the scratch record as the DTA, and puts the caller's DTA back. Find
// next goes on from the record the caller holds; find first starts from a clean one.
int SEARCH(ffblk *f, dosret (*call)(farptr, uint16_t), farptr pattern, uint16_t attrib) {
    farptr saved = DOS_GETDTA();
    if (FP_ISNULL(pattern))
        TODTA(f);
    else
        std::memset(FARADDR(SCRATCHDTA), 0, DTA_SIZE);
    DOS_SETDTA(SCRATCHDTA);
    dosret r = call(pattern, attrib);
    DOS_SETDTA(saved);
    if (r.cf) return RTL_FAIL(r.ax);
    FROMDTA(f);
    return 0;
}

} // namespace

int findfirst(const char *pathname, ffblk *f, int attrib) {
    farptr pattern = RTL_PATH(pathname);
    if (FP_ISNULL(pattern)) return RTL_FAIL(DOSERR_NOPATH);
    return SEARCH(f, DOS_FINDFIRST, pattern, uint16_t(attrib));
}

int findnext(ffblk *f) {
    return SEARCH(
        f, [](farptr, uint16_t) { return DOS_FINDNEXT(); }, MK_FP(0, 0), 0);
}
