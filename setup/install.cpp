#include "setup/install.h"

#include <cstdio>

#include "copyeng/filecopy.h"
#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "setup/classes.h"

namespace {

// Why `name` cannot be read to its end, in the player's words; nullptr when it can.
const char *UNREADABLE(const char *name) {
    static char buf[65536];
    int handle = _open(name, _O_RDONLY | _O_BINARY);
    int n = handle == -1 ? -1 : 0;
    while (handle != -1 && (n = _read(handle, buf, sizeof buf)) > 0) {
    }
    int error = _doserrno;
    if (handle != -1) _close(handle);
    return n == 0 ? nullptr : READFAILURE(error);
}

// Why a copy of `source` to the step's name failed with the DOS error `error`, in the player's
// words. Looked into only after a failure, so that a whole installation costs nothing more: a
// source that does not read now is what failed, not the destination.
void MISSEDCOPY(PLANSTEP &s, int error) {
    if (error == -1 && DOS_SHORTWRITE() == SHORT_FILESIZE) {
        NOTE(s, "not installed whole: it reached the limit on a file's size");
    } else if (error == -1 || error == DOSERR_DISKFULL) {
        NOTE(s, "not installed whole: the disk is full");
    } else if (error == DOSERR_WRITEFAULT) {
        NOTE(s, "not installed whole: the disk failed to write it");
    } else if (error == DOSERR_NOFILE) {
        NOTE(s, "not installed: %s is missing", s.other);
    } else if (const char *why = UNREADABLE(s.other)) {
        char what[64];
        std::snprintf(what, sizeof what, "%s cannot be read: %s", s.other, why);
        NOTE(s, "not installed: %s", what);
    } else if (error == DOSERR_SHARING) {
        NOTE(s, "not installed: the file is in use");
    } else if (error == DOSERR_NOMEMORY) {
        NOTE(s, "not installed: not enough memory");
    } else if (error == DOSERR_ACCESS) {
        NOTE(s, "not installed: the file cannot be written");
    } else {
        NOTE(s, "not installed: the disk could not be read or written");
    }
}

void CARRYOUT(PLANSTEP &s) {
    switch (s.act) {
    case PLAN_DELETE:
        if (!MDELETE(FARNAME(s.name))) NOTE(s, "not removed");
        break;
    case PLAN_REPLACE:
        if (s.name == ACTIVEDRIVER) MDELETE(FARNAME(s.name));
        if (int error = COPY(s.other, s.name)) MISSEDCOPY(s, error);
        break;
    case PLAN_RENAME:
        if (rtl::rename(s.name, s.other) != 0)
            NOTE(s, s.other == TITLEON
                        ? "the title sound is still off: the file could not be renamed"
                        : "the title sound is still on: the file could not be renamed");
        break;
    case PLAN_KEEP: break;
    }
}

} // namespace

void INSTALL(PLAN &plan) {
    for (int16_t i = 0; i < plan.n; i++)
        if (CHANGES(plan.step[i])) CARRYOUT(plan.step[i]);
}

int COPY(const char *source, const char *destination) {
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
    int error = DOSERR_NOFILE;
    for (int done = findfirst(source, &fb, 0); !done; done = findnext(&fb)) {
        std::snprintf(srcname, sizeof srcname, "%s%s", srcpath, fb.ff_name);
        // The buffer is the one failure that leaves no DOS error behind.
        _doserrno = DOSERR_NOMEMORY;
        error = FILECOPY(srcname, dstname) == 0 ? 0 : _doserrno;
    }
    return error;
}
