// SETZT: the install program's own flow, its driver catalogue, the installation of the chosen
// driver and the allocation hooks it gives the library.
#pragma once
#include <cstdint>

#include "platform/dos/dos.h"

// One driver of the catalogue: the text its descriptor holds and its driver file's name.
struct MIDIDRIVERS {
    char title[41];
    char file[13];
};

constexpr int MAXDRIVERS = 100;
extern MIDIDRIVERS MD[MAXDRIVERS];

extern int16_t SOUND;   // index in MD of the chosen driver; -1 after a cancel
extern int16_t ABORTED; // 1 when the user cancelled
extern int16_t BEEPER;  // 1 when the chosen driver is the speaker driver

// Scans the current directory's descriptors into MD, sorted by title; gives their count.
int16_t GETSOUNDFILES();
int SORTCMP(const void *a, const void *b);

// The catalogue where nobody can answer the disk-error prompt (--list, --status): GETSOUNDFILES
// in the program's directory, which it leaves current. A disk error there is answered with
// Terminate, so that the fault is named (TERMINATING_FAULT) and status 3 given, rather than a
// catalogue short of an entry or none.
int16_t CATALOGUE();

// The list selector over the list area (x1, y1)-(x2, y2), whose frame runs along the rows above
// and below it: shows the titles of MD, starting with entry `cur` selected, moves the bar with the
// arrow keys and gives the entry chosen with Enter, or -1 for Esc. Where there is a mouse, a
// click on a row moves the bar to its entry, one on the bar's entry or a double click chooses,
// and the wheel moves the bar as the arrows do; each move ends in the screen the keys give.
int16_t SELECTSOUND(int x1, int y1, int x2, int y2, int16_t cur, int16_t num);

// The class of the chosen driver MD[SOUND], by its file name: gives `Roland` (0 none, 1 the MT32
// class, 2 the SCC1 class) and sets BEEPER.
int16_t CLASSIFY();

// The fixed names of the installed state.
extern const char *const ACTIVEDRIVER; // HARVOX.ADV
extern const char *const MUSICDRIVER;  // HARVOX.XMI, removed by every installation
extern const char *const TITLEON;      // ZTTITLE.SND
extern const char *const TITLEOFF;     // ZTTITLE.HLD

// The sources of the title, launch and game music, and the names they are copied to.
struct MUSICSET {
    const char *title, *launch, *game;
};
extern const MUSICSET MUSICNAMES;
// The music set of a driver class (`Roland` as CLASSIFY gives it).
const MUSICSET &MUSICOF(int16_t Roland);
// Whether the driver file F keeps the title sound switched on.
bool TITLEKEPT(const char *F);

// The attributes of a file as the directory search gives them, among the files `search` takes
// beside the ordinary ones (the copy's search takes those only; the installation deletes and
// writes over hidden and system files too); -1 when there is none.
int ATTRIBUTES(const char *name, int search = FA_HIDDEN | FA_SYSTEM);

// What an installation does to each name it touches, in its order: the plan that the check
// before the first change reads, the installation carries out and --status holds the game
// against, in words that can be shown as they stand: "delete HARVOX.XMI", "replace HARVOX.ADV
// TONEA.ADV", "rename ZTTITLE.SND ZTTITLE.HLD", "keep ZT.XMI".
enum planact : uint8_t { PLAN_KEEP, PLAN_DELETE, PLAN_REPLACE, PLAN_RENAME };
extern const char *const PLANWORDS[4];
struct PLANSTEP {
    planact act;
    const char *name;  // the name it touches
    const char *other; // a replace's source, a rename's new name, a kept music name's missing
                       // source; nullptr otherwise
};
constexpr int MAXPLAN = 6;
// The plan of installing the driver file F, of class `Roland` (BEEPER as CLASSIFY set it), in
// the current directory as it stands; gives its number of steps.
int16_t PLANINSTALL(const char *F, int16_t Roland, PLANSTEP plan[MAXPLAN]);

// Why the installation cannot touch `name`, which is there in a form DOS does not take (a link
// out of the game, a FIFO, a directory), in the player's words; nullptr when nothing is in the
// way.
const char *INTHEWAY(const char *name);

