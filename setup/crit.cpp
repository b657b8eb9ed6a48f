#include "setup/crit.h"

#include "platform/machine/timer.h"
#include "platform/machine/vectors.h"
#include "setup/setzt.h"

void CRITICAL_ERROR(intregs &regs) {
    // DOS calls in with interrupts off; the prompt waits for keys, and the clock must run on.
    enable();
    // The interrupted code's registers stay as they came, but for the answer.
    regs.ax = uint16_t((regs.ax & 0xFF00) | ERROR_MESSAGE());
}
