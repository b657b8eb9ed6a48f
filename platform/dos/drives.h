// DOS's drives on the host's directories, their current directories, and the resolving of DOS
// paths on them.
#pragma once
#include <cstdint>
#include <string>

constexpr int NDRIVES = 26;
constexpr size_t DOS_MAXDIR = 63; // a current directory, as function 47h writes it, less its NUL

void DRIVES_RESET();                                    // no drive mapped, A: current
void DRIVE_MAP(int drive, const std::string &hostroot); // 0 = A; the root of the drive
bool DRIVE_MAPPED(int drive);
const std::string &DRIVE_ROOT(int drive);
// The drive whose tree holds the host directory `hostdir`, as DOS's paths lead there (the inner
// one of two drives, one within the other); -1 when none does.
int DRIVE_OF(const std::string &hostdir);
// Whether the host path `path` leads, through its symbolic links, to a place within the real
// tree of `drive`.
bool WITHIN_DRIVE(int drive, const std::string &path);
int CURRENT_DRIVE();
void SET_CURRENT_DRIVE(int drive);
const std::string &DRIVE_CWD(int drive); // below the root, no leading backslash: "", "DEMO\MUSIC"
void SET_DRIVE_CWD(int drive, const std::string &dir);

struct dospath {
    int drive = 0;
    std::string dir;     // below the root: "" or "DEMO\MUSIC"
    std::string hostdir; // the host path of that directory
    std::string name;    // the last component in DOS form; "" when the path names `dir` itself
    bool blank = false;  // nothing stood after the drive: no name, nor a directory
};

// Resolves a DOS path: a drive, then names from the root or from the drive's current
// directory; repeated backslashes stand for one, and a path that ends in . or .. names that
// directory in its parent. Gives 0, or the DOS error: path not found for a missing or bad
// directory, a name DOS cannot take (wildcards where `pattern` allows none), a network name, a
// path that would leave the drive's root or a drive not mapped.
uint16_t DOS_RESOLVE(const char *path, bool pattern, dospath &out);
