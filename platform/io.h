// The compiler runtime's handle-level file calls, on the DOS services.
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

// DOS function 3Fh: the number of bytes read (0 at the end), or -1.
int _read(int handle, void *buf, unsigned len);

// DOS function 3Eh: 0, or -1.
int _close(int handle);
