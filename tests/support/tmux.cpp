/*
 * Runs a command in a tmux pane on a server of its own, whose socket lies in the pane's work
 * directory. The constructor writes a shell script that leaves the command's pid, exit status and
 * terminal settings as files there. Screen queries ask tmux afresh on every call, while waitexit()
 * and pid() poll the files. A screen wait that times out is remembered in `timedout`, and the next
 * wait for the screen or the exit then ends the test.
 */
#include "tests/support/tmux.h"

#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/poll.h"
#include "tests/support/runprog.h"

namespace {

// Only the output is returned, so a tmux command that fails without output looks like an empty
// answer.
std::string TMUX(const tmuxpane &p, std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", p.work.at("sock")});
    return RUN_PROGRAM({.exe = "tmux", .args = args}).out;
}

// A single quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string QUOTE(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Empty lines inside the text are kept, but a final newline adds no row: "a\n\nb\n" gives three
// rows.
std::vector<std::string> LINES(const std::string &s) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        rows.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return rows;
}

// One SGR sequence's parameters applied to the pen.
void SGR(const std::string &params, panecell &pen) {
    std::vector<int> v;
    size_t start = 0;
    // The <= lets empty parameters yield one 0, which is the reset. An empty field counts as 0
    // too: "1;;31" gives 1, 0, 31 and ends as plain red.
    while (start <= params.size()) {
        size_t semi = params.find_first_of(";:", start);
        if (semi == std::string::npos) semi = params.size();
        v.push_back(semi > start ? std::stoi(params.substr(start, semi - start)) : 0);
        start = semi + 1;
    }
    for (size_t i = 0; i < v.size(); i++) {
        // Colours 0 to 7 come from 30-37 and 40-47, and 8 to 15 from 90-97 and 100-107, so 94 sets
        // foreground 12. -1 is the terminal's default.
        int n = v[i];
        if (n == 0)
            pen = panecell{};
        else if (n == 1)
            pen.bold = true;
        else if (n == 5)
            pen.blink = true;
        else if (n == 7)
            pen.reverse = true;
        else if (n == 22)
            pen.bold = false;
        else if (n == 25)
            pen.blink = false;
        else if (n == 27)
            pen.reverse = false;
        else if (n >= 30 && n <= 37)
            pen.fg = n - 30;
        else if (n >= 40 && n <= 47)
            pen.bg = n - 40;
        else if (n >= 90 && n <= 97)
            pen.fg = n - 90 + 8;
        else if (n >= 100 && n <= 107)
            pen.bg = n - 100 + 8;
        else if (n == 39)
            pen.fg = -1;
        else if (n == 49)
            pen.bg = -1;
        else if ((n == 38 || n == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            (n == 38 ? pen.fg : pen.bg) = v[i + 2];
            // Skips the 5 and the colour, which would otherwise be read as codes of their own: in
            // 38;5;12 the 5 would turn on blink.
            i += 2;
        }
    }
}

// Ends the test once a wait on its pane has timed out. GoogleTest takes an AssertionException
// for a failure it has recorded already.
void END_IF_TIMEDOUT(bool timedout) {
    if (!timedout) return;
    const char *why = "an earlier wait on this pane timed out: the test ends at its next one";
    // FAIL returns from the function it stands in; inside a lambda it records the failure and
    // still lets the throw follow.
    [&] { FAIL() << why; }();
    throw testing::AssertionException(
        testing::TestPartResult(testing::TestPartResult::kFatalFailure, __FILE__, __LINE__, why));
}

// A stray continuation byte counts as one, so the scan in cells() always moves on.
size_t UTF8_LEN(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

} // namespace

// The watchdog is given a path from `work`, so `work` must be declared before `watch` in the
// struct.
tmuxpane::tmuxpane(const paneopts &o) : watch(work.at("sock")), cols(o.cols), rows(o.rows) {
    std::string env;
    for (const std::string &e : o.env) env += " " + QUOTE(e);
    std::ofstream script(work.at("run.sh"));
    // exec keeps the process number, so the pid written by the inner shell is that of the command
    // when it is a simple one. The status file is renamed into place last: once it exists, its
    // number is complete and stty.after has been written. The closing sleep keeps the pane open so
    // that its final screen can still be captured.
    script << "cd " << QUOTE(o.cwd) << " || exit 1\n"
           << "ulimit -c 0\n" // the signal tests end programs that would dump their core
           << "printf '%s' " << QUOTE(o.before) << "\n"
           << "stty -g > " << QUOTE(work.at("stty.before")) << "\n"
           << "env TERM=" << QUOTE(o.term) << " LANG=C.UTF-8 LC_ALL=C.UTF-8" << env << " sh -c "
           << QUOTE("echo $$ > " + QUOTE(work.at("pid")) + "; exec " + o.command) << "\n"
           << "echo $? > " << QUOTE(work.at("status.tmp")) << "\n"
           << "stty -g > " << QUOTE(work.at("stty.after")) << "\n"
           << "mv " << QUOTE(work.at("status.tmp")) << " " << QUOTE(work.at("status")) << "\n"
           << "exec sleep 600\n";
    // Flushes the script before the pane's shell reads it.
    script.close();
    // The empty configuration keeps the user's own tmux settings out of the test.
    TMUX(*this, {"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(o.cols), "-y",
                 std::to_string(o.rows), "sh " + work.at("run.sh")});
    // The shell leads the session tmux made for the pane, and a group the programs stay in.
    watch.group(std::stoi(TMUX(*this, {"display-message", "-p", "-t", "0", "#{pane_pid}"})));
}

tmuxpane::~tmuxpane() {
    // Members are destroyed after this body, so the work directory with the socket is still there
    // for the command.
    TMUX(*this, {"kill-server"});
}

void tmuxpane::keys(const std::vector<std::string> &names) const {
    // Each key is a tmux run of its own, which separates the keys in time; burst() sends them all
    // in one command.
    for (const std::string &k : names) TMUX(*this, {"send-keys", "-t", "0", k});
}

void tmuxpane::burst(const std::vector<std::string> &names) const {
    std::vector<std::string> args{"send-keys", "-t", "0"};
    args.insert(args.end(), names.begin(), names.end());
    TMUX(*this, args);
}

long long tmuxpane::bytesread() const {
    std::ifstream io("/proc/" + std::to_string(pid()) + "/io");
    std::string field;
    long long n = -1;
    // Stops just behind the "rchar:" label, so the next value is its count. It covers everything
    // the process has read, not keys alone. Without the file or the field the result is -1.
    while (io >> field && field != "rchar:") {
    }
    return io >> n ? n : -1;
}

std::vector<std::string> tmuxpane::text() const {
    return LINES(TMUX(*this, {"capture-pane", "-p", "-t", "0"}));
}

std::vector<std::vector<panecell>> tmuxpane::cells() const {
    std::vector<std::vector<panecell>> grid;
    // Lives across rows, so a colour set on one row holds on the next until a sequence changes it.
    panecell pen;
    for (const std::string &line :
         LINES(TMUX(*this, {"capture-pane", "-p", "-e", "-N", "-t", "0"}))) {
        std::vector<panecell> row;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // A sequence ends at its first letter. Only those ending in m change the pen,
                // others are skipped, and one without an end drops the rest of its row.
                size_t end = line.find_first_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
                if (end == std::string::npos) break;
                if (line[end] == 'm') SGR(line.substr(i + 2, end - i - 2), pen);
                i = end + 1;
                continue;
            }
            panecell c = pen;
            size_t n = UTF8_LEN(uint8_t(line[i]));
            c.glyph = line.substr(i, n);
            row.push_back(c);
            i += n;
        }
        // Pads or cuts to the pane's width, as the rows are to its height below, so callers can
        // index the whole grid.
        row.resize(size_t(cols));
        grid.push_back(row);
    }
    grid.resize(size_t(rows), std::vector<panecell>(size_t(cols)));
    return grid;
}

