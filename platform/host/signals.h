// The signals that end the program put the terminal back on their way, and a resize is noted.
#pragma once
#include <string>
#include <termios.h>

// Catches hang-up, SIGINT, SIGTERM, SIGQUIT and the crashes, and SIGWINCH for `onresize`; a
// signal ignored when the program started (as under nohup) stays ignored. An ending signal then
// does what it did before (the end of the program, or a sanitizer's report of a crash).
void SIGNALS_CATCH(void (*onresize)(int));

// From now on an ending signal sends `leave` to the terminal `fd` (the text must stay as it is
// until SIGNALS_DISARM), sets its modes back to `saved` and drains the keys not read.
void SIGNALS_ARM(int fd, const termios &saved, const std::string &leave);
void SIGNALS_DISARM();
