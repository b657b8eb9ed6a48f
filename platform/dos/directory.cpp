// Drives and current directories: DOS keeps a current directory for each drive, and resolves
// every path itself; the process's own working directory is never changed.
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"

uint8_t DOS_SETDRIVE(uint8_t drive) {
    DOS_FUNCTION(0x0E);
    if (DRIVE_MAPPED(drive)) SET_CURRENT_DRIVE(drive);
    return NDRIVES;
}

uint8_t DOS_GETDRIVE() {
    DOS_FUNCTION(0x19);
    return uint8_t(CURRENT_DRIVE());
}

dosret DOS_CHDIR(farptr path) {
    DOS_FUNCTION(0x3B);
    dospath dp;
    uint16_t err = DOS_RESOLVE(FARSTR(path).c_str(), LAST_NAME, dp);
    std::string dir = dp.dir;
    if (!err && !dp.name.empty()) {
        hostentry e;
        if (HOST_LOOKUP(dp.host, dp.name, e) && S_ISDIR(e.st.st_mode))
            dir += (dir.empty() ? "" : "\\") + dp.name;
        else
            err = errno == EFAIL24 ? DOSERR_FAIL24 : DOSERR_NOPATH;
    }
    if (!err && dir.size() > DOS_MAXDIR) err = DOSERR_NOPATH;
    if (err) return dosret{true, err == DOSERR_FAIL24 ? err : uint16_t(DOSERR_NOPATH), 0};
    SET_DRIVE_CWD(dp.drive, dir);
    return dosret{false, 0, 0};
}

dosret DOS_GETCWD(uint8_t drive, farptr buffer) {
    DOS_FUNCTION(0x47);
    int d = drive == 0 ? CURRENT_DRIVE() : drive - 1;
    if (!DRIVE_MAPPED(d)) return dosret{true, DOSERR_BADDRIVE, 0};
    FARSTRCPY(buffer, DRIVE_CWD(d));
    return dosret{false, 0x0100, 0}; // DOS leaves 0100h in AX
}
