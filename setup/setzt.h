// SETZT: the install program's own flow: its start and end, the driver menu and its list
// selector, the disk-error prompt, and the allocation hooks it gives the library. The catalogue,
// the driver classes, the plan and its installation lie beneath it.
#pragma once
#include <cstdint>

#include "setup/catalogue.h"
#include "setup/classes.h"
#include "setup/install.h"
#include "setup/plan.h"

extern int16_t ABORTED; // 1 when the user cancelled

// The list selector over the list area (x1, y1)-(x2, y2), whose frame runs along the rows above
// and below it: shows the titles of MD, starting with entry `cur` selected, moves the bar with the
// arrow keys and gives the entry chosen with Enter, or -1 for Esc. Where there is a mouse, a
// click on a row moves the bar to its entry, one on the bar's entry or a double click chooses,
// and the wheel moves the bar as the arrows do; each move ends in the screen the keys give.
int16_t SELECTSOUND(int x1, int y1, int x2, int y2, int16_t cur, int16_t num);

// The disk-error prompt over whatever is on the screen: gives 1 for Retry; for Terminate,
// leaves "Installation terminated!" on a cleared screen, the root directory current, and gives 2.
uint8_t ERROR_MESSAGE();

// Where a script chooses in place of the user (--install): called once the catalogue is read,
// with its count, it gives the entry chosen, having typed the keys that bring the menu's bar
// there and Enter (CHOOSEBYKEYS); or -1, having said why there is none, to change nothing.
// nullptr: the user chooses in the menu.
extern int16_t (*SCRIPTCHOICE)(int16_t count);
// The entry `word` names (ENTRYNAMED), with the keys that bring the menu's bar there from the
// first entry, then Enter, typed ahead; -1, nothing typed, for none.
int16_t CHOOSEBYKEYS(const char *word, int16_t count);

// The whole run; gives the exit status: 0 installed, 1 no driver selected, 2 none found, 6 an
// installation that left files as they should not be (each said on standard error; in a dry
// run, that would). A disk error ends it with DOS's terminate when the user asks for it. Where
// SCRIPTCHOICE chose, the entry is installed only when the menu's bar ended on it: else nothing
// changes, status 1. A `dryrun` changes nothing: the chosen driver's plan is made and judged
// only. `plan`, when given, takes the plan of the run's installation (its F nullptr for none).
int MAIN(bool dryrun = false, PLAN *plan = nullptr);
