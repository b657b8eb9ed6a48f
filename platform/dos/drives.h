// DOS's drives on the host's directories, each held open from the time it is mapped, their
// current directories, and the resolving of DOS paths on them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/hostfile.h"

constexpr int NDRIVES = 26;
constexpr size_t DOS_MAXDIR = 63; // a current directory, as function 47h writes it, less its NUL

void DRIVES_RESET(); // no drive mapped, A: current
// 0 = A; the root of the drive, the directory `hostroot` names now: the drive stays on it
// whatever is renamed around it; or, given `held`, the directory that descriptor holds (O_PATH
// will do), `hostroot` then naming it in messages. A root that cannot be opened leaves the drive
// with no path.
void DRIVE_MAP(int drive, const std::string &hostroot, int held = -1);
bool DRIVE_MAPPED(int drive);
const std::string &DRIVE_ROOT(int drive); // the host path that named the root, for messages
int CURRENT_DRIVE();
void SET_CURRENT_DRIVE(int drive);
const std::string &DRIVE_CWD(int drive); // below the root, no leading backslash: "", "DEMO\MUSIC"
void SET_DRIVE_CWD(int drive, const std::string &dir);
// Locks the root of `drive` as flock does, shared or exclusive, until the next boot: at once, or,
// with `wait`, once another process lets it go. 0, or -1 with errno (EWOULDBLOCK: another holds
// it). Under an exclusive lock no other run of the program can be replacing a file, so the new
// files a replacement of an ended run left in the root are removed.
long DRIVE_LOCK(int drive, bool exclusive, bool wait);

struct dospath {
    int drive = 0;
    std::string dir;  // below the root: "" or "DEMO\MUSIC"
    hostdir host;     // that directory, held
    std::string name; // the last component in DOS form; "" when the path names `dir` itself
};

// How a service takes its path's last name, and what it answers for one DOS cannot take (no
// name at all, a bad one, or wildcards where none may stand), decided before any directory is
// looked up: as a name, a malformed path (03h); as a pattern, where wildcards may stand, the
// same (find first); as a file to open or create, no file (02h).
enum lastname : uint8_t { LAST_NAME, LAST_PATTERN, LAST_FILE };

// Resolves a DOS path: a drive, then names from the root or from the drive's current
// directory; repeated backslashes stand for one, and a path that ends in . or .. names that
// directory in its parent. Each directory is opened from the one before, through links that stay
// within the drive's tree (within the inner one of two drives, one within the other). Gives 0,
// or the DOS error: path not found for a missing or bad directory, a network name, a path that
// would leave the drive's root or a drive not mapped; for a last name DOS cannot take, the
// error `last` says.
uint16_t DOS_RESOLVE(const char *path, lastname last, dospath &out);