// A file the installation did not leave as it should be, and why, in the player's words.
struct MISSEDFILE {
    char name[13];
    char why[128];
    bool readonly; // the DOS attribute kept it: making the files writable mends it
};
constexpr int MAXMISSED = 8;
extern MISSEDFILE MISSED[MAXMISSED];
extern int16_t NMISSED;
// Notes `name` in MISSED, `why` a format of one string, `what`.
void MISS(const char *name, const char *format, const char *what = "");
// Whether a file of MISSED was kept by its read-only attribute.
bool MISSEDREADONLY();
// Each file of MISSED on standard error, which the host delivers after standard output; after
// them, when the installation did not start, that no file was changed.
void SAYMISSED();
// The installation did not start: what can be known to fail was found before the first change.
extern bool UNSTARTED;

// Whether two files hold the same bytes, read through DOS as the installation copies them.
enum sameness : uint8_t { BYTES_DIFFER, BYTES_SAME, BYTES_UNREADABLE };
sameness SAMEFILE(const char *a, const char *b);

// Makes MD[SOUND] the active driver, copies the music set of its class and switches the title
// sound on or off as the driver demands, as PLANINSTALL plans it. Before the first change it
// checks what can be known to fail: the driver file missing or unreadable, a file to delete or
// replace read-only, a name to touch in a form DOS does not take; then nothing is changed
// (UNSTARTED). Later, a step that fails leaves its file as it was (a copy cut short keeps what it
// wrote), and the next step follows. Gives the number of files not left as they should be, noted
// in MISSED. With DRYRUN it changes nothing, and FORESEEN holds what it would change.
int16_t INSTALL(int16_t Roland);

// A dry run (--dry-run): INSTALL only reads, and notes in MISSED what can be known to fail, as
// the installation would note it.
extern bool DRYRUN;
// What the dry run found the installation would do to each name that is there or comes to be,
// in its order: a delete of a file there, a replace of one that does not hold its source's bytes
// already, a rename that can be made; else keep, the name as it is. `other` is a replace's
// source and a rename's new name, nullptr for the others. Empty when it would not start.
extern PLANSTEP FORESEEN[MAXPLAN];
extern int16_t NFORESEEN;

// Copies every file that matches `source` (which may hold a drive, a directory and wildcards) to
// the one file `destination`, in directory order. Gives 0 when every match was copied, else the
// DOS error of the last copy that failed: file not found when nothing matched, -1 for a short
// write (the disk is full, or the file at its largest size: DOS_SHORTWRITE), disk full or write
// fault when the copy did not reach the disk at its close.
int COPY(const char *source, const char *destination);

// The disk-error prompt over whatever is on the screen: gives 1 for Retry; for Terminate,
// leaves "Installation terminated!" on a cleared screen, the root directory current, and gives 2.
uint8_t ERROR_MESSAGE();

// Where a script chooses in place of the user (--install): called once the catalogue is read,
// with its count, it gives the entry chosen, having typed the keys that bring the menu's bar
// there and Enter (CHOOSEBYKEYS); or -1, having said why there is none, to change nothing.
// nullptr: the user chooses in the menu.
extern int16_t (*SCRIPTCHOICE)(int16_t count);
// The entry of MD that a script's word names: a driver file, in any case and with or without
// ".ADV"; only when none is so named, a number as --list prints it; -1 for none.
int16_t ENTRYNAMED(const char *word, int16_t count);
// The entry `word` names (ENTRYNAMED), with the keys that bring the menu's bar there from the
// first entry, then Enter, typed ahead; -1, nothing typed, for none.
int16_t CHOOSEBYKEYS(const char *word, int16_t count);

// The whole run; gives the exit status: 0 installed, 1 no driver selected, 2 none found, 6 an
// installation that left files as they should not be (each said on standard error; in a dry
// run, that would). A disk error ends it with DOS's terminate when the user asks for it. Where
// SCRIPTCHOICE chose, the entry is installed only when the menu's bar ended on it: else nothing
// changes, status 1.
int MAIN();
