// A program's start and end, as DOS sees them.
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/testswitch.h"

void DOS_RESET() {
    CRITICAL_RESET();
    FAULT_CLEAR();
    // Passing false also empties the log, so no earlier transfers remain.
    TRANSFERS_RECORD(false);
    SYNCS_RECORD(false);
    DOSMEM_RESET();
    DOSFILE_RESET();
    DOSCON_RESET();
    DOSFIND_RESET();
    DRIVES_RESET();
    LISTINGS_RESET();
}

void DOS_EXIT(uint8_t status) {
    // Control does not return to the caller; the status travels in the exception.
    throw dosexit{status};
}
