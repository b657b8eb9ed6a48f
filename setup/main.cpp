// The host's entry: loads the install program on the modelled PC and runs it.
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <string>

#include "doscalls/doscalls.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/machine/memory.h"
#include "setup/setzt.h"

namespace {

// Whether a host directory holds a file DOS would list as a descriptor.
bool HOLDS_DESCRIPTORS(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent *e = readdir(d)) {
        std::string dos = DOSNAME_OF(e->d_name);
        if (!dos.empty() && DOS_MATCH("*.ADD", dos)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// A path as a shell takes it back as one word.
std::string QUOTED(const std::string &path) {
    std::string shown = HOST_SHOWN(path);
    if (shown.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                "_./+-,:@%=") == std::string::npos)
        return shown;
    std::string out = "'";
    for (char c : shown) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Why the host cannot list the directory `dir`, in the user's words; "" when it can. (It can
// always be searched: the program was started from it.)
std::string UNREADABLE(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return HOST_ERROR_WORDS(errno);
    closedir(d);
    return "";
}

// The program looks for drivers where it lies, not where it was started: say where it looked,
// and how to bring it to a game it was started in; or that it could not look at all.
void SAY_WHERE_IT_LOOKED() {
    const bootinfo &boot = HOST_BOOT();
    if (std::string why = UNREADABLE(boot.progdir); !why.empty()) {
        std::fprintf(stderr, "harvox-setup: %s: cannot read the directory: %s\n",
                     HOST_SHOWN(boot.progdir).c_str(), why.c_str());
        return;
    }
    std::string searched = "harvox-setup: no driver descriptors (*.ADD) in " +
                           HOST_SHOWN(boot.progdir) + ", the directory the program lies in";
    if (boot.startdir != boot.progdir && !boot.startdir.empty() &&
        HOLDS_DESCRIPTORS(boot.startdir)) {
        std::string link = QUOTED(HOST_JOIN(boot.startdir, boot.progname));
        searched += "; the current directory holds some: link the program into it and run the "
                    "link: ln -s " +
                    QUOTED(HOST_JOIN(boot.progdir, boot.progname)) + " " + link + " && " + link;
    }
    std::fprintf(stderr, "%s\n", searched.c_str());
}

int HELP() {
    std::fputs(
        "Usage: harvox-setup [--list | --help | --version]\n"
        "Chooses and installs the music driver of the DOS game in the directory the program\n"
        "lies in (not the current one): lists its drivers, each a NAME.ADV beside a one-line\n"
        "descriptor NAME.ADD, in an 80x25 text-mode menu, and installs the one chosen.\n"
        "\n"
        "Keys: Up or Left and Down or Right move the bar, Enter installs the driver under it,\n"
        "Esc leaves every file as it was. When standard input is not a terminal, its bytes are\n"
        "the keys (\\0P is Down, \\r is Enter); once it has ended every key reads as Esc.\n"
        "\n"
        "  --list     print the menu's entries in its order, one a line:\n"
        "             number, driver file and title, separated by tabs\n"
        "  --help     print this help\n"
        "  --version  print the name and version\n"
        "Every other argument is ignored.\n"
        "\n"
        "Exit status: 0 installed, 1 no driver selected, 2 no music drivers found,\n"
        "3 installation terminated at a disk error, 4 the program's own directory not found,\n"
        "5 a terminal that cannot show the menu, 6 installation incomplete,\n"
        "7 an option's answer could not be written to standard output.\n"
        "\n"
        "The manual page: man 6 harvox-setup (docs/harvox-setup.6 in the source).\n",
        stdout);
    return 0;
}

int VERSION() {
    std::printf("harvox-setup %s\n", HARVOX_VERSION);
    return 0;
}

farptr GAMEDIR = FARDATA(128);

// The menu's entries as MAIN reads them in the game directory, each title as the menu shows it.
int LIST() {
    LOADPATH(GAMEDIR);
    CHANGEDIRECTORY(GAMEDIR);
    int16_t count = GETSOUNDFILES();
    if (count == 0) {
        std::printf("No music drivers found.\n");
        return 2;
    }
    for (int16_t i = 0; i < count; i++)
        std::printf("%d\t%s\t%s\n", i + 1, CP437_TEXT(MD[i].file).c_str(),
                    CP437_TEXT(MD[i].title).c_str());
    return 0;
}

const hostoption OPTIONS[] = {
    {"--list", LIST, true}, {"--help", HELP, false}, {"--version", VERSION, false}, {}};

} // namespace

int main(int argc, char **argv) {
    int status = HOST_MAIN(argc, argv, MAIN, OPTIONS);
    if (status == 2) SAY_WHERE_IT_LOOKED();
    return status;
}
