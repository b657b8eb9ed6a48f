#include "platform/host/host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/listing.h"
#include "platform/host/keysource.h"
#include "platform/host/loader.h"
#include "platform/host/ready.h"
#include "platform/host/signals.h"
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
bool FLUSH_OUTCOME() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "harvox-setup: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return false;
}

// The length of the UTF-8 character at `i` of `text`, its lead byte and continuation bytes; 1 for
// a byte that begins none.
size_t UTF8_LENGTH(const std::string &text, size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t n = c >= 0xC2 && c <= 0xDF   ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 1;
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; k++)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The host's command line, as HOST_MAIN read it.
struct commandline {
    const hostoption *option = nullptr;
    std::string word;
    bool hasgame = false;
    std::string game;
    bool nomouse = false; // the terminal's mouse stays the terminal's
    std::vector<const hostoption *> flags;
    std::vector<std::string> ignored; // arguments that look like options and are none
};
commandline LINE;

// Whether argv[i] is the option `name` with its word, as "--name=word" or as "--name" and the
// next argument (which it then takes; "" when there is none).
bool WORDED(int argc, char **argv, int &i, const char *name, std::string &word) {
    size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) != 0) return false;
    if (argv[i][n] == '=') {
        word = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] != 0) return false;
    word = i + 1 < argc ? argv[++i] : "";
    return true;
}

bool NAMED(int argc, char **argv, int &i, const hostoption &o, std::string &word) {
    return o.takesword ? WORDED(argc, argv, i, o.name, word) : std::strcmp(argv[i], o.name) == 0;
}

commandline PARSE(int argc, char **argv, const hostoption *options) {
    commandline line;
    for (int i = 1; i < argc && options && std::strcmp(argv[i], "--") != 0; i++) {
        std::string word;
        if (WORDED(argc, argv, i, "--game", word)) {
            line.hasgame = true;
            line.game = word;
            continue;
        }
        if (std::strcmp(argv[i], "--no-mouse") == 0) {
            line.nomouse = true;
            continue;
        }
        const hostoption *o = options;
        while (o->name && !NAMED(argc, argv, i, *o, word)) o++;
        if (o->name && o->mode == OPTION_FLAG) {
            line.flags.push_back(o);
        } else if (o->name && !line.option) {
            line.option = o;
            line.word = word;
        } else if (!o->name && argv[i][0] == '-' && argv[i][1] != 0) {
            line.ignored.emplace_back(argv[i]);
        }
    }
    if (!line.option && !line.flags.empty()) line.option = line.flags.front();
    return line;
}

// Where the directory held as `fd` is now, for messages and the links that lead back into it;
// without /proc, `named`, the name that opened it.
std::string HELD_PATH(int fd, const std::string &named) {
    struct stat st {};
    std::string real = fstat(fd, &st) == 0 ? HOSTFILE_REALPATH(fd, st) : "";
    return real.empty() ? named : real;
}

// The directory --game names, opened once and held: what it is, where it is and the drive's
// root all come from that descriptor, never from a second look-up of the name, which another
// user may have swapped by then. -1, with a line on standard error, when it is none.
int HOLD_GAME(const std::string &game, const std::string &startdir, std::string &dir) {
    if (game.empty()) return HOST_SAY_MISSING("--game", "a directory", -1);
    int fd = open(game.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "harvox-setup: %s: %s: --game is to name the game's directory\n",
                     HOST_SHOWN(game).c_str(), HOST_ERROR_WORDS(errno).c_str());
        return -1;
    }
    dir = HELD_PATH(fd, game.starts_with('/') || startdir.empty() ? game : startdir + "/" + game);
    return fd;
}

// Whether the process now is `uid` and `gid` through and through, and cannot be root again.
bool BECAME(uid_t uid, gid_t gid) {
    uid_t r = 0, e = 0, s = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (getresuid(&r, &e, &s) != 0 || getresgid(&rg, &eg, &sg) != 0) return false;
    if (r != uid || e != uid || s != uid || rg != gid || eg != gid || sg != gid) return false;
    return setuid(0) != 0;
}

