// What previewing and checking an installation costs against reading the files: the program's
// `--dry-run --install TONEA`, `--install TONEA` and `--status` on a game whose three music
// sources are large, against `cmp` of each installed file with its source: with TONEA
// installed, and with its music files then changed in their first byte, where a comparison may
// stop at once. On a fresh game, where nothing is there to compare, against `cat` of the
// sources, the one read a preview could need. Then the runtime's `_read` against a plain
// read(2) loop on one source, in the same buffers.
//
//   harvox_dryrunbench WORKDIR MIB REPS GAMEDIR PROGRAM
//
// WORKDIR receives three copies of GAMEDIR, their music sources of MIB MiB each; PROGRAM is the
// built install program. Every command runs once untimed, so that each timed run finds the
// files in the cache, then REPS times, each time in another order; the medians are compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/benchlib.h"
#include "platform/rtl/io.h"

namespace {

const char *const SOURCES[] = {"ZTA-MT32.XMI", "ZT1-MT32.XMI", "ZT2-MT32.XMI"};
// What installing TONEA leaves, each name with its source.
const char *const INSTALLED[][2] = {{"HARVOX.ADV", "TONEA.ADV"},
                                    {"TITLE.XMI", "ZTA-MT32.XMI"},
                                    {"LAUNCH.XMI", "ZT1-MT32.XMI"},
                                    {"ZT.XMI", "ZT2-MT32.XMI"}};

[[noreturn]] void DIE(const std::string &what) {
    std::fprintf(stderr, "dryrunbench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// A file of `mib` MiB whose bytes differ from those of every other `seed`.
void MAKESOURCE(const std::string &path, size_t mib, unsigned seed) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) DIE(path);
    std::vector<char> chunk(1 << 20);
    for (size_t m = 0; m < mib; m++) {
        for (size_t i = 0; i < chunk.size(); i++)
            chunk[i] = char((i * 31 + m * 7 + seed * 101 + i / 4093) & 0xFF);
        if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) DIE(path);
    }
    close(fd);
}

double SINCE(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds from a program's start to its exit, its output to /dev/null; ends the benchmark when
// the exit status is not `want`.
double RUNTIMED(const std::vector<std::string> &args, int want) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = BENCH_SPAWN(args, &fa);
    if (pid < 0) DIE(args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double s = SINCE(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != want) {
        std::string line;
        for (const std::string &a : args) line += " " + a;
        errno = 0;
        DIE("status " + std::to_string(WEXITSTATUS(status)) + " from" + line);
    }
    return s;
}

struct command {
    const char *name;
    std::vector<std::string> args;
    void (*before)(const std::string &game) = nullptr; // untimed, before each run
    int want = 0;                                      // its exit status
};

// A fresh game again after an installation: no installed file, the title sound on.
void UNINSTALL(const std::string &game) {
    for (const auto &pair : INSTALLED) std::filesystem::remove(game + "/" + pair[0]);
    if (std::filesystem::exists(game + "/ZTTITLE.HLD"))
        std::filesystem::rename(game + "/ZTTITLE.HLD", game + "/ZTTITLE.SND");
    sync(); // the earlier installation's writeback is not this one's
}

void SYNCED(const std::string &) {
    sync();
}

std::vector<figures> MEASURE(const std::vector<command> &commands, const std::string &game,
                             int reps) {
    std::vector<std::vector<double>> times(commands.size());
    auto run = [&](size_t m) {
        if (commands[m].before) commands[m].before(game);
        return RUNTIMED(commands[m].args, commands[m].want);
    };
    for (size_t m = 0; m < commands.size(); m++) run(m);
    for (int r = 0; r < reps; r++)
        for (size_t k = 0; k < commands.size(); k++) {
            size_t m = (size_t(r) + k) % commands.size();
            times[m].push_back(run(m));
        }
    std::vector<figures> out;
    for (const auto &t : times) out.push_back(SUMMARY(t));
    return out;
}

void PRINT(const char *what, const figures &f) {
    std::printf("  %-40s median %8.1f ms  (min %.1f, max %.1f)\n", what, f.median * 1e3,
                f.min * 1e3, f.max * 1e3);
}

void RATIO(const char *what, const figures &a, const figures &b) {
    std::printf("  %-40s %6.2f\n", what, a.median / b.median);
}

// One cmp of each installed file with its source, as the program compares them; `differ`: the
// music files differ from theirs.
void ADDCMPS(std::vector<command> &commands, const std::string &game, bool differ) {
    for (const auto &pair : INSTALLED)
        commands.push_back({pair[0],
                            {"cmp", "-s", game + "/" + pair[0], game + "/" + pair[1]},
                            SYNCED,
                            differ && std::strcmp(pair[0], "HARVOX.ADV") != 0 ? 1 : 0});
}

// The cmps' times, from the command `from` on, summed.
figures CMPSUM(const std::vector<figures> &f, size_t from) {
    figures sum{0, 0, 0};
    for (size_t m = from; m < f.size(); m++) {
        sum.median += f[m].median;
        sum.min += f[m].min;
        sum.max += f[m].max;
    }
    return sum;
}

// The installed music files changed in their first byte, their sizes kept: a comparison can
// stop at once.
void CHANGEFIRSTBYTES(const std::string &game) {
    for (const auto &pair : INSTALLED) {
        if (std::strcmp(pair[0], "HARVOX.ADV") == 0) continue;
        int fd = open((game + "/" + pair[0]).c_str(), O_RDWR);
        char first = 0;
        if (fd < 0 || pread(fd, &first, 1, 0) != 1) DIE(pair[0]);
        first = char(~first);
        if (pwrite(fd, &first, 1, 0) != 1) DIE(pair[0]);
        close(fd);
    }
}

// The runtime's reads of a whole file against the plain loop, `len` bytes a call.
double BYREAD(const std::string &path, unsigned len) {
    static std::vector<char> buf(1 << 20);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) DIE(path);
    auto start = std::chrono::steady_clock::now();
    while (read(fd, buf.data(), len) > 0) {
    }
    double s = SINCE(start);
    close(fd);
    return s;
}

