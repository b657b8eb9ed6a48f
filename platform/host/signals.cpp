#include "platform/host/signals.h"

#include <csignal>
#include <unistd.h>

namespace {

constexpr int ENDSIGNALS[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
struct sigaction PREVIOUS[NSIG];

volatile sig_atomic_t ARMED = 0;
int FD = -1;
termios SAVED{};
const std::string *LEAVE = nullptr;

// Only calls that are safe in a signal handler.
void ONEND(int sig) {
    if (ARMED) {
        ssize_t n = write(FD, LEAVE->data(), LEAVE->size());
        (void)n;
        tcsetattr(FD, TCSANOW, &SAVED);
        tcflush(FD, TCIFLUSH);
    }
    sigaction(sig, &PREVIOUS[sig], nullptr);
    raise(sig);
}

void CATCH(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a wait for a key wakes up to repaint
    sigaction(sig, &sa, &PREVIOUS[sig]);
    if (PREVIOUS[sig].sa_handler == SIG_IGN) sigaction(sig, &PREVIOUS[sig], nullptr);
}

} // namespace

void SIGNALS_CATCH(void (*onresize)(int)) {
    CATCH(SIGWINCH, onresize);
    for (int sig : ENDSIGNALS) CATCH(sig, ONEND);
}

void SIGNALS_ARM(int fd, const termios &saved, const std::string &leave) {
    ARMED = 0;
    FD = fd;
    SAVED = saved;
    LEAVE = &leave;
    ARMED = 1;
}

void SIGNALS_DISARM() {
    ARMED = 0;
}
