// CRIT: the entry DOS calls on a critical error, which hands the disk-error prompt's answer back.
#pragma once
#include "platform/dos/critical.h"
#include "platform/machine/vectors.h"

// The handler of interrupt 24h: asks the user, and gives DOS the answer in AL.
void CRITICAL_ERROR(intregs &regs);
