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
// whatever is renamed around it. A root that cannot be opened leaves the drive with no path.
void DRIVE_MAP(int drive, const std::string &hostroot);
bool DRIVE_MAPPED(int drive);
const std::string &DRIVE_ROOT(int drive); // the host path that named the root, for messages
int CURRENT_DRIVE();
void SET_CURRENT_DRIVE(int drive);
const std::string &DRIVE_CWD(int drive); // below the root, no leading backslash: "", "DEMO\MUSIC"
void SET_DRIVE_CWD(int drive, const std::string &dir);

struct dospath {
    int drive = 0;
    std::string dir;    // below the root: "" or "DEMO\MUSIC"
    hostdir host;       // that directory, held
    std::string name;   // the last component in DOS form; "" when the path names `dir` itself
    bool blank = false; // nothing stood after the drive: no name, nor a directory
};

// Resolves a DOS path: a drive, then names from the root or from the drive's current
// directory; repeated backslashes stand for one, and a path that ends in . or .. names that
// directory in its parent. Each directory is opened from the one before, through links that stay
// within the drive's tree (within the inner one of two drives, one within the other). Gives 0,
// or the DOS error: path not found for a missing or bad directory, a name DOS cannot take
// (wildcards where `pattern` allows none), a network name, a path that would leave the drive's
// root or a drive not mapped.
uint16_t DOS_RESOLVE(const char *path, bool pattern, dospath &out);
