// The host's entry: loads the install program on the modelled PC and runs it.
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/machine/memory.h"
#include "setup/setzt.h"
#include "setup/status.h"

namespace {

// Whether the host directory held as `held` holds a file DOS would list as a descriptor.
bool HOLDS_DESCRIPTORS(int held) {
    int fd = held < 0 ? -1 : openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return false;
    }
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

// Why the host cannot list the directory it holds as `held` and reach its files, in the user's
// words; "" when it can. (--game may name one that lists but cannot be searched.)
std::string UNREADABLE(int held) {
    int fd = openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HOST_ERROR_WORDS(errno);
    close(fd);
    return faccessat(held, ".", X_OK, 0) == 0 ? "" : HOST_ERROR_WORDS(errno);
}

// Who owns the directory held as `held`, where it is another user, for one the user may not
// read.
std::string OWNEDBY(int held) {
    struct stat st {};
    if (fstat(held, &st) != 0 || st.st_uid == geteuid()) return "";
    return " (it belongs to " + HOST_SHOWN(HOSTFILE_USERNAME(st.st_uid)) + ")";
}

// The program looks for drivers where it lies, not where it was started: say where it looked,
// and how to bring it to a game it was started in; or that it could not look at all.
void SAY_WHERE_IT_LOOKED() {
    const bootinfo &boot = HOST_BOOT();
    std::string why = UNREADABLE(boot.held);
    if (why.empty() && SCANDENIED()) why = HOST_ERROR_WORDS(EACCES);
    if (!why.empty()) {
        std::fprintf(stderr, "harvox-setup: %s: cannot read the directory: %s%s\n",
                     HOST_SHOWN(boot.progdir).c_str(), why.c_str(), OWNEDBY(boot.held).c_str());
        return;
    }
    std::string searched = "harvox-setup: no driver descriptors (*.ADD) in " +
                           HOST_SHOWN(boot.progdir) + ", the directory ";
    if (!HOST_GAME().empty()) {
        std::fprintf(stderr, "%s--game names\n", searched.c_str());
        return;
    }
    searched += "the program lies in";
    if (boot.startdir != boot.progdir && !boot.startdir.empty() &&
        HOLDS_DESCRIPTORS(boot.startheld)) {
        std::string program = HOST_QUOTED(HOST_JOIN(boot.progdir, boot.progname));
        std::string link = HOST_JOIN(boot.startdir, boot.progname);
        searched += "; the current directory holds some: run " + program + " --game " +
                    HOST_QUOTED(boot.startdir);
        // What lies there already may be the user's own: it is never to be replaced blindly.
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0 || errno != ENOENT)
            searched +=
                " (" + HOST_QUOTED(link) + " is there already: run it if it is this program)";
        else
            searched += ", or link the program into it and run the link: ln -s " + program + " " +
                        HOST_QUOTED(link) + " && " + HOST_QUOTED(link);
    }
    std::fprintf(stderr, "%s\n", searched.c_str());
}

