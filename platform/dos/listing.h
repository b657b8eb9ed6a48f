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
    hostfd fd;          // the entry opened O_PATH, by HOST_LOOKUP: what `st` was read from
    hostway way;        // by HOST_LOOKUP: down to the directory it lies in, as its links led
};

std::string HOST_JOIN(const std::string &dir, const std::string &name);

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

// The DOS side made the host name `hostname` in `dir`, or removed it from there: the directory's
// listing follows at once, since a change within one step of the file system's time stamps
// leaves them as they were.
void LISTING_ADDED(const hostdir &dir, const std::string &hostname);
void LISTING_REMOVED(const hostdir &dir, const std::string &hostname);

// Every entry DOS sees in a held directory whose name matches `pattern`, in directory order; in
// a `subdirectory` "." and ".." come first, directories stamped as the directory itself. false,
// with errno, when the directory cannot be read.
bool HOST_MATCHES(const hostdir &dir, const std::string &pattern, bool subdirectory,
                  std::vector<hostentry> &out);

// No directory's names kept, none to sync.
void LISTINGS_RESET();

// Test switch: the time stamps of directories rounded down to multiples of `step`, as a file
// system of coarse stamps keeps them, and `step` taken as the file system's; 0 turns it off. A
// property of the host's disks, it stays as set across boots.
void DIRSTAMPS_ROUNDED(std::chrono::nanoseconds step);
// The readings of a whole directory made since the listings were reset.
unsigned DIRECTORY_READS();
