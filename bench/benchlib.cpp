#include "bench/benchlib.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "platform/host/loader.h"

void BENCH_BOOT(const std::string &dir) {
    bootinfo boot;
    boot.progdir = dir;
    boot.progname = "INSTALL.EXE";
    boot.startdir = dir;
    MACHINE_BOOT(boot);
}

figures SUMMARY(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return figures{v[v.size() / 2], v.front(), v.back()};
}

pid_t BENCH_SPAWN(const std::vector<std::string> &args, posix_spawn_file_actions_t *fa) {
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(fa);
    if (failed == 0) return pid;
    errno = failed;
    return -1;
}
