/*
 * Boots the benchmarks' machine and condenses their timings.
 */
#include "bench/benchlib.h"

#include <algorithm>

#include "platform/host/loader.h"

void BENCH_BOOT(const std::string &dir) {
    bootinfo boot;
    boot.progdir = dir;
    boot.progname = "INSTALL.EXE";
    boot.startdir = dir;
    MACHINE_BOOT(boot);
}

// `v` must not be empty; an even count gives the upper middle, v[2] of four.
figures SUMMARY(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return figures{v[v.size() / 2], v.front(), v.back()};
}
