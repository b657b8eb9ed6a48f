// The catalogue scan in a big directory against `find DIR -maxdepth 1 -iname '*.add'`, and for
// scale `ls -f DIR`, the bare reading of the directory: the directories hold 100 descriptors,
// their drivers and ordinary files of 8.3 and longer names. Each repetition times GETSOUNDFILES
// as a run of the program makes it, on a freshly booted machine (the boot drops every directory
// listing DOS kept), and times the tools from their start to their exit with their output read;
// a fresh process that boots and scans is timed the same way as the tools.
//
//   harvox_scanbench WORKDIR REPS COUNT...
//
// WORKDIR receives one directory of COUNT files for each COUNT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/benchlib.h"
#include "setup/setzt.h"

namespace {

constexpr int DESCRIPTORS = 100;

[[noreturn]] void DIE(const std::string &what) {
    std::fprintf(stderr, "scanbench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// The ordinary files' names, in turn: 8.3 names in every case, names DOS cannot see, and names
// that come close to a descriptor's.
std::string ORDINARY(int i) {
    static const char *const forms[] = {"F%07d.DAT",
                                        "s%06d.txt",
                                        "Mix%05d.Bin",
                                        "%d",
                                        "long file name %d.data",
                                        "ADD%05d",
                                        "DRV%05d.ADX",
                                        "notes%d.add.b",
                                        "archive-%d.tar.gz"};
    constexpr int nforms = sizeof forms / sizeof *forms;
    char name[64];
    std::snprintf(name, sizeof name, forms[i % nforms], i);
    return name;
}

// Descriptors in upper, lower and mixed case, whose titles sort in another order than their
// names; each with its driver beside it.
void MAKEDIR(const std::string &dir, int count) {
    if (mkdir(dir.c_str(), 0755) != 0) DIE(dir);
    static const char *const cases[] = {"SND%03d.%s", "snd%03d.%s", "Snd%03d.%s"};
    static const char *const exts[][2] = {{"ADD", "ADV"}, {"add", "adv"}, {"Add", "Adv"}};
    for (int i = 0; i < DESCRIPTORS; i++) {
        char add[32], adv[32], title[48];
        std::snprintf(add, sizeof add, cases[i % 3], i, exts[i % 3][0]);
        std::snprintf(adv, sizeof adv, cases[i % 3], i, exts[i % 3][1]);
        std::snprintf(title, sizeof title, "Sound device %02d, model %03d\r\n", i * 37 % 100, i);
        BENCH_PUT(dir + "/" + add, title);
        BENCH_PUT(dir + "/" + adv, "driver");
    }
    for (int i = 2 * DESCRIPTORS; i < count; i++) BENCH_PUT(dir + "/" + ORDINARY(i), "");
}

bool SCANNED_ALL() {
    int16_t n = GETSOUNDFILES();
    return n == DESCRIPTORS && std::strcmp(MD[0].title, "Sound device 00, model 000") == 0 &&
           std::strcmp(MD[n - 1].title, "Sound device 99, model 027") == 0;
}

double SINCE(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BYFIND(const std::string &dir, int) {
    int lines = 0, status = 0;
    double s = BENCH_RUN({"find", dir, "-maxdepth", "1", "-iname", "*.add"}, lines, status);
    if (status != 0 || lines != DESCRIPTORS) DIE("find found " + std::to_string(lines));
    return s;
}

// The bare reading of the directory, for scale: find spends most of its time past it.
double BYLS(const std::string &dir, int count) {
    int lines = 0, status = 0;
    double s = BENCH_RUN({"ls", "-f", dir}, lines, status);
    if (status != 0 || lines != count + 2) DIE("ls listed " + std::to_string(lines));
    return s;
}

double BYSCAN(const std::string &dir, int) {
    BENCH_BOOT(dir);
    auto start = std::chrono::steady_clock::now();
    bool all = SCANNED_ALL();
    double s = SINCE(start);
    if (!all) DIE("the scan missed descriptors");
    return s;
}

double BYPROCESS(const std::string &dir, int) {
    int lines = 0, status = 0;
    double s = BENCH_RUN({"/proc/self/exe", "--scan", dir}, lines, status);
    if (status != 0) DIE("the scanning process failed");
    return s;
}

void PRINT(const char *what, const figures &f) {
    std::printf("  %-34s median %8.2f ms  (min %.2f, max %.2f)\n", what, f.median * 1e3,
                f.min * 1e3, f.max * 1e3);
}

constexpr int NMETHODS = 4;
struct method {
    const char *name;
    double (*run)(const std::string &dir, int count);
};
const method METHODS[NMETHODS] = {{"find -maxdepth 1 -iname '*.add'", BYFIND},
                                  {"ls -f", BYLS},
                                  {"scan after a boot", BYSCAN},
                                  {"fresh process: boot and scan", BYPROCESS}};
enum { FIND, LS, SCAN, PROCESS };

struct results {
    figures of[NMETHODS];
};

// Every method once untimed, so that each timed run finds the directory in the cache, then the
// repetitions, each in another order of the methods.
results MEASURE(const std::string &dir, int count, int reps) {
    std::vector<double> times[NMETHODS];
    for (const method &m : METHODS) m.run(dir, count);
    for (int r = 0; r < reps; r++)
        for (int k = 0; k < NMETHODS; k++) {
            int m = (r + k) % NMETHODS;
            times[m].push_back(METHODS[m].run(dir, count));
        }
    results out;
    for (int m = 0; m < NMETHODS; m++) out.of[m] = SUMMARY(times[m]);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
        BENCH_BOOT(argv[2]);
        return SCANNED_ALL() ? 0 : 1;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: harvox_scanbench WORKDIR REPS COUNT...\n");
        return 2;
    }
    std::string work = argv[1];
    int reps = std::atoi(argv[2]);
    std::vector<int> counts;
    for (int i = 3; i < argc; i++) counts.push_back(std::atoi(argv[i]));
    if (reps < 1 ||
        std::any_of(counts.begin(), counts.end(), [](int c) { return c < 2 * DESCRIPTORS; })) {
        std::fprintf(stderr, "scanbench: REPS must be at least 1, each COUNT at least %d\n",
                     2 * DESCRIPTORS);
        return 2;
    }
    std::vector<std::string> dirs;
    for (int c : counts) {
        dirs.push_back(work + "/" + std::to_string(c));
        MAKEDIR(dirs.back(), c);
    }
    // DOS keeps a directory's listing only once the directory has been unchanged a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<results> all;
    for (size_t i = 0; i < dirs.size(); i++) {
        results r = MEASURE(dirs[i], counts[i], reps);
        all.push_back(r);
        std::printf("%d files, %d descriptors, %d repetitions, warm cache:\n", counts[i],
                    DESCRIPTORS, reps);
        for (int m = 0; m < NMETHODS; m++) PRINT(METHODS[m].name, r.of[m]);
        std::printf("  scan / find %.2f (goal: at most 1.5); fresh process / find %.2f; scan / "
                    "ls -f %.2f\n",
                    r.of[SCAN].median / r.of[FIND].median, r.of[PROCESS].median / r.of[FIND].median,
                    r.of[SCAN].median / r.of[LS].median);
    }
    for (size_t i = 1; i < all.size(); i++)
        std::printf("growth from %d to %d files (%.0f times the files): scan %.2f (goal: at most "
                    "about %.0f), find %.2f, ls -f %.2f\n",
                    counts[i - 1], counts[i], double(counts[i]) / counts[i - 1],
                    all[i].of[SCAN].median / all[i - 1].of[SCAN].median,
                    double(counts[i]) / counts[i - 1],
                    all[i].of[FIND].median / all[i - 1].of[FIND].median,
                    all[i].of[LS].median / all[i - 1].of[LS].median);
    return 0;
}
