// A game directory as an installation finds it, and the state each choice leaves in it.
#pragma once
#include <map>
#include <string>

#include "tests/support/tempdir.h"

// Every driver the installation knows a class of, and an ordinary one, in menu order: their
// descriptors read "NAME driver" and their driver files hold their names.
extern const char *const GAME_DRIVERS[7];
extern const char *const GAME_SETS[3];

// What choosing a driver leaves, for each class of driver: the active driver holding `active`
// (absent for nullptr), the title sound on or off and the music set.
struct gamechoice {
    const char *driver; // one of GAME_DRIVERS
    const char *active;
    bool titleon;
    const char *set;
};
extern const gamechoice GAME_CHOICES[7];

// Whether the temporary directories' file system keeps user.DOSATTRIB, the hidden and system
// bits.
bool USER_XATTRS();

// The built program (REACHABLE) linked into `dir` as ./harvox-setup, as a user places it in a
// game.
void LINK_PROGRAM(const tempdir &dir);

// The dry run, then the installation, of `entry` in `dir` (the program linked in), both in a
// mount namespace of their own after the shell commands `mounts`, run in `dir`; their outputs in
// files of `logs`: dry, dryerr, drystatus, err, status. "" when they ran, else why they cannot
// here (not root, no unshare, no namespace, the mount refused), for the test to skip with.
std::string DRY_THEN_INSTALL_MOUNTED(const tempdir &dir, const std::string &mounts,
                                     const std::string &entry, const tempdir &logs);

// The music sources of every set, each holding its own name.
void GAME_MUSIC(const tempdir &dir);

// Every driver and music source, each holding its own name, an installed state from before
// (driver, driver music, three music names) and the title sound switched on or off.
void GAME_FILL(const tempdir &dir, bool titleon = true);

// A game directory's state() with the title sound switched off, the file kept as it was.
std::string TITLE_SOUND_OFF(const std::string &state);

// The title sound under the name that says on or off, and not under the other.
void EXPECT_TITLE_SOUND(const tempdir &dir, bool on, const std::string &what);
// The three music names hold the music set `set` (MT32, SCC1 or HARV).
void EXPECT_MUSIC_SET(const tempdir &dir, const std::string &set, const std::string &what);
// As a choice leaves it: the active driver holding `active` (absent for nullptr), no driver
// music, the title sound and the music set.
void EXPECT_INSTALLED(const tempdir &dir, const char *active, bool titleon, const std::string &set,
                      const std::string &what);

// The files of a game directory by name: the bytes of each file, "-> TARGET" for a link, "(no
// file)" for the rest, so that an installation's changes compare as maps.
using gamefiles = std::map<std::string, std::string>;
gamefiles GAME_FILES(const tempdir &dir);
// The files `before`, named in upper case, as the lines of a dry run's plan
// ("replace\tTITLE.XMI\tZTA-MT32.XMI") say the installation leaves them; a name kept that is not
// there, or a line of no step, is there as a complaint, to fail the comparison.
gamefiles PLAN_APPLIED(gamefiles before, const std::string &plan);
