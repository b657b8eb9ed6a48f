// The terminal's mouse reports as the mouse driver takes them: xterm's SGR form (Esc [ < b ; x ;
// y M, or m for a release), and the older form of Esc [ M and three bytes, which terminals
// without the SGR form send instead.
#pragma once
#include <string>
#include <vector>

#include "platform/bios/mouse.h"

// Where the escape sequence `seq`, as far as it came, stands as a mouse report: none, begun, or
// done, its event (columns and rows of the terminal, from 0) added to `mice`, or none added for
// a report the driver has no use for (a fifth button, the wheel turned sideways) or that is
// malformed. The older form is a report only while `older` (it reads as no key otherwise).
enum reportstate : uint8_t { NO_REPORT, REPORT_BEGUN, REPORT_DONE };
reportstate MOUSEDECODE(const std::string &seq, bool older, std::vector<mouseevent> &mice);
