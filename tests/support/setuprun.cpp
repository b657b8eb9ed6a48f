/*
 * Runs the setup's code inside the test process, either whole through MAIN or just its
 * installation step, and words the resulting PLAN as text to compare. Both ways fill a PLAN, which
 * MISSED_LINES and PLAN_LINES then only read. RUN_SETUP passes the shared RUN_PLAN, so each run
 * writes over the last.
 */
#include "tests/support/setuprun.h"

#include <cstring>
#include <gtest/gtest.h>

#include "doscalls/doscalls.h"
#include "platform/host/loader.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"

PLAN RUN_PLAN;

int RUN_SETUP(std::string &out, bool dryrun) {
    // MD is global, so choices left from an earlier run in this process must be cleared.
    std::memset(MD, 0, sizeof MD);
    testing::internal::CaptureStdout();
    int status = dryrun ? MACHINE_RUN([] { return MAIN(true, &RUN_PLAN); })
                        : MACHINE_RUN([] { return MAIN(false, &RUN_PLAN); });
    out = testing::internal::GetCapturedStdout();
    return status;
}

void INSTALL_SOUND(PLAN &plan, bool dryrun) {
    int16_t Roland = CLASSIFY();
    PLANINSTALL(MD[SOUND].file, Roland, BEEPER, plan);
    // Judged before `unstarted` is read, as that flag decides whether INSTALL runs.
    JUDGE(plan);
    if (!plan.unstarted && !dryrun) INSTALL(plan);
}

std::string MISSED_LINES(const PLAN &plan) {
    std::string lines;
    for (int16_t i = 0; i < plan.n; i++)
        if (plan.step[i].why[0])
            lines += std::string(plan.step[i].whose) + ": " + plan.step[i].why + "\n";
    return lines;
}

std::string PLAN_LINES(const PLAN &plan) {
    std::string lines;
    for (int16_t i = 0; plan.F && !plan.unstarted && i < plan.n; i++) {
        const PLANSTEP &s = plan.step[i];
        if (!CHANGES(s) && !s.there) continue;
        bool other = s.act == PLAN_REPLACE || s.act == PLAN_RENAME;
        lines += std::string(PLANWORDS[s.act]) + "\t" + s.name +
                 (other ? std::string("\t") + s.other : "") + "\n";
    }
    return lines;
}

std::string CURRENT_DIR() {
    farptr buf = TESTSTR("", 7);
    CURRENTPATH(buf);
    return FARSTR(buf);
}