// Run by root on a game another user owns, the program is that user from here on, before any
// file of the game is opened: the kernel checks every access as the owner's (permissions,
// quotas, the links the owner could not make), and what it makes is the owner's, as su and
// runuser keep root out of a user's files. The owner's groups from the user database, none
// for a user it does not know (who then acts in the directory's group). Root's own game stays
// root's. false, said, when the change cannot be made whole.
bool ACT_AS_OWNER(int held, const std::string &dir) {
    struct stat st {};
    if (geteuid() != 0 || held < 0 || fstat(held, &st) != 0 || st.st_uid == 0) return true;
    const passwd *owner = getpwuid(st.st_uid);
    std::string name = owner ? owner->pw_name : "user " + std::to_string(st.st_uid);
    gid_t gid = owner ? owner->pw_gid : st.st_gid;
    bool changed = (owner ? initgroups(owner->pw_name, gid) : setgroups(0, nullptr)) == 0 &&
                   setresgid(gid, gid, gid) == 0 && setresuid(st.st_uid, st.st_uid, st.st_uid) == 0;
    int err = errno;
    if (changed && BECAME(st.st_uid, gid)) return true;
    std::fprintf(stderr, "harvox-setup: %s: cannot act as its owner, %s: %s; no file was changed\n",
                 HOST_SHOWN(dir).c_str(), HOST_SHOWN(name).c_str(),
                 changed ? "the change of user did not hold" : HOST_ERROR_WORDS(err).c_str());
    return false;
}

// The run's lock on the game directory, taken at once if it is free; else said once, then
// waited for. A signal ends the wait as it ends the program.
void LOCK_GAME(gamelock lock) {
    if (lock == LOCK_NONE) return;
    bool exclusive = lock == LOCK_EXCLUSIVE;
    if (DRIVE_LOCK(2, exclusive, false) == 0 || errno != EWOULDBLOCK) return;
    // Straight to the descriptor: the messages in the buffer wait for the outcome line.
    dprintf(STDERR_FILENO,
            "harvox-setup: %s: another run of the setup is %s there: waiting for it to end\n",
            HOST_SHOWN(BOOT.progdir).c_str(), exclusive ? "working" : "installing");
    DRIVE_LOCK(2, exclusive, true);
}

// An option's status, once its output is delivered; 7 when it could not be.
int OUTCOME(int status) {
    return FLUSH_OUTCOME() ? status : HOST_UNWRITTEN;
}

// The owner of `dir` when the user, not root, is another, as a user names them; "" otherwise.
std::string OTHER_OWNER(const std::string &dir) {
    struct stat st {};
    if (geteuid() == 0 || stat(dir.c_str(), &st) != 0 || st.st_uid == geteuid()) return "";
    const passwd *owner = getpwuid(st.st_uid);
    return owner ? HOST_SHOWN(owner->pw_name) : "user " + std::to_string(st.st_uid);
}

// How the user may come to change the directory `dir`: its owner's write permission, or, where
// another user owns it, that user or root.
std::string WAY_TO_CHANGE(const std::string &dir) {
    std::string owner = OTHER_OWNER(dir);
    if (owner.empty()) return "chmod u+w " + HOST_QUOTED(dir);
    return "it belongs to " + owner + ": run the setup as " + owner +
           (owner == "root" ? "" : " or root") + ", or ask " + owner + " to let you change it";
}

// After Terminate at the disk-error prompt: what the user has to mend, in the host's words.
void SAY_TERMINATING_FAULT() {
    const diskfault *fault = TERMINATING_FAULT();
    if (!fault) return;
    if (fault->err == EDIRDENIED) {
        // The directory keeps its slash when it is the root.
        std::string dir = fault->path.substr(0, std::max<size_t>(fault->path.rfind('/'), 1));
        std::fprintf(stderr,
                     "harvox-setup: %s: permission denied: you may not change the directory it "
                     "lies in (%s)\n",
                     HOST_SHOWN(fault->path).c_str(), WAY_TO_CHANGE(dir).c_str());
    } else if (fault->path.empty()) {
        std::fprintf(stderr, "harvox-setup: %s\n", HOST_ERROR_WORDS(fault->err).c_str());
    } else {
        std::fprintf(stderr, "harvox-setup: %s: %s\n", HOST_SHOWN(fault->path).c_str(),
                     HOST_ERROR_WORDS(fault->err).c_str());
    }
}

// An option ends at a disk error with Terminate, with nobody there to answer the prompt.
void SAY_UNANSWERED(const hostoption *option) {
    if (TERMINATING_FAULT())
        std::fprintf(stderr,
                     "harvox-setup: %s answers a disk error with Terminate, as nobody is there to "
                     "press R: mend the fault and run it again\n",
                     option->name);
}

