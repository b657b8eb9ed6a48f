/*
 * Runs programs as child processes and times them, sorts timings into a median and extremes, and
 * writes test files. BENCH_RUN prepares the file actions and hands them to BENCH_SPAWN, which
 * consumes them, so each spawn needs a freshly initialised set. Failures to start a program or
 * write a file end the process with status 2.
 */
#include "bench/benchlib.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/loader.h"

void BENCH_BOOT(const std::string &dir) {
    bootinfo boot;
    boot.progdir = dir;
    boot.progname = "INSTALL.EXE";
    boot.startdir = dir;
    MACHINE_BOOT(boot);
}

// Sorts its own copy, which must hold at least one value; an even count gives the upper middle, so
// 1, 2, 3, 4 has median 3.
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
    // posix_spawnp returns its error code, while callers report through errno.
    errno = failed;
    return -1;
}

double BENCH_RUN(const std::vector<std::string> &args, int &lines, int &status, long *maxrss) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = BENCH_SPAWN(args, &fa);
    if (pid < 0) {
        std::fprintf(stderr, "bench: %s: %s\n", args[0].c_str(), std::strerror(errno));
        std::exit(2);
    }
    // With the parent's write end left open, the read loop would never see end of file.
    close(out[1]);
    lines = 0;
    char buf[4096];
    // Drained before the wait, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        lines += int(std::count(buf, buf + n, '\n'));
    close(out[0]);
    rusage use{};
    wait4(pid, &status, 0, &use);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by signal 9 gives 137, as in a shell.
    status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (maxrss) *maxrss = use.ru_maxrss;
    return s;
}

void BENCH_PUT(const std::string &path, const std::string &content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size())) {
        std::fprintf(stderr, "bench: %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
    close(fd);
}