bool tmuxpane::waitscreen(const std::function<bool()> &ready, int ms) const {
    END_IF_TIMEDOUT(timedout);
    // The first timeout only returns false, which leaves the caller free to report it.
    timedout = !POLL(ready, ms);
    return !timedout;
}

bool tmuxpane::waitfor(const std::string &needle, int ms) const {
    return waitscreen(
        [&] {
            for (const std::string &row : text())
                if (row.find(needle) != std::string::npos) return true;
            return false;
        },
        ms);
}

bool tmuxpane::waitcells(const std::function<bool(const cellgrid &)> &ready, int ms) const {
    return waitscreen([&] { return ready(cells()); }, ms);
}

int tmuxpane::waitexit(int ms) const {
    END_IF_TIMEDOUT(timedout);
    // A timeout here returns -1 and does not set `timedout`.
    if (!POLL([&] { return work.exists("status"); }, ms)) return -1;
    return std::stoi(work.read("status"));
}

int tmuxpane::pid() const {
    // The shell creates the file before filling it, so the wait is for content, not existence.
    if (!POLL([&] { return !work.read("pid").empty(); }, 10000)) return -1;
    return std::stoi(work.read("pid"));
}

std::string tmuxpane::stty_before() const {
    return work.read("stty.before");
}

std::string tmuxpane::stty_after() const {
    return work.read("stty.after");
}

void tmuxpane::resize(int newcols, int newrows) {
    // cells() sizes its grid by these, so they must change along with the window.
    cols = newcols;
    rows = newrows;
    TMUX(*this,
         {"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

bool tmuxpane::cursorvisible() const {
    return TMUX(*this, {"display-message", "-p", "-t", "0", "#{cursor_flag}"}) == "1\n";
}

std::string tmuxpane::cursor() const {
    // Column and row count from 0: the top left corner is "0,0".
    std::string xy = TMUX(*this, {"display-message", "-p", "-t", "0", "#{cursor_x},#{cursor_y}"});
    return xy.substr(0, xy.find('\n'));
}

// `from` and `n` count cells, not bytes, as a glyph may take several; a range past the end of the
// row is cut short.
std::string CELLTEXT(const std::vector<panecell> &row, size_t from, size_t n) {
    std::string s;
    for (size_t i = from; i < from + n && i < row.size(); i++) s += row[i].glyph;
    return s;
}

std::string JOIN_ROWS(const std::vector<std::string> &rows) {
    std::string s;
    for (const std::string &r : rows) s += r + "\n";
    return s;
}
