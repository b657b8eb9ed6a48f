#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/machine/timer.h"
#include "platform/rtl/vectors.h"

namespace {

constexpr int TIMER_INTERRUPT = 0x08;
constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint8_t CHANNEL0_SQUAREWAVE = 0x36; // low byte then high byte, mode 3, binary

// The short wait an old bus needs before a device takes its next byte: a write to port 80h,
// which no device reads.
void PAUSE() {
    outp(0x80, 0);
}

} // namespace

farptr GETTIMERINTERRUPTVECTOR() {
    return getvect(TIMER_INTERRUPT);
}

// Interrupts stay disabled from the vector's first word to the divisor's high byte: the timer
// never calls half of one handler's address and half of another's, nor runs at half a divisor.
void SETTIMERINTERRUPTVECTOR(uint16_t ADDRESSL, uint16_t ADDRESSH, uint16_t DIVISOR) {
    disable();
    setvect(TIMER_INTERRUPT, MK_FP(ADDRESSH, ADDRESSL));
    outp(PIT_CONTROL, CHANNEL0_SQUAREWAVE);
    PAUSE();
    outp(PIT_CHANNEL0, uint8_t(DIVISOR));
    PAUSE();
    outp(PIT_CHANNEL0, uint8_t(DIVISOR >> 8));
    enable();
}