double BYRTL(const std::string &name, unsigned len) {
    static std::vector<char> buf(1 << 20);
    int handle = _open(name.c_str(), _O_RDONLY | _O_BINARY);
    if (handle < 0) DIE(name);
    auto start = std::chrono::steady_clock::now();
    while (_read(handle, buf.data(), len) > 0) {
    }
    double s = SINCE(start);
    _close(handle);
    return s;
}

void READS(const std::string &game, int reps, size_t mib) {
    std::printf("the runtime's _read against read(2), %zu MiB, warm cache, best of %d:\n", mib,
                reps);
    BENCH_BOOT(game);
    for (unsigned len : {4096u, 65536u}) {
        double rtl = 1e30, plain = 1e30;
        for (int r = 0; r < reps; r++) {
            plain = std::min(plain, BYREAD(game + "/" + SOURCES[0], len));
            rtl = std::min(rtl, BYRTL(SOURCES[0], len));
        }
        double bytes = double(mib) * (1 << 20);
        std::printf("  %6u bytes a call: _read %7.0f MiB/s, read(2) %7.0f MiB/s, _read / "
                    "read(2) %.2f\n",
                    len, bytes / rtl / (1 << 20), bytes / plain / (1 << 20), rtl / plain);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: harvox_dryrunbench WORKDIR MIB REPS GAMEDIR PROGRAM\n");
        return 2;
    }
    std::string work = argv[1], gamesrc = argv[4], program = argv[5];
    size_t mib = std::strtoul(argv[2], nullptr, 10);
    int reps = std::atoi(argv[3]);
    if (mib < 1 || reps < 1) {
        std::fprintf(stderr, "dryrunbench: MIB and REPS must be at least 1\n");
        return 2;
    }
    std::string fresh = work + "/fresh", installed = work + "/installed",
                changed = work + "/changed";
    for (const std::string &game : {fresh, installed, changed}) {
        std::filesystem::copy(gamesrc, game);
        for (unsigned i = 0; i < 3; i++) MAKESOURCE(game + "/" + SOURCES[i], mib, i);
    }
    for (const std::string &game : {installed, changed})
        RUNTIMED({program, "--game", game, "--install", "TONEA"}, 0);
    CHANGEFIRSTBYTES(changed);

    auto dryrun = [&](const std::string &game) {
        return std::vector<std::string>{program, "--game", game, "--dry-run", "--install", "TONEA"};
    };
    auto install = [&](const std::string &game) {
        return std::vector<std::string>{program, "--game", game, "--install", "TONEA"};
    };
    auto status = [&](const std::string &game) {
        return std::vector<std::string>{program, "--game", game, "--status"};
    };
    std::vector<std::string> cat = {"cat"};
    for (const char *s : SOURCES) cat.push_back(fresh + "/" + s);
    std::vector<command> onfresh = {{"--dry-run --install TONEA", dryrun(fresh), UNINSTALL},
                                    {"--install TONEA", install(fresh), UNINSTALL},
                                    {"cat of the three sources", cat, UNINSTALL}};
    std::vector<command> oninstalled = {{"--dry-run --install TONEA", dryrun(installed), SYNCED},
                                        {"--install TONEA", install(installed), SYNCED},
                                        {"--status", status(installed), SYNCED}};
    ADDCMPS(oninstalled, installed, false);
    std::vector<command> onchanged = {{"--dry-run --install TONEA", dryrun(changed), SYNCED},
                                      {"--status", status(changed), SYNCED, 6}};
    ADDCMPS(onchanged, changed, true);

    std::printf("three music sources of %zu MiB each, %d repetitions, warm cache\n", mib, reps);
    std::vector<figures> f = MEASURE(onfresh, fresh, reps);
    std::printf("a fresh game:\n");
    for (size_t m = 0; m < onfresh.size(); m++) PRINT(onfresh[m].name, f[m]);
    RATIO("dry run / installation", f[0], f[1]);
    RATIO("dry run / cat", f[0], f[2]);

    std::vector<figures> g = MEASURE(oninstalled, installed, reps);
    figures cmp = CMPSUM(g, 3);
    std::printf("the game with TONEA installed:\n");
    for (size_t m = 0; m < 3; m++) PRINT(oninstalled[m].name, g[m]);
    PRINT("cmp of each installed file, summed", cmp);
    RATIO("dry run / installation", g[0], g[1]);
    RATIO("dry run / cmp", g[0], cmp);
    RATIO("--status / cmp", g[2], cmp);

    std::vector<figures> h = MEASURE(onchanged, changed, reps);
    cmp = CMPSUM(h, 2);
    std::printf("the same, its music files changed in their first byte:\n");
    for (size_t m = 0; m < 2; m++) PRINT(onchanged[m].name, h[m]);
    PRINT("cmp of each installed file, summed", cmp);
    RATIO("dry run / cmp", h[0], cmp);
    RATIO("--status / cmp", h[1], cmp);

    READS(installed, reps, mib);
    return 0;
}
