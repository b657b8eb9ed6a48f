// The DOS services (interrupt 21h) the system calls, one function each, taking and giving
// what the DOS function takes and gives. A failing service returns with the carry flag set
// and the DOS error code in AX.
#pragma once
#include <cstdint>

#include "platform/machine/memory.h"

struct dosret {
    bool cf; // carry: the call failed, ax holds the DOS error code
    uint16_t ax;
    uint16_t dx;
    uint16_t cx = 0; // the few services that give a third word
};

enum : uint16_t {
    DOSERR_BADFUNCTION = 0x01,
    DOSERR_NOFILE = 0x02,
    DOSERR_NOPATH = 0x03,
    DOSERR_NOHANDLES = 0x04,
    DOSERR_ACCESS = 0x05,
    DOSERR_BADHANDLE = 0x06,
    DOSERR_ARENA = 0x07, // the memory control block chain is broken
    DOSERR_NOMEMORY = 0x08,
    DOSERR_BADBLOCK = 0x09,
    DOSERR_BADACCESS = 0x0C,
    DOSERR_BADDRIVE = 0x0F,
    DOSERR_CURRENTDIR = 0x10, // the current directory cannot be removed or renamed
    DOSERR_NOTSAMEDEVICE = 0x11,
    DOSERR_NOMOREFILES = 0x12,
    DOSERR_WRITEPROTECT = 0x13,
    DOSERR_NOTREADY = 0x15,
    DOSERR_WRITEFAULT = 0x1D,
    DOSERR_READFAULT = 0x1E,
    DOSERR_GENERAL = 0x1F,
    DOSERR_SHARING = 0x20,
    DOSERR_DISKFULL = 0x27, // a closed file's data did not fit on the disk
    DOSERR_EXISTS = 0x50,
    DOSERR_FAIL24 = 0x53, // the critical-error handler answered "fail"
};

// File attributes, in DOS's directory entries and search attributes.
enum : uint8_t {
    FA_RDONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_LABEL = 0x08,
    FA_DIREC = 0x10,
    FA_ARCH = 0x20,
    FA_DEVICE = 0x40, // what find first reports for a device's name
};

// The record find first and find next write at the disk transfer address.
constexpr uint16_t DTA_SIZE = 43;
constexpr uint16_t DTA_ATTRIB = 0x15;
constexpr uint16_t DTA_TIME = 0x16;
constexpr uint16_t DTA_DATE = 0x18;
constexpr uint16_t DTA_SIZEFIELD = 0x1A;
constexpr uint16_t DTA_NAME = 0x1E;

