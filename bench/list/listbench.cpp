// --list and --status of games of 100, 1,000 and 10,000 drivers against `head -q -n1 *.ADD`,
// the same reading a launcher could make of the descriptors, and against a previous build of the
// program where one is given; the same commands right after a change to a game on a file system
// of whole-second time stamps against a few seconds later; and the peak resident memory of
// --list by the game's size. Each command is timed from its start to its exit, its output read,
// in one run, the methods taken in turn.
//
//   harvox_listbench WORKDIR REPS PROGRAM [PREVIOUS]
//
// WORKDIR receives the games. The whole-second file system is an ext4 of 128-byte inodes in an
// image loop-mounted in a mount namespace of the benchmark's own; without root, mkfs.ext4 or a
// loop mount that part is skipped, with the reason.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/benchlib.h"

namespace {

constexpr int MENU = 100; // the entries the catalogue keeps
const int SIZES[] = {100, 1000, 10000};
constexpr int CHANGED_SIZE = 10000;
constexpr int BIG_FILES = 100000;

[[noreturn]] void DIE(const std::string &what) {
    std::fprintf(stderr, "listbench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// A game of `drivers` descriptors, each beside its driver, and `others` other files; the
// descriptors' names in the order a shell expands *.ADD.
std::vector<std::string> MAKEGAME(const std::string &dir, int drivers, int others = 0) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) DIE(dir);
    std::vector<std::string> descriptors;
    for (int i = 0; i < drivers; i++) {
        char name[32], title[48];
        std::snprintf(name, sizeof name, "DRV%05d", i);
        std::snprintf(title, sizeof title, "Sound device %05d, model %03d\r\n", i * 37 % drivers,
                      i % 1000);
        BENCH_PUT(dir + "/" + name + ".ADD", title);
        BENCH_PUT(dir + "/" + name + ".ADV", "driver");
        descriptors.push_back(dir + "/" + name + ".ADD");
    }
    for (int i = 0; i < others; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/F%07d.DAT", i);
        BENCH_PUT(dir + name, "");
    }
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

struct game {
    std::string dir;
    int drivers;
    std::vector<std::string> head; // the command head is run as
};

double HEAD(const game &g, const std::string &) {
    int lines = 0, status = 0;
    double s = BENCH_RUN(g.head, lines, status);
    if (status != 0 || lines != g.drivers) DIE("head read " + std::to_string(lines));
    return s;
}

double LIST(const game &g, const std::string &program) {
    int lines = 0, status = 0;
    double s = BENCH_RUN({program, "--game", g.dir, "--list"}, lines, status);
    if (status != 0 || lines != std::min(g.drivers, MENU))
        DIE(program + " --list gave " + std::to_string(lines) + " lines");
    return s;
}

// No driver is installed in the games: --status says so, with status 6.
double STATUS(const game &g, const std::string &program) {
    int lines = 0, status = 0;
    double s = BENCH_RUN({program, "--game", g.dir, "--status"}, lines, status);
    if (status != 6 || lines == 0) DIE(program + " --status ended with " + std::to_string(status));
    return s;
}

struct method {
    std::string name;
    double (*run)(const game &g, const std::string &program);
    std::string program;
};

// Each method once untimed, so that each timed run finds the game in the cache, then the
// repetitions, each in another order of the methods; the medians. `before`, when given, is made
// before each timed run.
std::vector<figures> MEASURE(const game &g, const std::vector<method> &methods, int reps,
                             void (*before)(const game &) = nullptr) {
    std::vector<std::vector<double>> times(methods.size());
    for (const method &m : methods) m.run(g, m.program);
    for (int r = 0; r < reps; r++)
        for (size_t k = 0; k < methods.size(); k++) {
            size_t m = (size_t(r) + k) % methods.size();
            if (before) before(g);
            times[m].push_back(methods[m].run(g, methods[m].program));
        }
    std::vector<figures> out;
    out.reserve(times.size());
    for (const std::vector<double> &t : times) out.push_back(SUMMARY(t));
    return out;
}

void PRINT(const std::string &what, const figures &f) {
    std::printf("  %-34s median %8.2f ms  (min %.2f, max %.2f)\n", what.c_str(), f.median * 1e3,
                f.min * 1e3, f.max * 1e3);
}

std::vector<method> METHODS(const std::string &program, const std::string &previous) {
    std::vector<method> m = {
        {"head -q -n1 *.ADD", HEAD, ""}, {"--list", LIST, program}, {"--status", STATUS, program}};
    if (!previous.empty()) {
        m.push_back({"--list, previous build", LIST, previous});
        m.push_back({"--status, previous build", STATUS, previous});
    }
    return m;
}
enum { BYHEAD, BYLIST, BYSTATUS, PREVLIST, PREVSTATUS };

void AGAINST_HEAD(const game &g, const std::string &program, const std::string &previous,
                  int reps) {
    std::vector<method> methods = METHODS(program, previous);
    std::vector<figures> f = MEASURE(g, methods, reps);
    std::printf("%d drivers, %d repetitions, warm cache:\n", g.drivers, reps);
    for (size_t m = 0; m < methods.size(); m++) PRINT(methods[m].name, f[m]);
    std::printf("  --list / head %.2f, --status / head %.2f (goal: at most 1.5 up to 1,000 "
                "drivers)\n",
                f[BYLIST].median / f[BYHEAD].median, f[BYSTATUS].median / f[BYHEAD].median);
    if (!previous.empty())
        std::printf("  against the previous build: --list %.2f, --status %.2f (goal: at most "
                    "1.1)\n",
                    f[BYLIST].median / f[PREVLIST].median,
                    f[BYSTATUS].median / f[PREVSTATUS].median);
}

long PEAK(const std::string &program, const std::string &dir) {
    int lines = 0, status = 0;
    long kib = 0;
    BENCH_RUN({program, "--game", dir, "--list"}, lines, status, &kib);
    if (status != 0) DIE(program + " --list in " + dir);
    return kib;
}

void MEMORY(const std::vector<game> &games, const std::string &big, const std::string &program,
            const std::string &previous) {
    std::printf("peak resident memory of --list:\n");
    auto line = [&](const std::string &what, const std::string &dir, double goal) {
        std::printf("  %-34s %6.1f MiB", what.c_str(), double(PEAK(program, dir)) / 1024);
        if (!previous.empty())
            std::printf("  (previous build %.1f MiB)", double(PEAK(previous, dir)) / 1024);
        std::printf(goal > 0 ? "  (goal: at most %.0f MiB)\n" : "\n", goal);
    };
    for (const game &g : games)
        line(std::to_string(g.drivers) + " drivers", g.dir, g.drivers == 10000 ? 8 : 0);
    line(std::to_string(BIG_FILES) + " files, " + std::to_string(MENU) + " drivers", big, 24);
}

// Why the whole-second game cannot be had here; "" once it is mounted on `mountpoint`.
std::string WHOLESECONDS(const std::string &image, const std::string &mountpoint) {
    if (geteuid() != 0) return "a loop mount needs root";
    std::string mkfs = "mkfs.ext4 -q -I 128 -b 1024 -N 40000 \"" + image + "\" 96M >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) return "no mkfs.ext4 here";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        return std::string("no mount namespace of our own here (") + std::strerror(errno) + ")";
    if (mkdir(mountpoint.c_str(), 0755) != 0) DIE(mountpoint);
    std::string loop = "mount -o loop \"" + image + "\" \"" + mountpoint + "\" 2>/dev/null";
    if (std::system(loop.c_str()) != 0) return "no loop mount here";
    return "";
}

// A file written beside the game's under a new name, as a save or a launcher writes one: the
// directory changes.
void CHANGE(const game &g) {
    static int saves = 0;
    if (saves > 0) unlink((g.dir + "/SAVE" + std::to_string(saves - 1) + ".DAT").c_str());
    BENCH_PUT(g.dir + "/SAVE" + std::to_string(saves++) + ".DAT", "saved");
}

void AFTER_A_CHANGE(const std::string &work, const std::string &program,
                    const std::string &previous, int reps) {
    std::string mountpoint = work + "/whole-seconds";
    if (std::string why = WHOLESECONDS(work + "/disk.img", mountpoint); !why.empty()) {
        std::printf("right after a change on whole-second time stamps: skipped, %s\n", why.c_str());
        return;
    }
    game g{mountpoint + "/game", CHANGED_SIZE, {"head", "-q", "-n1"}};
    for (const std::string &d : MAKEGAME(g.dir, g.drivers)) g.head.push_back(d);
    std::vector<method> methods = METHODS(program, previous);
    methods.erase(methods.begin()); // head's reading does not depend on the stamps
    std::vector<figures> after = MEASURE(g, methods, reps, CHANGE);
    // A few seconds later: the last change lies more than the stamps' step back.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    std::vector<figures> later = MEASURE(g, methods, reps);
    std::printf("%d drivers on whole-second time stamps, %d repetitions:\n", g.drivers, reps);
    for (size_t m = 0; m < methods.size(); m++) {
        PRINT(methods[m].name + ", right after a change", after[m]);
        PRINT(methods[m].name + ", seconds later", later[m]);
        std::printf("  %s right after a change / seconds later %.2f (goal: at most 1.2)\n",
                    methods[m].name.c_str(), after[m].median / later[m].median);
    }
    if (umount2(mountpoint.c_str(), MNT_DETACH) != 0) DIE("umount " + mountpoint);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: harvox_listbench WORKDIR REPS PROGRAM [PREVIOUS]\n");
        return 2;
    }
    std::string work = argv[1], program = argv[3], previous = argc == 5 ? argv[4] : "";
    int reps = std::atoi(argv[2]);
    std::vector<game> games;
    for (int n : SIZES) {
        game g{work + "/" + std::to_string(n), n, {"head", "-q", "-n1"}};
        for (const std::string &d : MAKEGAME(g.dir, n)) g.head.push_back(d);
        games.push_back(g);
    }
    std::string big = work + "/files";
    MAKEGAME(big, MENU, BIG_FILES - 2 * MENU);
    // DOS keeps a directory's listing once the directory has been unchanged a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const game &g : games) AGAINST_HEAD(g, program, previous, reps);
    MEMORY(games, big, program, previous);
    AFTER_A_CHANGE(work, program, previous, reps);
    return 0;
}
