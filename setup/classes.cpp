/*
 * Maps a driver's file name to its class, music sources and title-sound rule by fixed comparisons;
 * CLASSIFY applies them to MD[SOUND], so SOUND must already index the chosen entry.
 */
#include "setup/classes.h"

#include <cstring>

#include "setup/catalogue.h"

int16_t BEEPER = 0;

// The plan code compares step names with these by pointer, so pass these constants themselves, not
// equal text.
const char *const ACTIVEDRIVER = "HARVOX.ADV";
const char *const MUSICDRIVER = "HARVOX.XMI";
const char *const TITLEON = "ZTTITLE.SND";
const char *const TITLEOFF = "ZTTITLE.HLD";
const MUSICSET MUSICNAMES = {"TITLE.XMI", "LAUNCH.XMI", "ZT.XMI"};

namespace {

const MUSICSET MT32 = {"ZTA-MT32.XMI", "ZT1-MT32.XMI", "ZT2-MT32.XMI"};
const MUSICSET SCC1 = {"ZTA-SCC1.XMI", "ZT1-SCC1.XMI", "ZT2-SCC1.XMI"};
const MUSICSET HARV = {"ZTA-HARV.XMI", "ZT1-HARV.XMI", "ZT2-HARV.XMI"};

} // namespace

// Any value but 1 or 2, 0 included, falls through to HARV.
const MUSICSET &MUSICOF(int16_t Roland) {
    return Roland == 1 ? MT32 : Roland == 2 ? SCC1 : HARV;
}

bool TITLEKEPT(const char *F) {
    return SAMENAME(F, "CARDA.ADV") || SAMENAME(F, "CARDB.ADV");
}

// The match is case-sensitive: "TONEB.ADV" gives 2, "toneb.adv" 0.
int16_t ROLANDOF(const char *F) {
    int16_t Roland = 0;
    if (std::strcmp(F, "TONEA.ADV") == 0) Roland = 1;
    if (std::strcmp(F, "TONEB.ADV") == 0) Roland = 2;
    if (std::strcmp(F, "TONEC.ADV") == 0) Roland = 2;
    return Roland;
}

bool SPEAKER(const char *F) {
    return std::strcmp(F, "BEEPER.ADV") == 0;
}

int16_t CLASSIFY() {
    const char *F = MD[SOUND].file;
    BEEPER = SPEAKER(F) ? 1 : 0;
    return ROLANDOF(F);
}
