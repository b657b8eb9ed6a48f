// What the compiler runtime's calls share: the DOS error of the last failure, the far scratch
// strings through which they hand names to DOS, and the runtime's state at a program's start.
#pragma once
#include "platform/machine/memory.h"

// The runtime's two error variables. Its errno is the C library's own, so that the system's
// code reads and sets it under its usual name; `_doserrno` holds the DOS error code.
extern int _doserrno;

// Records a DOS error as the runtime does (in `_doserrno`, and as a C error in errno) and
// gives -1.
int RTL_FAIL(uint16_t doserror);

// A path in the runtime's far scratch string for a DOS call; null when it is longer than the
// 127 characters a DOS path may have.
farptr RTL_PATH(const char *path);

// The runtime as a program starts: no file of its own open, no error, and the console's window,
// attributes and _wscroll as at start (the attribute taken from the screen, so after the BIOS's
// reset).
void RTL_RESET();
void CONIO_RESET();
