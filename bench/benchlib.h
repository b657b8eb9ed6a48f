// What the benchmarks share: the machine loaded on a directory, and a series of timings summed up.
#pragma once
#include <string>
#include <vector>

// Loads the program on the modelled PC with `dir` as its own and its current directory.
void BENCH_BOOT(const std::string &dir);

struct figures {
    double median, min, max;
};
figures SUMMARY(std::vector<double> v);
