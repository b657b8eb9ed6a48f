/*
 * Passes the runtime's vector calls straight to the machine's vector table.
 */
#include "platform/rtl/vectors.h"

void setvect(int interruptno, farptr address) {
    SET_INTVECTOR(interruptno, address);
}

farptr getvect(int interruptno) {
    return INTVECTOR(interruptno);
}