int HELP() {
    std::fputs(
        "Usage: harvox-setup [--game DIR] [--no-mouse] [--list | --install ENTRY | --status]\n"
        "  or:  harvox-setup [--game DIR] --dry-run --install ENTRY\n"
        "  or:  harvox-setup --help | --version\n"
        "Chooses and installs the music driver of the DOS game in the directory the program\n"
        "lies in (not the current one), or in DIR: lists its drivers, each a NAME.ADV beside\n"
        "a one-line descriptor NAME.ADD, in an 80x25 text-mode menu, and installs the one\n"
        "chosen.\n"
        "\n"
        "Keys: Up or Left and Down or Right move the bar, Enter installs the driver under it,\n"
        "Esc leaves every file as it was. With a mouse, a click moves the bar to a driver, one\n"
        "on the bar or a double click installs it, and the wheel moves the bar. When standard\n"
        "input is not a terminal, its bytes are the keys (\\0P is Down, \\r is Enter); once it\n"
        "has ended every key reads as Esc.\n"
        "\n"
        "  --game DIR       the game is in DIR, not where the program lies\n"
        "  --list           print the menu's entries in its order, one a line:\n"
        "                   number, driver file and title, separated by tabs\n"
        "  --install ENTRY  install ENTRY as Enter on it in the menu does, with no terminal:\n"
        "                   its driver file (TONEA, tonea or TONEA.ADV), else its --list number;\n"
        "                   a disk error is answered with Terminate\n"
        "  --dry-run        with --install: change nothing, but tell what it would do to\n"
        "                   each name, one a line, tab-separated (delete NAME, replace NAME\n"
        "                   SOURCE, rename NAME NEW, keep NAME), ending with its status\n"
        "                   where that can be known, its lines on standard error\n"
        "  --status         tell what is installed, one fact a line, tab-separated:\n"
        "                     driver FILE TITLE   (or: driver none, driver unknown)\n"
        "                     driver-music present|absent   (HARVOX.XMI)\n"
        "                     title-sound on|off|none|both\n"
        "                     music NAME SOURCE ok|differs|missing|unknown   (three lines)\n"
        "                   status 0 when all is as installing that driver leaves it, else 6\n"
        "                   with each file that is not named on standard error\n"
        "  --no-mouse       leave the terminal's mouse to the terminal, for selecting text\n"
        "  --help           print this help\n"
        "  --version        print the name, version and licence\n"
        "Every other argument is ignored.\n"
        "\n"
        "Exit status: 0 installed (or answered), 1 no driver selected (or no such ENTRY),\n"
        "2 no music drivers found, 3 terminated at a disk error, 4 the game's directory\n"
        "not found, 5 a terminal that cannot show the menu, 6 installation incomplete (or,\n"
        "for --status, not as installed; for --dry-run, it would be), 7 standard output\n"
        "could not be written.\n"
        "\n"
        "The manual page: man 6 harvox-setup (docs/harvox-setup.6 in the source).\n",
        stdout);
    return 0;
}

