// The signals that end the program put the terminal back on their way, and a resize is noted.
#pragma once
#include <csignal>
#include <string>
#include <termios.h>

// Catches every signal whose default action ends the program, and SIGWINCH for `onresize`; a
// signal ignored when the program started (as under nohup) stays ignored. An ending signal names
// on standard error each file the program was writing (DOS_WRITING), cut short, then ends the
// program as that signal ends it by default; a fault of the processor meets the handler from
// before (the core dump, or a sanitizer's report of the crash). The kernel's SIGXFSZ for a write
// past the limit on a file's size ends nothing: that write fails, and SIGNALS_OUTGROWN names the
// file.
void SIGNALS_CATCH(void (*onresize)(int));

// The file whose write met the limit on a file's size since SIGNALS_CATCH, as DOS_WRITING names
// it; nullptr when none did.
const char *SIGNALS_OUTGROWN();

// Holds back the ending signals that are sent (not the processor's faults) until
// SIGNALS_RELEASE gives back the mask SIGNALS_HOLD returned.
sigset_t SIGNALS_HOLD();
void SIGNALS_RELEASE(const sigset_t &old);

// From now on an ending signal sends `leave` to the terminal `fd` (the text must stay as it is
// until SIGNALS_DISARM), sets its modes back to `saved` and drains the keys not read.
void SIGNALS_ARM(int fd, const termios &saved, const std::string &leave);
void SIGNALS_DISARM();
