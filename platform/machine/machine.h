// The modelled PC as it is switched on.
#pragma once

// Memory cleared, the vector table empty but for the BIOS's timer handler, and, with `clock`,
// the host timer running from the time of day.
void MACHINE_RESET(bool clock);