// The limit on a file's size that stopped a file, after the program's own word on that file:
// running the setup again would meet it again.
void SAY_OUTGROWN() {
    const char *name = SIGNALS_OUTGROWN();
    if (!name) return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    std::fprintf(stderr,
                 "harvox-setup: %s: the limit on a file's size is %llu bytes (ulimit -f): lift it "
                 "(ulimit -f unlimited), then run the setup again\n",
                 HOST_SHOWN(name).c_str(), static_cast<unsigned long long>(limit.rlim_cur));
}

// The program's changes to its directories put on the disk before it says it is done: a failure
// is one more file not in place.
int SYNC_DIRECTORIES(int status) {
    std::string dir;
    int err = DIRECTORIES_SYNC(dir);
    if (err == 0) return status;
    std::fprintf(stderr,
                 "harvox-setup: %s: the changes to the directory may not be on the disk: %s\n",
                 HOST_SHOWN(dir).c_str(), HOST_ERROR_WORDS(err).c_str());
    return status == 0 ? 6 : status;
}

// `entry` run on the machine with the keys and the terminal as set up; its status, once the
// terminal is back, the outcome is said and the directories it changed are on the disk.
int RUN(int (*entry)()) {
    int status = MACHINE_RUN(entry);
    TERMINAL_END();
    FLUSH_OUTCOME();
    SAY_TERMINATING_FAULT();
    SAY_OUTGROWN();
    return SYNC_DIRECTORIES(status);
}

} // namespace

std::string HOST_ERROR_WORDS(int err) {
    std::string words = std::strerror(err);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
    return words;
}

std::string HOST_QUOTED(const std::string &path) {
    std::string shown = HOST_SHOWN(path);
    if (shown.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                "_./+-,:@%=") == std::string::npos)
        return shown;
    std::string out = "'";
    for (char c : shown) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string HOST_SHOWN(const std::string &text) {
    // A terminal takes a C1 control as a raw byte, and in a UTF-8 locale in its two-byte form
    // (C2h 80h-9Fh), where a raw 80h-9Fh is a byte within a character.
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::string shown;
    for (size_t i = 0; i < text.size(); i++) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = utf8 ? UTF8_LENGTH(text, i) : 1;
        bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F && n == 1) ||
                       (c == 0xC2 && n == 2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F);
        shown += control ? "?" : text.substr(i, n);
        i += n - 1;
    }
    return shown;
}

int HOST_SAY_MISSING(const char *option, const char *what, int status) {
    std::fprintf(stderr, "harvox-setup: option '%s' requires %s (--help tells more)\n", option,
                 what);
    return status;
}

namespace {

// The command that clears the read-only attribute of the game's files, and who may run it: the
// owner of their write permission, or root.
std::string WRITABLE_BY(const std::string &dir) {
    std::string command = "chmod -R u+w " + HOST_QUOTED(dir), owner = OTHER_OWNER(dir);
    if (owner.empty()) return command;
    return HOST_QUOTED(dir) + " belongs to " + owner + ": " +
           (owner == "root" ? owner : owner + ", or root,") + " can run " + command;
}

} // namespace

void HOST_SAY_WRITABLE(const std::string &dir) {
    std::fprintf(stderr,
                 "harvox-setup: the files named are read-only, as a copy from a CD leaves them; "
                 "to make them writable: %s\n",
                 WRITABLE_BY(dir).c_str());
}

const bootinfo &HOST_BOOT() {
    return BOOT;
}

const std::string &HOST_WORD() {
    return LINE.word;
}

bool HOST_FLAG(const char *name) {
    for (const hostoption *o : LINE.flags)
        if (std::strcmp(o->name, name) == 0) return true;
    return false;
}

const std::string &HOST_GAME() {
    return LINE.game;
}

