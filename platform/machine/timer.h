// The interval timer, the interrupt it raises and the CPU's interrupt flag that holds it back;
// the program reaches them through port writes and disable/enable, as on a PC.
#pragma once
#include <cstdint>

// A byte to an I/O port. Only the timer's ports are modelled: a control word to 43h for
// channel 0 in the access mode low byte then high byte, then the divisor to 40h in that order.
// Every mode counts alike, one interrupt a divisor's counts of 1,193,182 a second, divisor 0
// standing for 65536. Bytes to other ports, and control words for other channels, go nowhere.
void outp(uint16_t port, uint8_t value);

// The interrupt flag. While it is clear, the timer interrupt is held back; one that falls due
// meanwhile is taken when it is set again, the rest are lost, as on a PC. `disable` also waits
// for a handler call under way to end, so that afterwards none runs. Inside a timer handler
// both do nothing: a handler runs with interrupts held back, and on its return the program
// finds its own flag again.
void disable();
void enable();

// The CPU's HLT: waits for the next interrupt, here the timer's next call, so that a program
// that polls the keyboard in a loop need not keep the host busy. With interrupts disabled, or
// no timer running, no interrupt could come: it returns at once rather than hang.
void hlt();

// The vector of interrupt 08h leads elsewhere than to the BIOS's own handler.
bool TIMER_HOOKED();

// A freshly booted machine's timer: the BIOS's handler at the vector of interrupt 08h, counting
// ticks at 0040:006C from the time of day; divisor 65536; interrupts enabled; with `running`,
// the host timer running, which must be stopped. Without, no call is ever made: the ticks stay
// as they were at the start, and hlt returns at once.
void TIMER_START(bool running);

// The host timer stopped, after any handler call under way: when the program ends and before
// the machine is booted again. Nothing is called any more, whatever the vector holds.
void TIMER_STOP();
