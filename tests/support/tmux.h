// A program run in a real terminal: a tmux pane of a given size and TERM, typed into with
// send-keys and read back, colours and all, with capture-pane.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/panewatch.h"
#include "tests/support/tempdir.h"

struct paneopts {
    std::string command; // a shell command line, run in `cwd`
    std::string cwd = ".";
    std::string term = "xterm-256color";
    int cols = 80, rows = 25;
    std::string before;           // printed by the shell first, as a user's earlier output
    std::vector<std::string> env; // NAME=value for the command
};

// One cell of the pane: its glyph, palette colours (-1: the terminal's default) and style.
struct panecell {
    std::string glyph = " ";
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
};

// A wait on a pane after one of its waitfor or waitcells has timed out ends the test, as a
// fatal failure: the test is broken, and every later check would wait its whole time.
struct tmuxpane {
    tempdir work; // the server's socket, the shell script and what it records
    panewatch watch;
    int cols, rows;
    explicit tmuxpane(const paneopts &opts);
    ~tmuxpane();
    tmuxpane(const tmuxpane &) = delete;
    tmuxpane &operator=(const tmuxpane &) = delete;

    void keys(const std::vector<std::string> &names) const;  // send-keys, one key a name
    void burst(const std::vector<std::string> &names) const; // all in one send-keys, together
    // The bytes the command's process has read so far (rchar in /proc), or -1 where the system
    // does not tell: a program that waits for keys reads nothing else, so it shows that the
    // keys sent have been taken.
    long long bytesread() const;
    std::vector<std::string> text() const; // the rows, trailing blanks cut
    // The rows with their colours, every row as wide as the pane. A capture leaves out cells
    // never written or erased: they come as blanks in the default colours.
    std::vector<std::vector<panecell>> cells() const;
    // Waits until some row holds `needle` (false after `ms` milliseconds).
    bool waitfor(const std::string &needle, int ms = 10000) const;
    // Waits until the cells satisfy `ready` (false after `ms` milliseconds).
    using cellgrid = std::vector<std::vector<panecell>>;
    bool waitcells(const std::function<bool(const cellgrid &)> &ready, int ms = 10000) const;
    // Waits for the command to end; its exit status as the shell reports it, or -1, which
    // does not count as a timeout: a test may mean the command to run on.
    int waitexit(int ms = 10000) const;
    int pid() const;                 // the command's process, once it runs
    std::string stty_before() const; // the terminal's modes as stty -g gave them
    std::string stty_after() const;
    void resize(int newcols, int newrows);
    bool cursorvisible() const;
    std::string cursor() const; // "column,row", from 0

  private:
    mutable bool timedout = false;
    bool waitscreen(const std::function<bool()> &ready, int ms) const;
};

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
