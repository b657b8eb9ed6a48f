// WINDOW: framed text windows on the console.
#pragma once
#include "textwin/conio.h"

// Puts back the active window, the attribute and the cursor recorded in `ti`.
void PUTTEXTINFO(const text_info *ti);
