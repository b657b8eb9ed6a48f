/*
 * Turns the bytes of a FIFO into the public fields that tests look at. next() gathers bytes in
 * `partial`, cuts off each whole line and hands it to TAKE, which updates the fields; they
 * therefore change only during a call of next().
 */
#include "tests/support/readypipe.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

readypipe::readypipe(const std::string &path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
    // Read and write: the pipe never reads as ended between two writers, and a writer never
    // meets a pipe without a reader while the test holds it.
    fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
}

readypipe::~readypipe() {
    close(fd);
}

bool readypipe::next(int ms) {
    bool took = false;
    for (;;) {
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            partial.append(buf, size_t(n));
            // One read can bring several lines or stop inside one; the unfinished tail stays in
            // `partial` until a later read completes it.
            for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
                TAKE(partial.substr(0, nl));
                partial.erase(0, nl + 1);
                took = true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Here the pipe has been drained, so lines already taken are reported without waiting.
        if (took || ms == 0) return took;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ms = 0; // what came is taken, then no more is waited for
    }
}

void readypipe::TAKE(const std::string &line) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "exit") {
        exited = true;
        waiting = false;
        words >> status;
        return;
    }
    heard = true;
    // Any later line from a program, such as "keys", ends the wait that a "ready" began.
    waiting = what == "ready";
    if (what == "start") {
        programs++;
        running = true;
        keys = 0;
        std::string from;
        words >> from;
        fromterminal = from == "terminal";
    } else if (what == "end") {
        running = false;
    } else if (what == "keys") {
        words >> keys;
    } else if (waiting) {
        std::string from;
        char x = 0;
        // "ready 3 12 terminal 80x25" gives readies 3, keys 12, cols 80 and rows 25; `x` only
        // swallows the letter between the two numbers.
        words >> readies >> keys >> from >> cols >> x >> rows;
        fromterminal = from == "terminal";
    }
}
