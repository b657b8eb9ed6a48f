// The setup run in process on a machine booted for a test, and what it leaves in DOS.
#pragma once
#include <string>

#include "setup/plan.h"

// The setup run from start to end on the machine as booted: its exit status, and what it wrote
// to standard output in `out`.
// With `dryrun`, as --dry-run runs it.
int RUN_SETUP(std::string &out, bool dryrun = false);
// The plan of the last RUN_SETUP's installation, as carried out (its F nullptr for none).
extern PLAN RUN_PLAN;

// The installation of MD[SOUND] as the flow runs it once the selector has chosen it: classified,
// its plan made and judged, and carried out unless it may not start or `dryrun`.
void INSTALL_SOUND(PLAN &plan, bool dryrun = false);
// The names a plan did not leave as they should be, as the flow words them: "NAME: why", one a
// line.
std::string MISSED_LINES(const PLAN &plan);
// The plan's lines as --dry-run prints them: none for one that may not start.
std::string PLAN_LINES(const PLAN &plan);

// DOS's current drive and directory, as CURRENTPATH gives them.
std::string CURRENT_DIR();
