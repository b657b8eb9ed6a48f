#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

uint16_t GETKEY() {
    uint8_t c = DOS_CONIN();
    if (c != 0) return c;
    return uint16_t(256 + DOS_CONIN()); // an extended key: its scan code follows
}
