#include "platform/host/ready.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int FD = -1;

// The number, where it is one of a pipe that is open now beside the standard streams.
int PIPE_NAMED(const char *s) {
    if (!s || !*s) return -1;
    char *end = nullptr;
    errno = 0;
    long fd = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || fd <= STDERR_FILENO || fd > 1024) return -1;
    struct stat st {};
    if (fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    return int(fd);
}

} // namespace

void READY_OPEN() {
    FD = PIPE_NAMED(std::getenv("HARVOX_TEST_READY_FD"));
}

bool READY_ON() {
    return FD >= 0;
}

void READY_SAY(const std::string &line) {
    if (FD < 0) return;
    std::string text = line + "\n";
    // A reader that went away costs the line, not the program: SIGPIPE is held back and taken.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    // A line is shorter than PIPE_BUF: the pipe takes it whole or not at all.
    while (write(FD, text.data(), text.size()) < 0 && errno == EINTR) {
    }
    timespec none{};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
