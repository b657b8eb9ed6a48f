// How DOS's drives, names and attributes lie on the host's file system. Only host names that
// are DOS 8.3 names are visible to DOS; they match without regard to case and are reported in
// upper case. Only regular files and directories are visible.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

constexpr int NDRIVES = 26;
constexpr size_t DOS_MAXDIR = 63; // a current directory, as function 47h writes it, less its NUL

void DRIVES_RESET();                                    // no drive mapped, A: current
void DRIVE_MAP(int drive, const std::string &hostroot); // 0 = A; the root of the drive
bool DRIVE_MAPPED(int drive);
const std::string &DRIVE_ROOT(int drive);
int CURRENT_DRIVE();
void SET_CURRENT_DRIVE(int drive);
const std::string &DRIVE_CWD(int drive); // below the root, no leading backslash: "", "DEMO\MUSIC"
void SET_DRIVE_CWD(int drive, const std::string &dir);

// The DOS form of a host name ("tonea.add" -> "TONEA.ADD"), or "" when it is no DOS name.
std::string DOSNAME_OF(const std::string &hostname);

// A name as a program gives it, in DOS's form: upper case, the name cut to 8 characters and the
// extension to 3 as DOS cuts them; "" when it holds a character no DOS name may hold. With
// `pattern`, the wildcards ? and * may stand in it.
std::string DOS_COMPONENT(const std::string &s, bool pattern);

// DOS's wildcard rule: ? matches any character (or none at the end of the name or extension),
// * the rest of the name or of the extension; the two are matched separately.
bool DOS_MATCH(const std::string &pattern, const std::string &dosname);

struct dospath {
    int drive = 0;
    std::string dir;     // below the root: "" or "DEMO\MUSIC"
    std::string hostdir; // the host path of that directory
    std::string name;    // the last component in DOS form; "" when the path names `dir` itself
};

// Resolves a DOS path: a drive, then names from the root or from the drive's current
// directory. Gives 0, or the DOS error: path not found for a missing or bad directory, a path
// that would leave the drive's root or a drive not mapped (as DOS's file services report it).
uint16_t DOS_RESOLVE(const char *path, bool pattern, dospath &out);

struct hostentry {
    std::string host;   // host name inside its directory
    std::string dos;    // DOS name
    struct stat st {};  // after symbolic links
    uint8_t attrib = 0; // DOS attributes
};

std::string HOST_JOIN(const std::string &dir, const std::string &name);

// The entry DOS sees under `name` in a host directory: the first visible one in directory
// order whose DOS name it is. false, with errno, when there is none.
bool HOST_LOOKUP(const std::string &hostdir, const std::string &name, hostentry &out);

// The result of a host call that changes the entries of `hostdir`. A directory the user may not
// change fails it with EDIRDENIED: to DOS a write-protected disk, which the user can mend and
// retry.
long DIRECTORY_CHANGE(long result, const std::string &hostdir);

// The DOS side made the host name `hostname` in `hostdir`, or removed it from there: the
// directory's listing follows at once, since a change within one step of the file system's time
// stamps leaves them as they were.
void LISTING_ADDED(const std::string &hostdir, const std::string &hostname);
void LISTING_REMOVED(const std::string &hostdir, const std::string &hostname);

// Every entry DOS sees in a host directory whose name matches `pattern`, in directory order.
// false, with errno, when the directory cannot be read.
bool HOST_MATCHES(const std::string &hostdir, const std::string &pattern,
                  std::vector<hostentry> &out);

// The DOS attributes of a host file: read-only when the owner may not write it, hidden and
// system from its user.DOSATTRIB extended attribute where it has one.
uint8_t HOST_ATTRIB(const std::string &hostpath, const struct stat &st);

// The DOS error code for a host error.
uint16_t DOS_ERROR_OF(int err);

// DOS's packed time and date of a host time, in local time, clamped to 1980..2107.
uint16_t DOS_TIME(time_t t);
uint16_t DOS_DATE(time_t t);
