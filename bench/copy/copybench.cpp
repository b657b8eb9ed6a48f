// Copy throughput of FILECOPY against `cp --preserve=timestamps` and a plain read/write loop of
// 65,024-byte blocks that syncs the copy before its close, as FILECOPY's close does, on one file
// system and to an existing destination; the DOS reads and writes FILECOPY makes per block; and
// the peak resident memory of a whole installation.
//
//   harvox_copybench WORKDIR MIB GAMEDIR PROGRAM
//
// WORKDIR receives a source of MIB MiB and its copy; GAMEDIR is a game directory to install
// from (it is copied into WORKDIR first); PROGRAM is the built install program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/benchlib.h"
#include "copyeng/filecopy.h"
#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "setup/setzt.h"

namespace {

constexpr size_t BLOCK = 65024;
constexpr int ROUNDS = 5;

[[noreturn]] void DIE(const std::string &what) {
    std::fprintf(stderr, "copybench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

void MAKESOURCE(const std::string &path, size_t mib) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) DIE(path);
    std::vector<char> chunk(1 << 20);
    for (size_t m = 0; m < mib; m++) {
        for (size_t i = 0; i < chunk.size(); i++)
            chunk[i] = char((i * 31 + m * 7 + i / 4093) & 0xFF);
        if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) DIE(path);
    }
    close(fd);
}

// Runs a program to its end; gives its rusage.
rusage RUN(const std::vector<std::string> &args, const std::string &cwd, const char *in) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = BENCH_SPAWN(args, &fa);
    if (pid < 0) DIE(args[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status)) DIE(args[0] + " did not end normally");
    return ru;
}

void PLAINLOOP(const std::string &src, const std::string &dst) {
    int in = open(src.c_str(), O_RDONLY);
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) DIE("plain loop");
    std::vector<char> buf(BLOCK);
    for (ssize_t n; (n = read(in, buf.data(), BLOCK)) > 0;)
        if (write(out, buf.data(), size_t(n)) != n) DIE("plain loop write");
    struct stat st {};
    fstat(in, &st);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    if (fsync(out) != 0) DIE("plain loop sync");
    close(in);
    close(out);
}

double SECONDS(void (*copy)(const std::string &, const std::string &), const std::string &src,
               const std::string &dst) {
    sync(); // the previous copy's writeback is not this one's
    auto start = std::chrono::steady_clock::now();
    copy(src, dst);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BYFILECOPY(const std::string &, const std::string &) {
    if (FILECOPY("SRC.BIN", "DST.BIN") != 0) DIE("FILECOPY");
}

void BYCP(const std::string &src, const std::string &dst) {
    RUN({"cp", "--preserve=timestamps", src, dst}, "", "/dev/null");
}

// The child's side of the memory figure: an installation of the first tone driver, as the flow
// runs it once a driver is chosen.
int INSTALLONLY(const std::string &gamedir) {
    BENCH_BOOT(gamedir);
    int16_t n = GETSOUNDFILES();
    SOUND = -1;
    for (int16_t i = 0; i < n; i++)
        if (std::strcmp(MD[i].file, "TONEA.ADV") == 0) SOUND = i;
    if (SOUND < 0) return 1;
    INSTALL(CLASSIFY());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--install") == 0) return INSTALLONLY(argv[2]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: harvox_copybench WORKDIR MIB GAMEDIR PROGRAM\n");
        return 2;
    }
    std::string work = argv[1], gamesrc = argv[3], program = argv[4];
    size_t mib = std::strtoul(argv[2], nullptr, 10);
    std::string src = work + "/SRC.BIN", dst = work + "/DST.BIN";
    MAKESOURCE(src, mib);
    PLAINLOOP(src, dst); // the destination exists for every timed copy
    BENCH_BOOT(work);

    const char *names[3] = {"FILECOPY", "cp --preserve=timestamps", "plain loop, synced"};
    void (*copies[3])(const std::string &, const std::string &) = {BYFILECOPY, BYCP, PLAINLOOP};
    double best[3] = {1e30, 1e30, 1e30};
    // Each round in another order, so that no method always follows the same one.
    for (int round = 0; round < ROUNDS; round++) {
        for (int k = 0; k < 3; k++) {
            int m = (round + k) % 3;
            best[m] = std::min(best[m], SECONDS(copies[m], src, dst));
        }
    }
    double bytes = double(mib) * 1024 * 1024;
    std::printf("%zu MiB, best of %d rounds, same file system, existing destination\n", mib,
                ROUNDS);
    for (int m = 0; m < 3; m++)
        std::printf("  %-26s %8.1f MiB/s\n", names[m], bytes / best[m] / (1 << 20));
    std::printf("  FILECOPY / plain loop  %.3f\n", best[2] / best[0]);
    std::printf("  FILECOPY / cp          %.3f\n", best[1] / best[0]);

    TRANSFERS_RECORD(true);
    BYFILECOPY(src, dst);
    size_t reads = 0, writes = 0, fullreads = 0;
    for (const dostransfer &t : TRANSFERS()) {
        reads += t.function == 0x3F;
        writes += t.function == 0x40;
        fullreads += t.function == 0x3F && t.count == BLOCK;
    }
    TRANSFERS_RECORD(false);
    size_t blocks = (size_t(bytes) + BLOCK - 1) / BLOCK;
    std::printf("DOS calls: %zu blocks, %zu reads (%zu of them asking 65,024 bytes), %zu writes: "
                "%.3f reads and %.3f writes a block, the final 0-byte pair included\n",
                blocks, reads, fullreads, writes, double(reads) / double(blocks),
                double(writes) / double(blocks));

    std::string game = work + "/game";
    std::filesystem::remove_all(game);
    std::filesystem::copy(gamesrc, game);
    rusage install = RUN({"/proc/self/exe", "--install", game}, "", "/dev/null");
    std::filesystem::copy_file(program, game + "/harvox-setup");
    rusage whole = RUN({game + "/harvox-setup"}, game, "/dev/null");
    std::printf("peak resident memory: installation %.2f MiB; the program's run to the menu's "
                "place %.2f MiB\n",
                double(install.ru_maxrss) / 1024, double(whole.ru_maxrss) / 1024);
    std::filesystem::remove_all(game);
    std::remove(src.c_str());
    std::remove(dst.c_str());
    return 0;
}