bool HOST_LOAD(int argc, char **argv) {
    bootinfo &boot = BOOT;
    boot = bootinfo{};
    boot.startdir = CURRENTDIR();
    // The directory named is the one the process stands in: held now, it is D: whatever is
    // renamed around it later.
    if (!boot.startdir.empty()) boot.startheld = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string argv0 = argc > 0 ? argv[0] : "";
    const char *path = std::getenv("PATH");
    boot.progname = argv0.substr(argv0.rfind('/') + 1);
    if (LINE.hasgame) {
        boot.held = HOLD_GAME(LINE.game, boot.startdir, boot.progdir);
        if (boot.held < 0) return false;
    } else {
        boot.progdir = PROGRAM_DIR(argv0, path ? path : "", boot.startdir, "/proc/self/exe");
    }
    if (boot.progdir.empty()) {
        // Started under a name that names no file, or not this one: the executable itself says
        // where it is.
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string exe(buf, size_t(n > 0 ? n : 0));
        boot.progdir = n > 0 ? PROGRAM_DIR(exe, "", "", "") : "";
        boot.progname = exe.substr(exe.rfind('/') + 1);
    }
    if (boot.progdir.empty()) {
        std::fprintf(stderr,
                     "harvox-setup: cannot find the directory the program lies in: neither the "
                     "name it was started as (%s) nor /proc/self/exe leads to it; --game DIR "
                     "names the game's directory\n",
                     HOST_SHOWN(argv0).c_str());
        return false;
    }
    if (boot.held < 0) {
        // The directory found is the one opened now, whatever was swapped in since its look.
        boot.held = open(boot.progdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (boot.held >= 0) boot.progdir = HELD_PATH(boot.held, boot.progdir);
    }
    if (!ACT_AS_OWNER(boot.held, boot.progdir)) return false;
    for (int i = 1; i < argc; i++) boot.args.emplace_back(argv[i]);
    // An option that only answers neither waits for a key nor counts time.
    boot.clock = !LINE.option || LINE.option->mode != OPTION_BOOTED;
    MACHINE_BOOT(boot);
    return true;
}

int HOST_MAIN(int argc, char **argv, int (*entry)(), const hostoption *options,
              gamelock entrylock) {
    READY_OPEN();
    OPEN_STANDARD_STREAMS();
    // Messages wait for the end, where the outcome line goes out first, whether the two streams
    // share a file or the terminal must first give the user's screen back.
    std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    // Only the character set is the user's: every word said is English, the system's error words
    // too, and loading the other categories took a tenth of a short run.
    std::setlocale(LC_CTYPE, "");
    LINE = PARSE(argc, argv, options);
    for (const std::string &arg : LINE.ignored)
        std::fprintf(stderr, "harvox-setup: %s: no such option, ignored (--help lists them)\n",
                     HOST_SHOWN(arg).c_str());
    const hostoption *option = LINE.option;
    if (option && (option->mode == OPTION_ALONE || option->mode == OPTION_FLAG))
        return OUTCOME(option->run());
    VIDEO_HOST(videohost{TERMINAL_SHOW, TERMINAL_BELL});
    // The terminal is opened while the program is still who started it: it stays the user's
    // when the program comes to act as the game's owner.
    int tty = option ? -1 : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (!HOST_LOAD(argc, argv)) {
        if (tty >= 0) close(tty);
        return 4;
    }
    gamelock lock = option ? option->lock : entrylock;
    for (const hostoption *flag : LINE.flags) lock = std::min(lock, flag->lock);
    LOCK_GAME(lock);
    if (option && option->mode == OPTION_BOOTED) {
        int status = OUTCOME(MACHINE_RUN(option->run));
        SAY_TERMINATING_FAULT();
        SAY_UNANSWERED(option);
        return status;
    }
    if (option) {
        TERMINAL_START(-1);
        int status = RUN(option->run);
        SAY_UNANSWERED(option);
        return status;
    }
    // The screen goes to the controlling terminal even when the keys come from a file.
    bool shown = TERMINAL_START(tty);
    if (!shown && isatty(STDIN_FILENO)) {
        // Keys typed at a menu the user cannot see would choose blindly.
        TERMINAL_END();
        std::fprintf(stderr,
                     "harvox-setup: %s, so the menu cannot be shown: set TERM to the terminal's "
                     "type (TERM=xterm-256color works for terminals that speak xterm's language), "
                     "or send the keys on standard input\n",
                     TERMINAL_REFUSAL().c_str());
        return 5;
    }
    if (isatty(STDIN_FILENO))
        KEYBOARD_FROM_TERMINAL(STDIN_FILENO, !LINE.nomouse);
    else
        KEYBOARD_FROM_FD(STDIN_FILENO);
    READY_SAY(isatty(STDIN_FILENO) ? "start terminal" : "start file");
    int status = RUN(entry);
    std::fflush(stderr);
    READY_SAY("end");
    return status;
}
