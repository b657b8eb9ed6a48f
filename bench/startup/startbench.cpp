// The time from the program's start to its first whole menu frame on a terminal, against
// `tput clear`, a program that only starts, draws and ends. Both run on a pseudo-terminal of
// 80x25 with TERM=xterm-256color, from the fork to the clock's stop.
//
//   harvox_startbench GAMEDIR RUNS
//
// GAMEDIR holds the program as ./harvox-setup beside the game's drivers.
//
// The first frame is whole when what the terminal received holds the footer's text and the
// title of the list's last entry, and then nothing more comes for QUIET_MS: the clock stops at
// the last byte that came before the quiet. The screen is sent top to bottom in one burst, so
// the quiet ends it; the two texts keep a pause inside the burst (the program reading its
// directory, say) from passing for its end. The program is then sent Esc and reaped.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <strings.h>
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

// The title the menu lists last: of the descriptors' first lines, cut as the menu cuts them,
// the last in the menu's order.
std::string LAST_TITLE(const std::string &gamedir) {
    std::vector<std::string> titles;
    std::error_code err;
    for (const auto &e : std::filesystem::directory_iterator(gamedir, err)) {
        if (strcasecmp(e.path().extension().c_str(), ".ADD") != 0) continue;
        std::ifstream in(e.path());
        std::string line;
        std::getline(in, line);
        titles.push_back(line.substr(0, std::min(line.find('\r'), size_t(39))));
    }
    if (err) DIE(gamedir + ": " + err.message());
    if (titles.empty() || titles.size() > 14) DIE("the game must list 1 to 14 drivers");
    return *std::max_element(titles.begin(), titles.end());
}

// A program (a path, or a bare name from PATH) on a new pseudo-terminal of 80x25; its side of
// the terminal in `master`.
pid_t START(const std::string &dir, const char *path, const char *arg, int &master) {
    winsize ws{25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) DIE(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execlp(path, path, arg, static_cast<char *>(nullptr));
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

double TO_FIRST_FRAME(const std::string &gamedir, const std::string &last) {
    auto start = clock_type::now();
    int master = -1;
    pid_t pid = START(gamedir, "./harvox-setup", nullptr, master);
    std::string out;
    auto arrived = start;
    for (;;) {
        bool shown = out.find(FOOTER) != std::string::npos && out.find(last) != std::string::npos;
        if (!RECEIVE(master, out, shown ? QUIET_MS : GIVEUP_MS)) {
            if (shown) break;
            kill(pid, SIGKILL);
            REAP(pid, master);
            DIE("the program showed no whole menu");
        }
        arrived = clock_type::now();
    }
    if (write(master, "\x1b", 1) != 1) DIE("cannot send Esc");
    if (int status = REAP(pid, master); status != 1)
        DIE("Esc ended the program with " + std::to_string(status));
    return MS(start, arrived);
}

double TPUT_CLEAR(const std::string &dir) {
    auto start = clock_type::now();
    int master = -1;
    pid_t pid = START(dir, "tput", "clear", master);
    if (REAP(pid, master) != 0) DIE("tput clear failed");
    return MS(start, clock_type::now());
}

void PRINT(const char *what, const figures &f) {
    std::printf("  %-40s median %7.2f ms  (min %.2f, max %.2f)\n", what, f.median, f.min, f.max);
}

} // namespace

int main(int argc, char **argv) {
    int runs = argc == 3 ? std::atoi(argv[2]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: harvox_startbench GAMEDIR RUNS\n");
        return 2;
    }
    std::string game = argv[1];
    std::string last = LAST_TITLE(game);
    // One untimed run of each, so that both start from the cache; then turn about.
    TO_FIRST_FRAME(game, last);
    TPUT_CLEAR(game);
    std::vector<double> program, tput;
    for (int r = 0; r < runs; r++) {
        if (r % 2 == 0) program.push_back(TO_FIRST_FRAME(game, last));
        tput.push_back(TPUT_CLEAR(game));
        if (r % 2 == 1) program.push_back(TO_FIRST_FRAME(game, last));
    }
    figures p = SUMMARY(program), t = SUMMARY(tput);
    std::printf("%d runs each on an 80x25 pseudo-terminal, TERM=xterm-256color:\n", runs);
    PRINT("harvox-setup, start to first whole menu", p);
    PRINT("tput clear, start to exit", t);
    std::printf("  harvox-setup / tput clear %.2f\n", p.median / t.median);
    return 0;
}
