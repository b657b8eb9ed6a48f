// What the benchmarks share: the machine loaded on a directory, and a series of timings summed up.
#pragma once
#include <spawn.h>
#include <string>
#include <vector>

// Loads the program on the modelled PC with `dir` as its own and its current directory.
void BENCH_BOOT(const std::string &dir);

struct figures {
    double median, min, max;
};
figures SUMMARY(std::vector<double> v);

// Seconds from a program's start to its exit, standard input empty, standard error dropped and
// standard output read through a pipe: the lines it wrote in `lines`, its exit status in `status`,
// and its peak resident memory in KiB in `maxrss` where given. A program that cannot be started
// ends the benchmark.
double BENCH_RUN(const std::vector<std::string> &args, int &lines, int &status,
                 long *maxrss = nullptr);

// Starts `args`, its first word looked up in PATH as a shell does, with the file actions `fa`,
// which it then destroys: the child's process id, or -1 with errno set.
pid_t BENCH_SPAWN(const std::vector<std::string> &args, posix_spawn_file_actions_t *fa);

// Writes `content` to the file `path`, made or emptied; a file that cannot be written ends the
// benchmark.
void BENCH_PUT(const std::string &path, const std::string &content);
