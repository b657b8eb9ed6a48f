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
    for (size_t at = 0; at < text.size();) {
        ssize_t n = write(FD, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += size_t(n);
    }
    timespec none{};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