uint8_t DOS_CONIN();                 // 07h: a byte from standard input, no echo
uint8_t DOS_SETDRIVE(uint8_t drive); // 0Eh: 0 = A; gives the number of drives
uint8_t DOS_GETDRIVE();              // 19h: 0 = A
void DOS_SETDTA(farptr dta);         // 1Ah
farptr DOS_GETDTA();                 // 2Fh
dosret DOS_CHDIR(farptr path);       // 3Bh
// Create: a new file gets the attributes, an existing one is cut to length 0 (not one that a
// handle holds open: a sharing violation); the handle reads and writes.
dosret DOS_CREATE(farptr name, uint16_t attrib); // 3Ch: ax = handle
// Not DOS's: create (3Ch) of a copy of the file open under the handle `source`. A new file gets
// the source's permission bits on the host, less the umask (and less the set-id bits), as cp
// gives them: the copy lets no one read what the source keeps from them. An existing one keeps
// its own, as create leaves them.
dosret DOS_CREATE_COPY(farptr name, uint16_t attrib, uint16_t source);
dosret DOS_OPEN(farptr name, uint8_t mode); // 3Dh: mode bits 0-2 are the access code
// 3Eh: a file written through the handle is put on the disk first; when that fails, the close
// fails with disk full (27h) or write fault (1Dh), or 53h when the critical-error handler failed
// it, the handle closed all the same.
dosret DOS_CLOSE(uint16_t handle);
// The DOS name of the nth file (from 0) a handle holds open for writing, nullptr past the last:
// what an end in the middle would cut short. Safe in a signal handler.
const char *DOS_WRITING(int nth);
dosret DOS_READ(uint16_t handle, farptr buffer, uint16_t count); // 3Fh: ax = bytes read
// Not DOS's own form: 3Fh into the host's memory, where the runtime's callers keep their
// buffers, so that their reads go where the bytes are wanted, with no copy through the PC's.
dosret DOS_READHOST(uint16_t handle, uint8_t *buffer, uint16_t count);
// 40h: ax = bytes written; 0 bytes cuts the file at the current position (or extends it up to
// there). A full disk is no error, but fewer bytes written; so is a file at the largest size
// the host lets it have.
dosret DOS_WRITE(uint16_t handle, farptr buffer, uint16_t count);
// Not DOS's: what stopped the last write that wrote fewer bytes than asked, so that a program
// can tell the user what to mend: no room left on the disk (or in the user's quota on it), or
// the largest size the host lets a file have (the user's limit, or the file system's own),
// which room on the disk does not lift.
enum dosshort : uint8_t { SHORT_DISKFULL, SHORT_FILESIZE };
dosshort DOS_SHORTWRITE();
dosret DOS_DELETE(farptr name); // 41h
// 42h: method 0 from the start, 1 from the current position, 2 from the end; dx:ax = the new
// position.
dosret DOS_SEEK(uint16_t handle, uint8_t method, uint32_t offset);
dosret DOS_GETCWD(uint8_t drive, farptr buffer);       // 47h: drive 0 = default, 1 = A
dosret DOS_FINDFIRST(farptr pattern, uint16_t attrib); // 4Eh: into the DTA
dosret DOS_FINDNEXT();                                 // 4Fh: from the DTA
// 56h: a file to a new name on the same drive, in any of its directories, or a directory to a
// new name in its own; refused when the new name exists, for a device, and for a directory that
// is (10h) or holds (05h) its drive's current directory, which would be left naming nothing.
dosret DOS_RENAME(farptr oldname, farptr newname);
// 5700h and 5701h: a file's time stamp, in DOS's packed form (local time, two-second steps).
dosret DOS_GETFTIME(uint16_t handle); // cx = time, dx = date
dosret DOS_SETFTIME(uint16_t handle, uint16_t time, uint16_t date);
// Not DOS's: why the name, which DOS does not see, is there on the host all the same, so that a
// program can tell the user why the file is not there for it and what is in its way: a symbolic
// link that leads out of its drive's tree, a file that is neither a regular file nor a
// directory (a FIFO, a socket, a device node), or a symbolic link that leads nowhere or round in
// a loop.
enum dosunseen : uint8_t {
    UNSEEN_NONE,
    UNSEEN_LINKOUT,
    UNSEEN_SPECIAL,
    UNSEEN_DANGLING,
    UNSEEN_LOOP
};
dosunseen DOS_UNSEEN(farptr name);
// Not DOS's: whether the host would let the user running make a change to `name`, asked before
// it is made: PERMIT_CONTENTS to write the bytes of the file there, PERMIT_ENTRY to make, remove
// or rename the name in its directory. A read-only file system, or a directory the user may not
// change, is met as the change would meet it: a write-protected disk, through the critical
// error. What refuses the file itself is given, with its owner's name where it is another user.
enum : uint8_t { PERMIT_CONTENTS = 1, PERMIT_ENTRY = 2 };
enum dosrefusal : uint8_t {
    REFUSED_NONE,
    REFUSED_IMMUTABLE, // the file may not be changed at all (chattr +i)
    REFUSED_MOUNTED,   // the file is a mount of its own, read-only or not to be moved
    REFUSED_LINK,      // a symbolic link, which no change writes through
    REFUSED_OWNER,     // another user's file, which the user may not write
    REFUSED_DENIED,    // the user may not write it (an access list, a security module)
    REFUSED_FAILED,    // the question failed: the critical-error handler failed it
};
struct dospermit {
    dosrefusal why;
    char owner[33]; // REFUSED_OWNER's owner
};
dospermit DOS_PERMITS(farptr name, uint8_t needs);
// Not DOS's: whether the file a handle holds is larger than DOS's 32-bit sizes hold.
bool DOS_OVERSIZE(uint16_t handle);
dosret DOS_ALLOC(uint16_t paras);  // 48h: ax = the block's segment; on failure dx = the largest
dosret DOS_FREE(uint16_t segment); // 49h: a free block is freed again
[[noreturn]] void DOS_EXIT(uint8_t status); // 4Ch

// The program's end: DOS_EXIT unwinds it with its status, which the loader takes.
struct dosexit {
    int status;
};

// The DOS side as a freshly loaded program finds it: no handler of its own for critical errors,
// the test switches off, the environment's and the program's memory blocks and the rest free,
// handles 0 to 4 the standard devices (CON, CON, CON, AUX, PRN), no search under way with the DTA
// at offset 80h of the PSP, and no drive mapped.
void DOS_RESET();
void DOSFILE_RESET();
void DOSFIND_RESET();
void DOSMEM_RESET();
void DOSCON_RESET();
