// The compiler runtime's file calls, on the DOS services. A failing call gives -1 with the DOS
// error in `_doserrno` and a C error in errno (platform/rtl.h).
#pragma once

enum : int {
    _O_RDONLY = 0, // the DOS access codes
    _O_WRONLY = 1,
    _O_RDWR = 2,
    _O_TEXT = 0x4000, // reads drop carriage returns and end at a 1Ah byte
    _O_BINARY = 0x8000,
};

// DOS function 3Dh: a handle, or -1.
int _open(const char *path, int oflags);

// DOS function 3Ch with the attributes: a handle to a new or emptied file, or -1.
int _creat(const char *path, int attrib);

// _creat of a copy of the file open under `source` (DOS_CREATE_COPY): a new file may be read by
// no one the source keeps out.
int _creatcopy(const char *path, int attrib, int source);

// DOS function 3Fh: the number of bytes read (0 at the end), or -1.
int _read(int handle, void *buf, unsigned len);

// DOS function 3Eh: 0, or -1.
int _close(int handle);

// A file's last-write time and date, laid out as the two words DOS keeps them in.
struct ftime {
    unsigned ft_tsec : 5; // seconds / 2
    unsigned ft_min : 6;
    unsigned ft_hour : 5;
    unsigned ft_day : 5;
    unsigned ft_month : 4;
    unsigned ft_year : 7; // since 1980
};

// DOS functions 5700h and 5701h: 0, or -1.
int getftime(int handle, struct ftime *ftimep);
int setftime(int handle, struct ftime *ftimep);

// The runtime's rename (DOS function 56h): 0, or -1; it fails when the new name exists. It lives
// in a namespace of its own: a global one would take the place of the C library's rename, which
// has the same signature and which the host's own file operations call.
namespace rtl {
int rename(const char *oldname, const char *newname);
}
