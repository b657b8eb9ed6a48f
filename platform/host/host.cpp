#include "platform/host/host.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/host/keysource.h"
#include "platform/host/loader.h"
#include "platform/host/ready.h"
#include "platform/host/terminal.h"

namespace {

bootinfo BOOT;

std::string CURRENTDIR() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// A standard stream that was closed would be the next file the program opens, and the keys,
// the outcome line or a message would come from or go into a game file. Input then reads as
// ended; output, opened for reading only, still fails as a closed one does.
void OPEN_STANDARD_STREAMS() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int got = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}

// The outcome line is the program's answer to a script: a failure to deliver it is said.
void FLUSH_OUTCOME() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    std::fprintf(stderr, "harvox-setup: cannot write to standard output: %s\n",
                 std::strerror(errno));
}

const hostoption *OPTION(int argc, char **argv, const hostoption *options) {
    for (int i = 1; i < argc && options && std::strcmp(argv[i], "--") != 0; i++)
        for (const hostoption *o = options; o->name; o++)
            if (std::strcmp(argv[i], o->name) == 0) return o;
    return nullptr;
}

// An option's status, once its output is delivered or its failure said.
int OUTCOME(int status) {
    FLUSH_OUTCOME();
    return status;
}

// After Terminate at the disk-error prompt: what the user has to mend, in the host's words.
void SAY_TERMINATING_FAULT() {
    const diskfault *fault = TERMINATING_FAULT();
    if (!fault) return;
    std::string words = std::strerror(fault->err == EDIRDENIED ? EACCES : fault->err);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
    if (fault->path.empty())
        std::fprintf(stderr, "harvox-setup: %s\n", words.c_str());
    else
        std::fprintf(stderr, "harvox-setup: %s: %s\n", HOST_SHOWN(fault->path).c_str(),
                     words.c_str());
}

} // namespace

std::string HOST_SHOWN(const std::string &text) {
    std::string shown = text;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

const bootinfo &HOST_BOOT() {
    return BOOT;
}

bool HOST_LOAD(int argc, char **argv) {
    bootinfo &boot = BOOT;
    boot = bootinfo{};
    boot.startdir = CURRENTDIR();
    std::string argv0 = argc > 0 ? argv[0] : "";
    const char *path = std::getenv("PATH");
    boot.progdir = PROGRAM_DIR(argv0, path ? path : "", boot.startdir);
    boot.progname = argv0.substr(argv0.rfind('/') + 1);
    if (boot.progdir.empty()) {
        // Started under a name that names no file: the executable itself says where it is.
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string exe(buf, size_t(n > 0 ? n : 0));
        boot.progdir = n > 0 ? PROGRAM_DIR(exe, "", "") : "";
        boot.progname = exe.substr(exe.rfind('/') + 1);
    }
    if (boot.progdir.empty()) {
        std::fprintf(stderr, "%s: cannot find the directory the program lies in\n",
                     argv0.empty() ? "harvox-setup" : argv0.c_str());
        return false;
    }
    for (int i = 1; i < argc; i++) boot.args.emplace_back(argv[i]);
    MACHINE_BOOT(boot);
    return true;
}

int HOST_MAIN(int argc, char **argv, int (*entry)(), const hostoption *options) {
    READY_OPEN();
    OPEN_STANDARD_STREAMS();
    std::setlocale(LC_ALL, "");
    const hostoption *option = OPTION(argc, argv, options);
    if (option && !option->booted) return OUTCOME(option->run());
    VIDEO_HOST(videohost{TERMINAL_SHOW, TERMINAL_BELL});
    if (!HOST_LOAD(argc, argv)) return 4;
    if (option) return OUTCOME(MACHINE_RUN(option->run));
    // The screen goes to the controlling terminal even when the keys come from a file.
    bool shown = TERMINAL_START(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!shown && isatty(STDIN_FILENO)) {
        // Keys typed at a menu the user cannot see would choose blindly.
        TERMINAL_END();
        std::fprintf(stderr,
                     "harvox-setup: %s, so the menu cannot be shown: set TERM to the terminal's "
                     "type (such as TERM=xterm-256color), or send the keys on standard input\n",
                     TERMINAL_REFUSAL().c_str());
        return 5;
    }
    if (isatty(STDIN_FILENO))
        KEYBOARD_FROM_TERMINAL(STDIN_FILENO);
    else
        KEYBOARD_FROM_FD(STDIN_FILENO);
    READY_SAY(isatty(STDIN_FILENO) ? "start terminal" : "start file");
    int status = MACHINE_RUN(entry);
    TERMINAL_END();
    FLUSH_OUTCOME();
    SAY_TERMINATING_FAULT();
    std::fflush(stderr);
    READY_SAY("end");
    return status;
}
