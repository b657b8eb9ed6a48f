// The time from the program's start to its first whole menu frame on a terminal, against
// `tput clear`, a program that only starts, draws and ends; with `dialog`, against the first
// whole frame of `dialog --menu` given the same entries, as a launcher would show them. Each
// runs on a pseudo-terminal of 80x25 with TERM=xterm-256color, from the fork to the clock's stop.
//
//   harvox_startbench GAMEDIR RUNS [dialog]
//
// GAMEDIR holds the program as ./harvox-setup beside the game's drivers.
//
// A first frame is whole when what the terminal received holds its last text (the footer, or
// dialog's Cancel button) and the title of the list's last entry shown, and then nothing more
// comes for QUIET_MS: the clock stops at the last byte that came before the quiet. The screen is
// sent top to bottom in one burst, so the quiet ends it; the two texts keep a pause inside the
// burst (the program reading its directory, say) from passing for its end. The program is then
// sent Esc and reaped.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/benchlib.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int QUIET_MS = 50;
constexpr int GIVEUP_MS = 5000;
const char *const FOOTER = "Press ESC to cancel DEMO.";

[[noreturn]] void DIE(const std::string &what) {
    std::fprintf(stderr, "startbench: %s\n", what.c_str());
    std::exit(2);
}

// The menu's entries in its order, as --list gives them: each number and title.
std::vector<std::pair<std::string, std::string>> ENTRIES(const std::string &gamedir) {
    std::string list = "cd '" + gamedir + "' && ./harvox-setup --list";
    FILE *p = popen(list.c_str(), "r");
    if (!p) DIE("cannot run " + list);
    std::vector<std::pair<std::string, std::string>> entries;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line, strcspn(line, "\n"));
        size_t tab = l.find('\t'), second = l.find('\t', tab + 1);
        if (second == std::string::npos) DIE("--list gave " + l);
        entries.emplace_back(l.substr(0, tab), l.substr(second + 1));
    }
    if (pclose(p) != 0 || entries.empty()) DIE(list + " failed");
    return entries;
}

// The title of the last entry the menu's list box shows at first: 13 rows of a long list.
std::string LAST_SHOWN(const std::vector<std::pair<std::string, std::string>> &entries) {
    return entries[std::min(entries.size(), entries.size() >= 15 ? size_t(13) : entries.size()) - 1]
        .second;
}

// A program (a path, or a bare name from PATH) with its arguments on a new pseudo-terminal of
// 80x25; its side of the terminal in `master`.
pid_t START(const std::string &dir, const std::vector<std::string> &args, int &master) {
    winsize ws{25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) DIE(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char *> argv;
        argv.reserve(args.size() + 1);
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Reads what has come within `timeout_ms`: false once the terminal has nothing more to give
// (the program closed it) or nothing came in time.
bool RECEIVE(int master, std::string &out, int timeout_ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, size_t(n));
    return true;
}

// Reads the terminal until the program has closed it, and gives its exit status.
int REAP(pid_t pid, int master) {
    std::string rest;
    while (RECEIVE(master, rest, GIVEUP_MS)) {
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double MS(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// From the start of `args` to its first whole frame, of which `last` and `end` are texts; Esc
// then is to end it with status `escaped`.
double TO_FIRST_FRAME(const std::string &gamedir, const std::vector<std::string> &args,
                      const std::string &last, const std::string &end, int escaped) {
    auto start = clock_type::now();
    int master = -1;
    pid_t pid = START(gamedir, args, master);
    std::string out;
    auto arrived = start;
    for (;;) {
        bool shown = out.find(end) != std::string::npos && out.find(last) != std::string::npos;
        if (!RECEIVE(master, out, shown ? QUIET_MS : GIVEUP_MS)) {
            if (shown) break;
            kill(pid, SIGKILL);
            REAP(pid, master);
            DIE(args[0] + " showed no whole menu");
        }
        arrived = clock_type::now();
    }
    if (write(master, "\x1b", 1) != 1) DIE("cannot send Esc");
    if (int status = REAP(pid, master); status != escaped)
        DIE("Esc ended " + args[0] + " with " + std::to_string(status));
    return MS(start, arrived);
}

double TPUT_CLEAR(const std::string &dir) {
    auto start = clock_type::now();
    int master = -1;
    pid_t pid = START(dir, {"tput", "clear"}, master);
    if (REAP(pid, master) != 0) DIE("tput clear failed");
    return MS(start, clock_type::now());
}

void PRINT(const char *what, const figures &f) {
    std::printf("  %-40s median %7.2f ms  (min %.2f, max %.2f)\n", what, f.median, f.min, f.max);
}

} // namespace

int main(int argc, char **argv) {
    int runs = argc == 3 || argc == 4 ? std::atoi(argv[2]) : 0;
    bool dialog = argc == 4 && std::strcmp(argv[3], "dialog") == 0;
    if (runs < 1 || (argc == 4 && !dialog)) {
        std::fprintf(stderr, "usage: harvox_startbench GAMEDIR RUNS [dialog]\n");
        return 2;
    }
    std::string game = argv[1];
    auto entries = ENTRIES(game);
    std::string last = LAST_SHOWN(entries);
    std::vector<std::string> menu = {"./harvox-setup"};
    std::vector<std::string> dialogmenu = {"dialog", "--menu", "Midi Driver Selection Menu",
                                           "25",     "80",     "13"};
    for (const auto &[number, title] : entries) {
        dialogmenu.push_back(number);
        dialogmenu.push_back(title);
    }
    auto program = [&] { return TO_FIRST_FRAME(game, menu, last, FOOTER, 1); };
    // dialog ends with 255 for Esc.
    auto other = [&] {
        return dialog ? TO_FIRST_FRAME(game, dialogmenu, last, "Cancel", 255) : TPUT_CLEAR(game);
    };
    // One untimed run of each, so that both start from the cache; then turn about.
    program();
    other();
    std::vector<double> mine, theirs;
    for (int r = 0; r < runs; r++) {
        if (r % 2 == 0) mine.push_back(program());
        theirs.push_back(other());
        if (r % 2 == 1) mine.push_back(program());
    }
    figures p = SUMMARY(mine), t = SUMMARY(theirs);
    const char *against = dialog ? "dialog --menu, start to first whole menu"
                                 : "tput clear, start "
                                   "to exit";
    std::printf("%d runs each on an 80x25 pseudo-terminal, TERM=xterm-256color, %zu entries:\n",
                runs, entries.size());
    PRINT("harvox-setup, start to first whole menu", p);
    PRINT(against, t);
    std::printf("  harvox-setup / %s %.2f%s\n", dialog ? "dialog --menu" : "tput clear",
                p.median / t.median, dialog ? " (goal: at most 1.3)" : "");
    return 0;
}
