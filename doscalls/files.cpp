/*
 * DOS's carry flag decides each answer; existing means it opens for reading.
 */
#include "doscalls/doscalls.h"
#include "platform/dos/dos.h"

uint16_t IFEXISTS(farptr FNAME) {
    dosret r = DOS_OPEN(FNAME, 0);
    if (r.cf) return 0;
    DOS_CLOSE(r.ax);
    return 1;
}

uint16_t MDELETE(farptr FNAME) {
    return DOS_DELETE(FNAME).cf ? 0 : 1;
}
