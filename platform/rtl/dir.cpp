/*
 * Runs DOS directory searches for callers that hold their record in an ffblk: the record is copied
 * into a far scratch DTA, DOS is called, and the result is copied back. The search's state lives
 * in the caller's ffblk between calls, so several searches can be interleaved. fnsplit stands
 * apart and works on the string alone.
 */
#include "platform/rtl/dir.h"

#include <cstring>

#include "platform/rtl/rtl.h"

namespace {

farptr SCRATCHDTA = FARDATA(DTA_SIZE);

farptr FIELD(uint16_t off) {
    return MK_FP(SCRATCHDTA.seg, uint16_t(SCRATCHDTA.off + off));
}

// Copied field by field because the compiler may pad ffblk before its 32-bit size, which DOS's
// packed record does not.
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
    // Put back before the result is looked at, so a failed search restores the caller's DTA too.
    DOS_SETDTA(saved);
    // On failure the caller's ffblk stays as it was.
    if (r.cf) return RTL_FAIL(r.ax);
    FROMDTA(f);
    return 0;
}

// One part of a split path into its buffer, cut to fit; a null buffer takes nothing.
void PART(char *out, int size, const char *from, size_t len) {
    if (!out) return;
    // One byte is kept for the terminator: with MAXFILE at 9, a name is cut to 8 characters.
    size_t n = len < size_t(size - 1) ? len : size_t(size - 1);
    std::memcpy(out, from, n);
    out[n] = 0;
}

} // namespace

int findfirst(const char *pathname, ffblk *f, int attrib) {
    farptr pattern = RTL_PATH(pathname);
    if (FP_ISNULL(pattern)) return RTL_FAIL(DOSERR_NOPATH);
    return SEARCH(f, DOS_FINDFIRST, pattern, uint16_t(attrib));
}

int findnext(ffblk *f) {
    // The null pattern tells SEARCH to continue from the record in f; the lambda only fits
    // DOS_FINDNEXT to the expected signature.
    return SEARCH(
        f, [](farptr, uint16_t) { return DOS_FINDNEXT(); }, MK_FP(0, 0), 0);
}

// For "C:\GAME\TONEA.ADV" the parts are "C:", "\GAME\", "TONEA" and ".ADV", and the result is 0x02
// + 0x04 + 0x08 + 0x10 = 0x1E.
int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext) {
    int found = 0;
    const char *p = path;
    size_t drivelen = p[0] != 0 && p[1] == ':' ? 2 : 0;
    PART(drive, MAXDRIVE, p, drivelen);
    p += drivelen;
    size_t dirlen = 0;
    for (size_t i = 0; p[i] != 0; i++)
        if (p[i] == '\\' || p[i] == '/') dirlen = i + 1;
    PART(dir, MAXDIR, p, dirlen);
    p += dirlen;
    // Searched only after the directory, so a dot in a directory's name starts no extension.
    const char *dot = std::strrchr(p, '.');
    size_t namelen = dot ? size_t(dot - p) : std::strlen(p);
    PART(name, MAXFILE, p, namelen);
    PART(ext, MAXEXT, p + namelen, std::strlen(p + namelen));
    if (std::strpbrk(p, "*?")) found |= FN_WILDCARDS;
    if (dot) found |= FN_EXTENSION;
    if (namelen > 0) found |= FN_FILENAME;
    if (dirlen > 0) found |= FN_DIRECTORY;
    if (drivelen > 0) found |= FN_DRIVE;
    return found;
}
