// Directory search. Find first reads the matches once, in the host directory's order, into a
// bounded table; the DTA's reserved bytes say which search it is and how far it has come, so a
// copied DTA goes on where the original stood.
#include <cstring>
#include <vector>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"

namespace {

farptr DTA;

// A search: the names find first found, and the directory they are looked at in as each is
// reported, held by the search itself.
struct search {
    std::string device; // what a search of a device's name reports; empty for files
    hostfd own;         // the directory's descriptor, for `dir`
    hostdir dir;
    hostfound found;
    uint64_t used = 0;
    uint32_t serial = 0; // 0: a free slot
    uint8_t attrib = 0;  // the search's attributes
};
constexpr int NSEARCHES = 16;
search SEARCHES[NSEARCHES];
uint32_t NEXTSERIAL = 1;
uint64_t CLOCK = 0;

constexpr uint16_t DTA_SERIAL = 0; // in the reserved bytes
constexpr uint16_t DTA_INDEX = 4;

farptr AT(uint16_t field) {
    return MK_FP(DTA.seg, uint16_t(DTA.off + field));
}

// What find first reports for a device's name: the name without its extension, stamped now.
hostentry DEVICE_ENTRY(const std::string &dosname) {
    hostentry e;
    e.dos = DOS_BASE(dosname);
    e.st.st_mtime = time(nullptr);
    e.attrib = FA_DEVICE;
    return e;
}

// The `index`th name of a search that DOS sees now and the search takes, or a later one, into
// `e`, its place in `index`; false, with errno, for none (ENOENT) or a look that failed.
bool NEXTFOUND(search &s, uint32_t &index, hostentry &e) {
    if (!s.device.empty()) {
        e = DEVICE_ENTRY(s.device);
        errno = ENOENT;
        return index == 0;
    }
    // Normal files always match; hidden, system and directory entries only when asked for.
    uint8_t special = FA_HIDDEN | FA_SYSTEM | FA_DIREC;
    for (; index < s.found.at.size(); index++) {
        if (!HOST_FOUND(s.dir, s.found, index, e)) {
            if (!LOOK_PASSED(errno)) return false;
            continue; // gone since find first
        }
        if ((e.attrib & special & ~s.attrib) == 0) return true;
    }
    errno = ENOENT;
    return false;
}

// Fills the DTA with the match of a search from `index` on and moves the search on.
dosret REPORT(search &s, uint32_t index) {
    hostentry e;
    if (!NEXTFOUND(s, index, e)) {
        if (errno != ENOENT) return dosret{true, DOS_ERROR_OF(errno), 0};
        // Kept for a copy of the DTA that stands earlier, but the first slot to be reused.
        s.used = 0;
        return dosret{true, DOSERR_NOMOREFILES, 0};
    }
    s.used = ++CLOCK;
    std::memset(FARADDR(DTA), 0, DTA_ATTRIB);
    pokel(AT(DTA_SERIAL), s.serial);
    pokel(AT(DTA_INDEX), index + 1);
    pokeb(DTA.seg, uint16_t(DTA.off + DTA_ATTRIB), e.attrib);
    dosstamp stamp = DOS_STAMP(e.st.st_mtime);
    poke(DTA.seg, uint16_t(DTA.off + DTA_TIME), stamp.time);
    poke(DTA.seg, uint16_t(DTA.off + DTA_DATE), stamp.date);
    uint64_t size = e.attrib & FA_DIREC ? 0 : uint64_t(e.st.st_size);
    pokel(AT(DTA_SIZEFIELD), size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size));
    FARSTRCPY(AT(DTA_NAME), e.dos);
    return dosret{false, 0, 0};
}

// A label-only search: DOS 3 and later look for the volume label alone, which no drive here has.
bool LABELSEARCH(uint16_t attrib) {
    return (attrib & (FA_HIDDEN | FA_SYSTEM | FA_LABEL | FA_DIREC)) == FA_LABEL;
}

// The directory `d`, held by the search `s` itself: a descriptor of its own, and the way down.
long HOLD(const hostdir &d, search &s) {
    s.own = hostfd(HOSTFILE_DUP(d.fd));
    s.dir = hostdir{d.drive, d.tree, d.way, s.own.fd, d.shown, d.st};
    return s.own.fd;
}

} // namespace

void DOSFIND_RESET() {
    for (search &s : SEARCHES) s = search{};
    DTA = MK_FP(PSP_SEG, 0x80);
}

void DOS_SETDTA(farptr dta) {
    DOS_FUNCTION(0x1A);
    DTA = dta;
}

farptr DOS_GETDTA() {
    DOS_FUNCTION(0x2F);
    return DTA;
}

dosret DOS_FINDFIRST(farptr pattern, uint16_t attrib) {
    DOS_FUNCTION(0x4E);
    dospath dp;
    if (uint16_t err = DOS_RESOLVE(FARSTR(pattern).c_str(), LAST_PATTERN, dp))
        return dosret{true, err, 0};
    if (dp.name.empty() || LABELSEARCH(attrib)) return dosret{true, DOSERR_NOMOREFILES, 0};
    search found;
    found.attrib = uint8_t(attrib);
    // A search that matched nothing looks at no name, and needs no directory of its own.
    if (DOS_DEVICE(dp.name) != DEV_NONE)
        found.device = dp.name;
    else if (!HOST_MATCHES(dp.host, dp.name, !dp.dir.empty(), found.found) ||
             (!found.found.at.empty() && HOLD(dp.host, found) < 0))
        return dosret{true, DOS_ERROR_OF(errno), 0};
    search *slot = &SEARCHES[0];
    for (search &s : SEARCHES)
        if (s.used < slot->used) slot = &s;
    *slot = std::move(found);
    slot->serial = NEXTSERIAL++;
    if (NEXTSERIAL == 0) NEXTSERIAL = 1;
    return REPORT(*slot, 0);
}

dosret DOS_FINDNEXT() {
    DOS_FUNCTION(0x4F);
    uint32_t serial = peekl(AT(DTA_SERIAL));
    for (search &s : SEARCHES)
        if (serial != 0 && s.serial == serial) return REPORT(s, peekl(AT(DTA_INDEX)));
    return dosret{true, DOSERR_NOMOREFILES, 0};
}
