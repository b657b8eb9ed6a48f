// The installation's plan: what installing a driver does to each name it touches, in its order,
// made once from what the DOS side reports of the files as opened. The installation carries it
// out, the check before the first change judges it, a dry run prints it, and --status holds the
// game against the plan of the driver installed: nothing else decides what installing leaves.
#pragma once
#include <cstdint>

#include "platform/machine/memory.h"

// In words that can be shown as they stand: "delete HARVOX.XMI", "replace HARVOX.ADV TONEA.ADV",
// "rename ZTTITLE.SND ZTTITLE.HLD", "keep ZT.XMI".
enum planact : uint8_t { PLAN_KEEP, PLAN_DELETE, PLAN_REPLACE, PLAN_RENAME };
extern const char *const PLANWORDS[4];

struct PLANSTEP {
    planact act;        // keep where the name is already as the step leaves it, or it cannot be
                        // made
    const char *name;   // the name it touches
    const char *other;  // a replace's source, a rename's new name; nullptr otherwise
    const char *source; // the file the name is to hold a copy of; nullptr for none
    bool there;         // something is at the name now: a file, or a thing in the way
    uint8_t attrib;     // its DOS attributes, when a file is there
    const char *whose;  // the name `why` is of: the step's, or a rename's new name
    char why[128];      // why the name is not left as it should be; "" when it is
    bool blocks;        // the reason keeps the installation from starting
    bool readonly;      // the DOS attribute is the reason: making the files writable mends it
    bool inway;         // the reason is what is in the way at its name, whatever the driver
    bool unread;        // a replace of a file that could not be read to compare it
};

constexpr int MAXPLAN = 7;
struct PLAN {
    const char *F; // the driver file installed
    PLANSTEP step[MAXPLAN];
    int16_t n;
    bool titleon, titleoff; // ZTTITLE.SND, ZTTITLE.HLD there
    bool unstarted;         // judged: a step keeps the installation from starting
};

// The plan of installing the driver file F, of class `Roland` and, with `beeper`, the speaker
// driver, in the current directory as it stands. Looks and reads only, sizes before bytes; a
// source that cannot be read, or is too big for DOS, is noted as keeping the installation from
// starting, and one the copy would not find as keeping its name as it is. A disk error meets the
// prompt as the installation's own would.
void PLANINSTALL(const char *F, int16_t Roland, int16_t beeper, PLAN &plan);
// The check before the first change: asks the host, for each step that changes its name, what it
// needs (write access to the file, to the directory, no DOS attribute keeping it, nothing in the
// way); each refusal noted. Sets `unstarted` when anything keeps the installation from starting.
void JUDGE(PLAN &plan);

// Whether the step changes its name: a delete or a rename of a name not there changes nothing,
// and is neither shown nor made.
bool CHANGES(const PLANSTEP &s);
// A name as the library takes it: a far string, valid until the next call.
farptr FARNAME(const char *name);
// Why a read failed with the DOS error `error`, in the player's words.
const char *READFAILURE(int error);
// Notes on the step `s` why its name is not left as it should be, `format` taking `what`.
void NOTE(PLANSTEP &s, const char *format, const char *what = "", bool blocks = false);
// The number of the plan's names not left as they should be.
int16_t MISSEDIN(const PLAN &plan);
// Whether a name was kept by its read-only attribute.
bool READONLYIN(const PLAN &plan);
// Each name not left as it should be, and why, on standard error (which the host delivers after
// standard output); then, when the installation did not start, that no file was changed.
void SAYMISSED(const PLAN &plan);
// Whether the plan leaves every name as it is, and each as it should be.
bool ALLKEPT(const PLAN &plan);
// The step of the plan that touches `name`; nullptr for none.
const PLANSTEP *STEPOF(const PLAN &plan, const char *name);
// Whether a file DOS sees is at `name`, hidden and system ones too; `failed` for a look that had
// no answer.
bool THERE(const char *name, bool &failed);
// Whether two files hold the same bytes, read through DOS as the installation copies them, sizes
// before bytes, or one of them cannot be read.
enum sameness : uint8_t { BYTES_DIFFER, BYTES_SAME, SOURCE_UNREADABLE, OTHER_UNREADABLE };
sameness SAMEFILE(const char *a, const char *b);
