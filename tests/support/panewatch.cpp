#include "tests/support/panewatch.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The watchdog, in a child of the test: a fork of threads allows only calls safe in a signal
// handler until the exec.
[[noreturn]] void WATCH(int in, const char *dir, char *const killserver[]) {
    // A session of its own, so that the Ctrl-C that stops a run of the tests does not stop it.
    setsid();
    // No child of the test either, as CTest kills those with it.
    if (fork() != 0) _exit(0);
    int null = open("/dev/null", O_RDWR);
    dup2(in, STDIN_FILENO);
    // CTest reads the test's output until every holder has closed it.
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Another pane's pipe, held here, would keep that pane's watchdog waiting.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    pid_t pgid = 0;
    if (read(STDIN_FILENO, &pgid, sizeof pgid) != sizeof pgid) pgid = 0;
    char more = 0;
    while (read(STDIN_FILENO, &more, 1) > 0) {
    }
    // SIGKILL, as a program that hangs or ignores the hangup would outlive the server.
    if (pgid > 0) kill(-pgid, SIGKILL);
    if (chdir(dir) != 0) _exit(126); // the test removed it, and the server with it
    execvp(killserver[0], killserver);
    _exit(127);
}

} // namespace

panewatch::panewatch(const std::string &dir) {
    int p[2];
    // Close-on-exec: tmux and the programs of the pane must not hold the test's end.
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    char tmux[] = "tmux", s[] = "-S", sock[] = "sock", kill[] = "kill-server";
    char *const killserver[] = {tmux, s, sock, kill, nullptr};
    pid_t pid = fork();
    if (pid == 0) WATCH(p[0], dir.c_str(), killserver);
    close(p[0]);
    if (pid < 0) {
        close(p[1]);
        throw std::runtime_error("fork failed");
    }
    waitpid(pid, nullptr, 0);
    fd = p[1];
}

panewatch::~panewatch() {
    close(fd);
}

void panewatch::group(pid_t pgid) const {
    if (write(fd, &pgid, sizeof pgid) != sizeof pgid) throw std::runtime_error("write failed");
}
