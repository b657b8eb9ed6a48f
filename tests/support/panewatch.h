// A watchdog over a tmux pane. When the test process ends, however it ends (in order, stopped
// by CTest's timeout, killed, crashed), it kills every program of the pane and the pane's
// server: the server runs as a daemon, so nothing that ends the test's children reaches it.
#pragma once
#include <string>
#include <sys/types.h>

struct panewatch {
    // The directory of the server's socket `sock`, whose kill-server ends it.
    explicit panewatch(const std::string &dir);
    ~panewatch(); // the pane is done with: the watchdog ends it
    panewatch(const panewatch &) = delete;
    panewatch &operator=(const panewatch &) = delete;

    void group(pid_t pgid) const; // the pane's process group, killed before the server

  private:
    int fd; // the write end of the pipe whose end of file tells the watchdog
};
