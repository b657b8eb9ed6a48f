// The host's side of a program on the modelled PC.
#pragma once
#include <string>

#include "platform/host/loader.h"

// Finds the directory the program lies in (or takes the one --game named) and loads the program
// there, its arguments in the command tail; false, with a line on standard error, when it cannot
// tell where it lies or --game names no directory.
bool HOST_LOAD(int argc, char **argv);

// How an option of the host runs: before the machine boots; on the machine booted for the
// program, the terminal left as it is; or as the program itself runs, with no terminal at all
// (the screen in memory) and no keys but those the option gives (KEYBOARD_FROM_BYTES). A flag
// changes how the other options run (HOST_FLAG), wherever it stands on the line; given with
// none of them, it runs alone in place of the program.
enum optionmode { OPTION_ALONE, OPTION_BOOTED, OPTION_UNATTENDED, OPTION_FLAG };

// The lock a run holds on the game directory (drive C:'s root) while it works there, so that
// one installation runs at a time: none, shared by those that only look, or its own. A flag
// lowers the lock of the option it goes with to its own.
enum gamelock { LOCK_NONE, LOCK_SHARED, LOCK_EXCLUSIVE };

// An option of the host's command line, answered in place of the program, GNU style: the first
// argument before "--" that is one of the table's names. `run` gives the exit status. One that
// takes a word takes the next argument (or what follows "=" in "--name=word"): HOST_WORD().
struct hostoption {
    const char *name; // "--list"; nullptr ends the table
    int (*run)();
    optionmode mode;
    bool takesword;
    gamelock lock;
};

// The exit status of an option whose output could not be written to standard output.
constexpr int HOST_UNWRITTEN = 7;

// HOST_LOAD, then `entry` run with the terminal taken over for the screen and the keys: its
// exit status, 4 when the program could not be loaded, or 5 when the keys would come from a
// terminal that cannot show the screen. With `options`, the command line is the host's: an
// argument among them runs that option instead, "--game DIR" makes DIR drive C: in place of the
// program's own directory, "--no-mouse" leaves the terminal's mouse to the terminal (the driver
// then finds none), and any other argument that looks like an option is said to be
// ignored; every argument is also the program's. An option whose output cannot be written ends
// with HOST_UNWRITTEN, said on standard error. `entry` runs under the lock `entrylock`, an option
// under its own; a run that must wait for it says so on standard error once.
int HOST_MAIN(int argc, char **argv, int (*entry)(), const hostoption *options = nullptr,
              gamelock entrylock = LOCK_NONE);

// The word of the option being run; "" when it takes none or none was given.
const std::string &HOST_WORD();

// Whether the flag `name` of the options is on the command line.
bool HOST_FLAG(const char *name);

// The game directory "--game" named, as given; "" when the program's own directory is drive C:.
const std::string &HOST_GAME();

// The machine as HOST_LOAD booted it: where the program lies and where it was started.
const bootinfo &HOST_BOOT();

// A host path or name as it may be shown on the user's terminal: control bytes as '?', the C1
// controls (80h-9Fh, or their UTF-8 form in a UTF-8 locale) as the C0 ones.
std::string HOST_SHOWN(const std::string &text);

// The host's words for the error `err`, to follow a colon: "permission denied".
std::string HOST_ERROR_WORDS(int err);

// A host path as a shell takes it back as one word, as it may be shown (HOST_SHOWN).
std::string HOST_QUOTED(const std::string &path);

// A missing word of `option`, said with the pointer to --help: "option '--install' requires a
// driver". Gives `status`.
int HOST_SAY_MISSING(const char *option, const char *what, int status);

// The advice for files of the game directory `dir` kept by their read-only attribute, as a copy
// from a CD leaves them: the command that makes them writable, or, for a user who does not own
// the directory, who does and that they, or root, must run it.
void HOST_SAY_WRITABLE(const std::string &dir);
