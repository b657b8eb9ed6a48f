// The interrupt vector table at 0000:0000, and the handlers a program installs in it: C++
// functions under far addresses of their own.
#pragma once
#include "platform/machine/memory.h"

struct intregs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
};
using inthandler = void (*)(intregs &regs);
farptr HANDLER_ADDRESS(inthandler handler); // registers it once, gives its far address
inthandler HANDLER_AT(farptr address);      // nullptr when nothing is registered there

// The far address at the vector of interrupt `interruptno`.
farptr INTVECTOR(int interruptno);
void SET_INTVECTOR(int interruptno, farptr address);
