#include "platform/machine/machine.h"

#include "platform/machine/memory.h"
#include "platform/machine/timer.h"

void MACHINE_RESET(bool clock) {
    // The timer of the last run calls into memory that is about to be reset.
    TIMER_STOP();
    MEMORY_RESET();
    TIMER_START(clock);
}
