// The host's entry: loads the install program on the modelled PC and runs it.
#include <cstdio>
#include <dirent.h>
#include <string>

#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/host/host.h"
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

// The program looks for drivers where it lies, not where it was started: say where it looked,
// and how to bring it to a game it was started in.
void SAY_WHERE_IT_LOOKED() {
    const bootinfo &boot = HOST_BOOT();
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

} // namespace

int main(int argc, char **argv) {
    int status = HOST_MAIN(argc, argv, MAIN);
    if (status == 2) SAY_WHERE_IT_LOOKED();
    return status;
}
