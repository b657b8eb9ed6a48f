#include "platform/host/signals.h"

#include <csignal>
#include <unistd.h>

#include "platform/dos/dos.h"

namespace {

// Every signal whose default action ends the process (SIGKILL and SIGSTOP cannot be caught),
// and the real-time ones below, which end it too.
constexpr int ENDSIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,   SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV,  SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ,  SIGPOLL, SIGSYS,
                              SIGPWR,  SIGPROF, SIGVTALRM, SIGSTKFLT};
struct sigaction PREVIOUS[NSIG];

volatile sig_atomic_t ARMED = 0;
int FD = -1;
termios SAVED{};
const std::string *LEAVE = nullptr;
char OUTGROWN[64];                 // the file whose write met the limit on a file's size
volatile sig_atomic_t OUTGREW = 0; // OUTGROWN is whole

void SAY(int fd, const char *text, size_t n) {
    ssize_t written = write(fd, text, n);
    (void)written;
}

// Each file the program was writing, now cut short: a line in one write, so that the output of
// other processes on the terminal does not cut into it.
void SAY_CUT_SHORT() {
    for (int i = 0; const char *name = DOS_WRITING(i); i++) {
        char line[128];
        size_t n = 0;
        for (const char *part :
             {"harvox-setup: ", name,
              ": cut short by a signal; run the setup again to install it whole\n"}) {
            for (const char *c = part; *c && n < sizeof line; c++) line[n++] = *c;
        }
        SAY(STDERR_FILENO, line, n);
    }
}

// A fault the processor raised in the program's own code comes again as soon as the handler
// returns: then it meets the handler from before, which reports it or dumps the core with the
// fault's own address. Any other signal, sent or raised, is raised again to end the program as
// it ends one by default: a sanitizer has no fault to report for it.
bool REFAULTS(int sig, const siginfo_t *info) {
    return (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info &&
           info->si_code > 0;
}

// The kernel's own SIGXFSZ, which it sends to the process that writes past its limit on a
// file's size (ulimit -f). Ended by it, the installation would stop half done; the write fails
// instead (EFBIG), and the file it was making is noted.
bool OUTGROWING(int sig, const siginfo_t *info) {
    if (sig != SIGXFSZ || !info || info->si_code != SI_USER || info->si_pid != getpid())
        return false;
    const char *name = DOS_WRITING(0);
    if (!OUTGREW && name) {
        size_t n = 0;
        for (; name[n] && n + 1 < sizeof OUTGROWN; n++) OUTGROWN[n] = name[n];
        OUTGROWN[n] = 0;
        OUTGREW = 1;
    }
    return true;
}

// Only calls that are safe in a signal handler.
void ONEND(int sig, siginfo_t *info, void *) {
    if (OUTGROWING(sig, info)) return;
    if (ARMED) {
        SAY(FD, LEAVE->data(), LEAVE->size());
        tcsetattr(FD, TCSANOW, &SAVED);
        tcflush(FD, TCIFLUSH);
    }
    SAY_CUT_SHORT();
    if (REFAULTS(sig, info)) {
        sigaction(sig, &PREVIOUS[sig], nullptr);
    } else {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

// A signal ignored when the program started (as under nohup) stays ignored.
void CATCH(int sig, const struct sigaction &sa) {
    sigaction(sig, &sa, &PREVIOUS[sig]);
    if (!(PREVIOUS[sig].sa_flags & SA_SIGINFO) && PREVIOUS[sig].sa_handler == SIG_IGN)
        sigaction(sig, &PREVIOUS[sig], nullptr);
}

} // namespace

void SIGNALS_CATCH(void (*onresize)(int)) {
    OUTGREW = 0;
    struct sigaction resize {};
    resize.sa_handler = onresize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = 0; // no restart: a wait for a key wakes up to repaint
    CATCH(SIGWINCH, resize);
    // One end at a time: a second signal waits until the first has put everything back.
    struct sigaction end {};
    end.sa_sigaction = ONEND;
    sigfillset(&end.sa_mask);
    end.sa_flags = SA_SIGINFO;
    for (int sig : ENDSIGNALS) CATCH(sig, end);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) CATCH(sig, end);
}

sigset_t SIGNALS_HOLD() {
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : ENDSIGNALS) sigaddset(&held, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaddset(&held, sig);
    // A fault is the program's own, and comes again at once: holding it would end the program
    // without its handler.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &old);
    return old;
}

void SIGNALS_RELEASE(const sigset_t &old) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

const char *SIGNALS_OUTGROWN() {
    return OUTGREW ? OUTGROWN : nullptr;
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
