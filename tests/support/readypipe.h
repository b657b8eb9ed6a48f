// What the programs in a pane say of their waits, read from the pipe that HARVOX_TEST_READY_FD
// names to them (platform/host/ready.h), and the pane's shell's line when its command has ended.
// A program says "start terminal" or "start file" when its keys start; "ready N KEYS FROM CxR"
// each time it has brought the terminal up to date and is about to wait for a key (its Nth such
// wait, KEYS the bytes of keys read so far, FROM terminal or file, the terminal's size, 0x0
// without a screen); "keys KEYS" each time it has read keys; "end" once it has written its last;
// the shell then says "exit STATUS".
#pragma once
#include <string>

struct readypipe {
    explicit readypipe(const std::string &path); // a FIFO made there, held open for reading
    ~readypipe();
    readypipe(const readypipe &) = delete;
    readypipe &operator=(const readypipe &) = delete;

    // Takes the lines that came, waiting up to `ms` milliseconds for one at least; false when
    // none came.
    bool next(int ms);

    // What the lines so far say.
    bool heard = false;        // a program said something
    unsigned programs = 0;     // the programs that started
    bool fromterminal = false; // the latest reads its keys from the terminal
    bool running = false;      // it started, and has not ended
    bool waiting = false;      // the latest line is a wait for a key
    unsigned long readies = 0; // N of the latest wait
    unsigned long keys = 0;    // KEYS of the latest wait
    int cols = 0, rows = 0;    // the size of the latest wait
    bool exited = false;       // the shell said the command ended
    int status = -1;           // with this status

  private:
    int fd;
    std::string partial; // a line not yet whole
    void TAKE(const std::string &line);
};
