// The host's calls that DOS's handle file services make: each gives a result >= 0, or -1 with
// errno, as HOST_CALL takes them. None waits on a FIFO or a device, none writes through a
// symbolic link, and none keeps a descriptor across a program's exec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

// Opens a file for DOS's access code 0 (read), 1 (write) or 2 (both).
long HOSTFILE_OPEN(const std::string &path, uint8_t access);
// Creates a file for reading and writing, new (never over an entry that is there) or emptied.
// An existing file with other hard links is not emptied: the name is given a new file of its
// own, and `replaced` says so.
long HOSTFILE_CREATE(const std::string &path, bool exists, bool readonly, bool &replaced);
// Whether an opened descriptor is a regular file, its stat in `st`; from now on it blocks.
bool HOSTFILE_REGULAR(int fd, struct stat &st);

long HOSTFILE_CLOSE(int fd);
// Puts what was written to a file, or the entries of a directory, on the disk.
long HOSTFILE_SYNC(int fd);
long HOSTFILE_SYNCDIR(const std::string &path);
// The new position, as lseek moves it.
long long HOSTFILE_SEEK(int fd, long long offset, int whence);

// Up to `count` bytes into `dst`. What was read before an error is given, and the error with
// none.
long HOSTFILE_READ(int fd, uint8_t *dst, size_t count);
// Writes `count` bytes of `src` from `put` on, moving `put` on as they go, so that a retry goes
// on where a disk error stopped it; a full disk ends it short without an error.
long HOSTFILE_WRITE(int fd, const uint8_t *src, size_t count, size_t &put);
// Cuts the file at the current position, or extends it up to there.
long HOSTFILE_CUT(int fd);

long HOSTFILE_DELETE(const std::string &path);
// A rename that never replaces the new name.
long HOSTFILE_RENAME(const std::string &src, const std::string &dst);

long HOSTFILE_MTIME(int fd, time_t &t);
long HOSTFILE_SET_MTIME(int fd, time_t t);
// The hidden and system bits of a new file, kept where the host keeps them.
void HOSTFILE_SETATTRIB(int fd, uint8_t bits);
