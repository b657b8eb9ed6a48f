// The host's directories as DOS sees them: only host names that are DOS 8.3 names are visible,
// matched without regard to case and reported in upper case, and only regular files and
// directories within the tree of their drive. A directory's names are kept while it stays as it
// was. Every directory is one the DOS side holds (hostfile.h).
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/hostfile.h"

struct hostentry {
    std::string host;   // host name inside its directory
    std::string dos;    // DOS name
    struct stat st {};  // after symbolic links
    uint8_t attrib = 0; // DOS attributes
    uint8_t type = 0;   // as its directory shows it (DT_UNKNOWN where it shows none)
    hostfd fd;          // the entry opened O_PATH, by HOST_LOOKUP: what `st` was read from
    hostway way;        // by HOST_LOOKUP: down to the directory it lies in, as its links led
};

std::string HOST_JOIN(const std::string &dir, const std::string &name);

// Whether an entry whose look failed with `err` is none DOS sees (gone, no file, a link that
// leads out, nowhere or round), to be passed by; any other failure, the handler's among them,
// leaves the answer unknown.
bool LOOK_PASSED(int err);

// The entry DOS sees under `name` in a held directory: the first visible one in directory
// order whose DOS name it is. false, with errno, when there is none.
bool HOST_LOOKUP(const hostdir &dir, const std::string &name, hostentry &out);

// The result of a host call that changes the entries of `dir`, which is noted to be synced when
// it succeeds. A directory the user may not change fails it with EDIRDENIED: to DOS a
// write-protected disk, which the user can mend and retry.
long DIRECTORY_CHANGE(long result, const hostdir &dir);

// Why a host name of DOS name `name` in `dir` is there though DOS does not see it: a symbolic
// link that leads out of its drive's tree, or neither a regular file nor a directory (one that
// leads nowhere is not counted: such a file is missing). The first such name in directory order.
dosunseen HOST_UNSEEN(const hostdir &dir, const std::string &name);

// Puts the entries of every host directory the DOS side changed on the disk, once each; gives 0,
// or the host's error of the first that failed, named in `dir`. None is left to sync after it.
int DIRECTORIES_SYNC(std::string &dir);

// The DOS side made the host name `hostname` in `dir`, an entry of `type` as readdir shows it
// (DT_REG, DT_UNKNOWN), or removed it from there: the directory's listing follows at once, since
// a change within one step of the file system's time stamps leaves them as they were.
void LISTING_ADDED(const hostdir &dir, const std::string &hostname, uint8_t type);
void LISTING_REMOVED(const hostdir &dir, const std::string &hostname);

// The host name of the file DOS sees under `name` in a held directory where the directory shows
// it as a regular file, found with no host call but the listing's: what it is, the open of it
// tells. false, with errno, for none (ENOENT), or for one to be looked up first (EAGAIN: a link,
// a directory, or an entry whose type the directory does not show).
bool HOST_PLAINFILE(const hostdir &dir, const std::string &name, std::string &host);

// The names a search found in a directory, packed, to be looked at as each is reported: a
// directory of many matches costs a few bytes a name.
struct hostfound {
    std::string text;         // the host names, each ended by a NUL
    std::vector<uint32_t> at; // where each begins in `text`, in directory order
    struct stat dirst {};     // of the directory, as "." and ".." are stamped
    bool xattrs = true;       // its file system keeps user attributes
};

// The names of the entries DOS sees in a held directory whose DOS names match `pattern`, in
// directory order (of two names that differ in case, the first DOS sees); in a `subdirectory`
// "." and ".." come first. false, with errno, when the directory cannot be read.
bool HOST_MATCHES(const hostdir &dir, const std::string &pattern, bool subdirectory,
                  hostfound &out);
// What DOS sees now of the `i`th name `found` holds, a directory's "." and ".." stamped as the
// directory itself; false, with errno, when it is no longer there for DOS.
bool HOST_FOUND(const hostdir &dir, const hostfound &found, size_t i, hostentry &out);

// No directory's names kept, none to sync.
void LISTINGS_RESET();

// Test switch: the time stamps of directories rounded down to multiples of `step`, as a file
// system of coarse stamps keeps them, and `step` taken as the file system's; 0 turns it off. A
// property of the host's disks, it stays as set across boots.
void DIRSTAMPS_ROUNDED(std::chrono::nanoseconds step);
// The readings of a whole directory made since the listings were reset.
unsigned DIRECTORY_READS();
