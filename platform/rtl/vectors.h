// The runtime's calls on the interrupt vector table.
#pragma once
#include "platform/machine/vectors.h"

void setvect(int interruptno, farptr address);
farptr getvect(int interruptno);
