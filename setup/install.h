// The installation: the plan of the chosen driver carried out, and the wildcard copy it copies
// with.
#pragma once
#include "setup/plan.h"

// Carries out a judged plan that may start: each step that changes its name, in its order. A
// step that fails leaves its file as it was (a copy cut short keeps what it wrote), noted on its
// step, and the next step follows.
void INSTALL(PLAN &plan);

// Copies every file that matches `source` (which may hold a drive, a directory and wildcards) to
// the one file `destination`, in directory order. Gives 0 when every match was copied, else the
// DOS error of the last copy that failed: file not found when nothing matched, -1 for a short
// write (the disk is full, or the file at its largest size: DOS_SHORTWRITE), disk full or write
// fault when the copy did not reach the disk at its close.
int COPY(const char *source, const char *destination);