int VERSION() {
    std::printf("harvox-setup %s\n"
                "Copyright (C) 2026 the harvox-setup authors\n"
                "License MIT <https://opensource.org/licenses/MIT>: you are free to change and "
                "redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                HARVOX_VERSION);
    return 0;
}

// The catalogue for an option, or none, said as MAIN says it.
int16_t OPTIONCATALOGUE() {
    int16_t count = CATALOGUE();
    if (count == 0) std::printf("No music drivers found.\n");
    return count;
}

// The menu's entries as MAIN reads them in the game directory, each title as the menu shows it.
int LIST() {
    int16_t count = OPTIONCATALOGUE();
    // Put together rather than formatted: formatting took a twelfth of a listing's instructions.
    for (int16_t i = 0; i < count; i++) {
        std::string line = std::to_string(i + 1) + '\t' + CP437_TEXT(MD[i].file) + '\t' +
                           CP437_TEXT(MD[i].title) + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return count == 0 ? 2 : 0;
}

// The keys typed that bring the menu's bar to the entry the word of --install names, once the
// catalogue is read; or, for none, why not.
int16_t NAMEDENTRY(int16_t count) {
    int16_t entry = CHOOSEBYKEYS(HOST_WORD().c_str(), count);
    if (entry == -1)
        std::fprintf(stderr,
                     "harvox-setup: --install %s: no such driver in %s; no file was changed "
                     "(--list shows the entries)\n",
                     HOST_SHOWN(HOST_WORD()).c_str(), HOST_SHOWN(HOST_BOOT().progdir).c_str());
    return entry;
}

// The plan of the run's installation, for what is said after it.
PLAN DONE;

// The run, with the advice for files kept by their read-only attribute beside them.
int SETUP() {
    int status = MAIN(HOST_FLAG("--dry-run"), &DONE);
    if (status == 6 && DONE.F && READONLYIN(DONE)) HOST_SAY_WRITABLE(HOST_BOOT().progdir);
    return status;
}

// The dry run's plan, one line a name that is there or comes to be; its output is the plan, so
// that one that cannot be written fails it.
int SAYPLAN(int status) {
    if (!DONE.F || DONE.unstarted) return status;
    for (int16_t i = 0; i < DONE.n; i++) {
        const PLANSTEP &s = DONE.step[i];
        if (!CHANGES(s) && !s.there) continue;
        bool other = s.act == PLAN_REPLACE || s.act == PLAN_RENAME;
        std::printf("%s\t%s%s%s\n", PLANWORDS[s.act], CP437_TEXT(s.name).c_str(), other ? "\t" : "",
                    other ? CP437_TEXT(s.other).c_str() : "");
    }
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? HOST_UNWRITTEN : status;
}

// Enter on an entry of the menu, the keys that bring the bar to it typed once the catalogue that
// names it is read: the one catalogue of the run, read with the disk-error prompt in place. With
// --dry-run, what the installation would do to each name, one a line.
int INSTALLENTRY() {
    if (HOST_WORD().empty()) return HOST_SAY_MISSING("--install", "a driver", 1);
    SCRIPTCHOICE = NAMEDENTRY;
    int status = SETUP();
    return HOST_FLAG("--dry-run") ? SAYPLAN(status) : status;
}

// A dry run is of an installation: with none asked for, there is nothing to tell.
int DRYRUNALONE() {
    return HOST_SAY_MISSING("--dry-run", "--install ENTRY", 1);
}

// What is installed now, one fact a line.
int STATUS() {
    int16_t count = OPTIONCATALOGUE();
    if (count == 0) return 2;
    INSTALLED now;
    int16_t missed = INSPECT(count, now);
    if (now.driver >= 0)
        std::printf("driver\t%s\t%s\n", CP437_TEXT(MD[now.driver].file).c_str(),
                    CP437_TEXT(MD[now.driver].title).c_str());
    else
        std::printf("driver\t%s\n", now.driver == NODRIVER ? "none" : "unknown");
    std::printf("driver-music\t%s\n", DRIVERMUSIC(now));
    std::printf("title-sound\t%s\n", TITLESOUND(now));
    for (const char *name : {MUSICNAMES.title, MUSICNAMES.launch, MUSICNAMES.game}) {
        const char *source;
        const char *state = MUSICSTATE(now, name, &source);
        std::printf("music\t%s\t%s\t%s\n", name, source ? source : "-", state);
    }
    if (now.neverinstalled) {
        std::string file = MD[now.driver].file;
        std::fprintf(stderr,
                     "harvox-setup: the files of %s were not installed: --install %s installs "
                     "them\n",
                     CP437_TEXT(file).c_str(), CP437_TEXT(file.substr(0, file.rfind('.'))).c_str());
    }
    return missed == 0 ? 0 : 6;
}

// What only looks shares the game with other looks; an installation has it to itself. The
// list reads the descriptors alone, which no installation changes: it waits for none (the
// completion asks for it while a menu may be open).
const hostoption OPTIONS[] = {{"--list", LIST, OPTION_BOOTED, false, LOCK_NONE},
                              {"--install", INSTALLENTRY, OPTION_UNATTENDED, true, LOCK_EXCLUSIVE},
                              {"--status", STATUS, OPTION_BOOTED, false, LOCK_SHARED},
                              {"--dry-run", DRYRUNALONE, OPTION_FLAG, false, LOCK_SHARED},
                              {"--help", HELP, OPTION_ALONE, false, LOCK_NONE},
                              {"--version", VERSION, OPTION_ALONE, false, LOCK_NONE},
                              {}};

} // namespace

int main(int argc, char **argv) {
    int status = HOST_MAIN(argc, argv, SETUP, OPTIONS, LOCK_EXCLUSIVE);
    if (status == 2) SAY_WHERE_IT_LOOKED();
    return status;
}
