// Loading and running the program on the modelled PC, as DOS loads a program: memory, vectors,
// BIOS data, screen, environment block, program segment prefix, handles and drives.
#pragma once
#include <string>
#include <vector>

struct bootinfo {
    std::string progdir;  // host directory of the program: the root of drive C:
    int held = -1;        // that directory, held open (O_PATH), when the host holds it already
    std::string progname; // host file name of the program
    std::string startdir; // host current directory at start ("" when it cannot be known)
    int startheld = -1;   // that directory, held open (O_PATH), when the host holds it already
    std::vector<std::string> args;
    // The host timer runs: a run that answers and ends, waiting for nothing and counting no
    // time, is spared the thread.
    bool clock = true;
};

// The timer runs from here on, where the boot asks for it, the BIOS's handler at its vector.
void MACHINE_BOOT(const bootinfo &boot);

// Runs the program's entry and gives its exit status, also when the program ends through DOS.
// The timer stops when the program ends.
int MACHINE_RUN(int (*entry)());

// The host directory a program started as `argv0` lies in: a name with a slash from `cwd`; a
// bare name in the first entry of `path` that holds the very file `self` names (the file it
// runs from: a launcher may give any name), as a file or through a link. The link itself, not
// its target, counts. "" when it cannot be found.
std::string PROGRAM_DIR(const std::string &argv0, const std::string &path, const std::string &cwd,
                        const std::string &self);

// The DOS name under which the environment block names the program: its host name in upper
// case when that is a DOS name, else INSTALL.EXE.
std::string PROGRAM_DOSNAME(const std::string &progname);
