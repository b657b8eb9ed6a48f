#include "platform/host/loader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/timer.h"
#include "platform/rtl/rtl.h"

namespace {

// The small environment of our own, not the host's (whose variables can run to many
// kilobytes): its strings, the end, a count of 1 and the program's path.
void WRITE_ENVIRONMENT(const std::string &progname) {
    static const char *const vars[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
    uint16_t off = 0;
    for (const char *v : vars) {
        FARSTRCPY(MK_FP(ENV_SEG, off), v);
        off = uint16_t(off + std::strlen(v) + 1);
    }
    pokeb(ENV_SEG, off++, 0);
    poke(ENV_SEG, off, 1);
    FARSTRCPY(MK_FP(ENV_SEG, uint16_t(off + 2)), "C:\\" + PROGRAM_DOSNAME(progname));
}

void WRITE_PSP(const std::vector<std::string> &args) {
    poke(PSP_SEG, 0, 0x20CD); // int 20h
    poke(PSP_SEG, 2, MEMTOP_SEG);
    poke(PSP_SEG, 0x2C, ENV_SEG);
    std::string tail;
    for (const std::string &a : args) tail += " " + a;
    if (tail.size() > 126) tail.resize(126);
    pokeb(PSP_SEG, 0x80, uint8_t(tail.size()));
    std::memcpy(FARADDR(PSP_SEG, 0x81), tail.data(), tail.size());
    pokeb(PSP_SEG, uint16_t(0x81 + tail.size()), 0x0D);
}

// The DOS path under C: of a host directory inside C:'s tree, if DOS can name it there: each of
// its names a DOS name that leads DOS to it.
bool DOSPATH_UNDER(const std::string &root, const std::string &dir, std::string &out) {
    out.clear();
    if (dir == root) return true;
    std::string prefix = root.ends_with('/') ? root : root + "/";
    if (!dir.starts_with(prefix)) return false;
    std::string rest = dir.substr(prefix.size()), dos = "C:";
    for (size_t start = 0;;) {
        size_t slash = rest.find('/', start);
        std::string name = DOSNAME_OF(
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (name.empty()) return false;
        dos += "\\" + name;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    dospath dp;
    if (DOS_RESOLVE((dos + "\\").c_str(), LAST_NAME, dp) != 0 || dp.host.shown != dir) return false;
    out = dp.dir;
    return out.size() <= DOS_MAXDIR;
}

void MAP_DRIVES(const bootinfo &boot) {
    DRIVES_RESET();
    DRIVE_MAP(2, boot.progdir, boot.held);
    SET_CURRENT_DRIVE(2);
    std::string dir;
    if (DOSPATH_UNDER(boot.progdir, boot.startdir, dir)) {
        SET_DRIVE_CWD(2, dir);
    } else if (!boot.startdir.empty()) {
        DRIVE_MAP(3, boot.startdir, boot.startheld);
        SET_CURRENT_DRIVE(3);
    }
}

std::string REALDIR(const std::string &dir) {
    char buf[PATH_MAX];
    return realpath(dir.c_str(), buf) ? std::string(buf) : std::string();
}

std::string DIRNAME(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void MACHINE_BOOT(const bootinfo &boot) {
    // Layer by layer from the bottom, so that each finds the one below it fresh.
    MACHINE_RESET(boot.clock);
    BIOS_RESET();
    DOS_RESET();
    RTL_RESET();
    WRITE_ENVIRONMENT(boot.progname);
    WRITE_PSP(boot.args);
    MAP_DRIVES(boot);
}

int MACHINE_RUN(int (*entry)()) {
    int status;
    try {
        status = entry();
    } catch (const dosexit &e) {
        status = e.status;
    }
    // With the program gone, no timer handler of its may draw over what it left behind.
    TIMER_STOP();
    return status;
}

std::string PROGRAM_DIR(const std::string &argv0, const std::string &path, const std::string &cwd,
                        const std::string &self) {
    if (argv0.empty()) return "";
    // Without a known current directory a relative name names nothing.
    auto absolute = [&](const std::string &p) {
        return p.starts_with('/') || cwd.empty() ? p : cwd + "/" + p;
    };
    if (argv0.find('/') != std::string::npos) {
        struct stat st {};
        std::string file = absolute(argv0);
        return stat(file.c_str(), &st) == 0 ? REALDIR(DIRNAME(file)) : "";
    }
    // As a shell searches PATH: an empty entry is the current directory.
    struct stat running {};
    if (stat(self.c_str(), &running) != 0) return "";
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string entry =
            path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string file = HOST_JOIN(absolute(entry.empty() ? "." : entry), argv0);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && st.st_dev == running.st_dev &&
            st.st_ino == running.st_ino)
            return REALDIR(DIRNAME(file));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

std::string PROGRAM_DOSNAME(const std::string &progname) {
    std::string dos = DOSNAME_OF(progname);
    return dos.empty() ? "INSTALL.EXE" : dos;
}
