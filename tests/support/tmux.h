// A program run in a real terminal: a tmux pane of a given size and TERM, typed into with
// send-keys and read back, colours and all, with capture-pane.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/panewatch.h"
#include "tests/support/readypipe.h"
#include "tests/support/tempdir.h"

struct paneopts {
    std::string command; // a shell command line, run in `cwd`
    std::string cwd = ".";
    std::string term = "xterm-256color";
    int cols = 80, rows = 25;
    std::string before;           // printed by the shell first, as a user's earlier output
    std::vector<std::string> env; // NAME=value for the command
    // The screen changes while the program waits for a key (a clock): the waits poll it, up to
    // their limits, as no wait for a key tells them when to look.
    bool moving = false;
};

// One cell of the pane: its glyph, palette colours (-1: the terminal's default) and style.
struct panecell {
    std::string glyph = " ";
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
};

// The screen is looked at when the program has drawn it and waits for a key, and once the pane
// has taken every byte drawn: the program, told by HARVOX_TEST_READY_FD, says on a pipe that it
// waits (readypipe.h) after it has written the screen and then a title naming that wait, and
// tmux, which takes a pane's output in order, shows the title once it has taken the screen. A
// check compares once, then: a wrong screen fails at once, on a busy machine as on an idle one.
// A program that does not answer a key or a resize within half a minute ends the test there,
// naming what it was given and showing the screen; CTest's limit is for the whole test only.
// keys() returns once the program has read what it sent (or has ended), so that the next check
// looks at the wait that follows, and a test may act while the program works on the key;
// resize() returns once the program has drawn the screen for the new size and waits again.
// What else moves the program on (keys from a pipe, a signal) is not waited for: a check then
// looks at the latest wait told. Programs that never say they wait (a shell, or a pane marked
// `moving`) are polled up to the waits' limits.
//
// A check that fails marks the pane: its next wait or keys() ends the test, as a fatal failure,
// for the test is broken and would go on against the wrong screen.
struct tmuxpane {
    tempdir work; // the server's socket, the shell script, the pipe and what it records
    panewatch watch;
    int cols, rows;
    explicit tmuxpane(const paneopts &opts); // without tmux, the test is skipped, saying so
    ~tmuxpane();
    tmuxpane(const tmuxpane &) = delete;
    tmuxpane &operator=(const tmuxpane &) = delete;

    void keys(const std::vector<std::string> &names) const; // send-keys, one key a name
    // All in one send-keys, together, and not waited for: the program may not have read them.
    void burst(const std::vector<std::string> &names) const;
    // Bytes as a terminal sends them (a mouse report, which tmux passes on as it is whatever
    // mouse mode the pane asked for), in one send-keys -H; waited for as keys() waits, until the
    // program has read them all.
    void sends(const std::string &bytes) const;
    // A format of the pane's, as display-message -p gives it: "#{mouse_any_flag}".
    std::string format(const std::string &fmt) const;
    // The bytes the command's process has read so far (rchar in /proc), or -1 where the system
    // does not tell: a program that waits for keys reads nothing else, so it shows that the
    // keys sent have been taken.
    long long bytesread() const;
    std::vector<std::string> text() const; // the rows, trailing blanks cut
    // The user's lines: the rows, those a long line wrapped onto joined into one.
    std::vector<std::string> lines() const;
    // The rows with their colours, every row as wide as the pane. A capture leaves out cells
    // never written or erased: they come as blanks in the default colours.
    std::vector<std::vector<panecell>> cells() const;
    // Whether some row holds `needle` once the program waits (or, polled, within `ms`).
    bool waitfor(const std::string &needle, int ms = 10000) const;
    // Whether the cells satisfy `ready` once the program waits (or, polled, within `ms`).
    using cellgrid = std::vector<std::vector<panecell>>;
    bool waitcells(const std::function<bool(const cellgrid &)> &ready, int ms = 10000) const;
    // Whether the cursor stands at `want` ("column,row") once the program waits.
    bool waitcursor(const std::string &want, int ms = 10000) const;
    // Waits for the command to end; its exit status as the shell reports it, or -1 after `ms`,
    // which does not count as a failed check: a test may mean the command to run on.
    int waitexit(int ms = 10000) const;
    int pid() const;                 // the command's process, once it runs
    std::string stty_before() const; // the terminal's modes as stty -g gave them
    std::string stty_after() const;
    void resize(int newcols, int newrows);
    bool cursorvisible() const;
    std::string cursor() const; // "column,row", from 0

  private:
    bool moving;
    mutable readypipe said; // what the programs of the pane said
    mutable bool failed = false;
    mutable bool silent = false;            // nothing said within the first wait for it
    mutable std::string last = "its start"; // what the program was given last, for a failure
    [[noreturn]] void STUCK(const std::string &what) const;
    std::string tmux(const std::vector<std::string> &args) const; // a command to the pane's server
    bool SIGNALLING(int ms) const;
    void SETTLE() const;
    void TAKEN() const;
    bool waitscreen(const std::function<bool()> &ready, int ms) const;
};

// Why the tests that need tmux cannot run here; "" when they can.
std::string NO_TMUX();

// Terminals that erase in the current colour get blanks erased, and a capture leaves erased
// cells out: the tests that look at blank cells use one that does not.
inline const char *const NOBCE = "screen-256color";

// The palette the DOS colours take on a terminal of 256 colours.
constexpr int VGA256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};

// The glyphs of `n` cells of a row from cell `from` (0-based).
std::string CELLTEXT(const std::vector<panecell> &row, size_t from, size_t n);

// The rows of a capture, as text, for assertion messages.
std::string JOIN_ROWS(const std::vector<std::string> &rows);
