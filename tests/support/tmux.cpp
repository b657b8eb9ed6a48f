#include "tests/support/tmux.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/poll.h"
#include "tests/support/runprog.h"

namespace {

// The server's socket by a path relative to the pane's directory, as the whole path may be longer
// than a socket's address can hold.
runresult TMUX(const tmuxpane &p, std::vector<std::string> args, int seconds = 30) {
    args.insert(args.begin(), {"-S", "sock"});
    return RUN_PROGRAM({.exe = "tmux", .cwd = p.work.path, .args = args, .seconds = seconds});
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

// Ends the test, failed or skipped for `why`, from wherever the pane's support stands. GoogleTest
// takes an AssertionException for a result it has recorded already.
[[noreturn]] void END_TEST(testing::TestPartResult::Type type, const std::string &why) {
    if (type == testing::TestPartResult::kSkip)
        [&] { GTEST_SKIP() << why; }();
    else
        [&] { FAIL() << why; }();
    throw testing::AssertionException(
        testing::TestPartResult(type, __FILE__, __LINE__, why.c_str()));
}

void END_IF_FAILED(bool failed) {
    if (failed)
        END_TEST(testing::TestPartResult::kFatalFailure,
                 "an earlier check on this pane failed: the test ends at its next wait");
}

// Whether the pane's title says that tmux has taken what came before the latest wait said (or the
// command's end): that wait's title, a later one's, or the shell's after the command.
bool TITLE_PAST(const std::string &title, const readypipe &said) {
    if (title == "harvox-exit\n") return true;
    if (said.exited || title.rfind("harvox-ready ", 0) != 0) return false;
    return std::stoul(title.substr(13)) >= said.readies;
}

// Takes what the pane's programs say until `done` holds: false when it does not within `ms`
// milliseconds.
bool HEAR_UNTIL(readypipe &said, const std::function<bool()> &done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    said.next(0);
    while (!done()) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        said.next(int(left.count()));
    }
    return true;
}

// How long a pane's program may take to say its first word before it is taken for one that says
// none (a shell, a program of another kind), whose screen is then polled.
constexpr int FIRSTWORD_MS = 10000;

// How long the program may take to answer a key or a resize, and tmux to show it, on a busy
// machine: past it the program is taken as stuck, and the test ends there, not at CTest's limit.
constexpr int ANSWER_MS = 30000;

// A stray continuation byte counts as one, so the scan in cells() always moves on.
size_t UTF8_LEN(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

} // namespace

std::string NO_TMUX() {
    static const bool missing = std::system("command -v tmux >/dev/null 2>&1") != 0;
    return missing ? "tmux is not installed (tests/deps.sh tests installs it)" : "";
}

tmuxpane::tmuxpane(const paneopts &o)
    : watch(work.path), cols(o.cols), rows(o.rows), moving(o.moving), said(work.at("ready")) {
    if (std::string why = NO_TMUX(); !why.empty()) END_TEST(testing::TestPartResult::kSkip, why);
    std::string env;
    for (const std::string &e : o.env) env += " " + QUOTE(e);
    std::ofstream script(work.at("run.sh"));
    // The title after the command tells the test when the pane has taken all it wrote.
    script << "exec 9>" << QUOTE(work.at("ready")) << "\n"
           << "cd " << QUOTE(o.cwd) << " || { echo exit 126 >&9; exec sleep 600; }\n"
           << "ulimit -c 0\n" // the signal tests end programs that would dump their core
           << "printf '%s' " << QUOTE(o.before) << "\n"
           << "stty -g > " << QUOTE(work.at("stty.before")) << "\n"
           << "env TERM=" << QUOTE(o.term) << " LANG=C.UTF-8 LC_ALL=C.UTF-8 HARVOX_TEST_READY_FD=9"
           << env << " sh -c "
           << QUOTE("echo $$ > " + QUOTE(work.at("pid")) + "; exec " + o.command) << "\n"
           << "status=$?\n"
           << "stty -g > " << QUOTE(work.at("stty.after")) << "\n"
           << "printf '\\033]2;harvox-exit\\033\\\\'\n"
           << "echo exit $status >&9\n"
           << "exec sleep 600 9>&-\n";
    script.close();
    runresult made =
        TMUX(*this, {"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(o.cols), "-y",
                     std::to_string(o.rows), "sh " + work.at("run.sh"), ";", "set-hook", "-g",
                     "pane-title-changed", "wait-for -S title"});
    if (made.status != 0)
        END_TEST(testing::TestPartResult::kFatalFailure, "tmux cannot start a pane: " + made.err);
    // The shell leads the session tmux made for the pane, and a group the programs stay in.
    watch.group(std::stoi(format("#{pane_pid}")));
}

tmuxpane::~tmuxpane() {
    tmux({"kill-server"});
}

std::string tmuxpane::tmux(const std::vector<std::string> &args) const {
    return TMUX(*this, args).out;
}

void tmuxpane::STUCK(const std::string &what) const {
    failed = true;
    END_TEST(testing::TestPartResult::kFatalFailure,
             what + " within " + std::to_string(ANSWER_MS / 1000) + " s of " + last +
                 "; the screen:\n" + JOIN_ROWS(text()));
}

// Whether the pane's program says when it waits; until it has, waiting up to `ms` for it once.
// A command that ended counts: its end is what the waits then look at.
bool tmuxpane::SIGNALLING(int ms) const {
    if (moving) return false;
    silent = !HEAR_UNTIL(
        said, [&] { return said.heard || said.exited; }, silent ? 0 : ms);
    return !silent;
}

// Once the program has said its latest wait (or the command has ended), waits until tmux has
// taken every byte written before it, as the title the program wrote after them tells.
void tmuxpane::TAKEN() const {
    if (!said.exited && said.cols == 0) return; // no screen, and no title written
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_MS);
    // The hook wakes the wait at every change of the title, also one since the last look.
    while (!TITLE_PAST(tmux({"display-message", "-p", "-t", "0", "#{pane_title}"}), said)) {
        auto left = std::chrono::ceil<std::chrono::seconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) STUCK("the pane did not show what the program drew");
        TMUX(*this, {"wait-for", "title"}, int(left.count()));
    }
}

// Waits until the program waits for a key or the command has ended, and the pane shows it.
void tmuxpane::SETTLE() const {
    if (!HEAR_UNTIL(
            said, [&] { return said.waiting || said.exited; }, ANSWER_MS))
        STUCK("the program did not wait for a key again");
    TAKEN();
}

void tmuxpane::keys(const std::vector<std::string> &names) const {
    END_IF_FAILED(failed);
    for (const std::string &k : names) {
        bool synced = SIGNALLING(FIRSTWORD_MS) && said.running && said.fromterminal;
        unsigned programs = said.programs;
        unsigned long keys = said.keys;
        tmux({"send-keys", "-t", "0", k});
        last = "the key " + k;
        if (!synced) continue;
        // Until the program has read the key (the next wait then looks at what it made of it),
        // or it has ended, or another program has started.
        if (!HEAR_UNTIL(
                said,
                [&] {
                    return said.exited || !said.running || said.keys > keys ||
                           said.programs != programs;
                },
                ANSWER_MS))
            STUCK("the program did not read the key");
    }
}

void tmuxpane::burst(const std::vector<std::string> &names) const {
    std::vector<std::string> args{"send-keys", "-t", "0"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

void tmuxpane::sends(const std::string &bytes) const {
    END_IF_FAILED(failed);
    bool synced = SIGNALLING(FIRSTWORD_MS) && said.running && said.fromterminal;
    unsigned programs = said.programs;
    unsigned long keys = said.keys;
    std::vector<std::string> args{"send-keys", "-t", "0", "-H"};
    for (unsigned char c : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    tmux(args);
    last = "the bytes";
    for (size_t i = 4; i < args.size(); i++) last += " " + args[i];
    if (!synced) return;
    if (!HEAR_UNTIL(
            said,
            [&] {
                return said.exited || !said.running || said.keys >= keys + bytes.size() ||
                       said.programs != programs;
            },
            ANSWER_MS))
        STUCK("the program did not read the bytes");
}

std::string tmuxpane::format(const std::string &fmt) const {
    std::string out = tmux({"display-message", "-p", "-t", "0", fmt});
    return out.substr(0, out.find('\n'));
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
    return LINES(tmux({"capture-pane", "-p", "-t", "0"}));
}

std::vector<std::string> tmuxpane::lines() const {
    std::vector<std::string> rows = LINES(tmux({"capture-pane", "-p", "-J", "-t", "0"}));
    for (std::string &row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

std::vector<std::vector<panecell>> tmuxpane::cells() const {
    std::vector<std::vector<panecell>> grid;
    panecell pen;
    for (const std::string &line : LINES(tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}))) {
        std::vector<panecell> row;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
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
        row.resize(size_t(cols));
        grid.push_back(row);
    }
    grid.resize(size_t(rows), std::vector<panecell>(size_t(cols)));
    return grid;
}

bool tmuxpane::waitscreen(const std::function<bool()> &ready, int ms) const {
    END_IF_FAILED(failed);
    if (SIGNALLING(ms)) {
        SETTLE();
        failed = !ready();
    } else {
        failed = !POLL(ready, ms);
    }
    return !failed;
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

bool tmuxpane::waitcursor(const std::string &want, int ms) const {
    return waitscreen([&] { return cursor() == want; }, ms);
}

int tmuxpane::waitexit(int ms) const {
    END_IF_FAILED(failed);
    if (!HEAR_UNTIL(
            said, [&] { return said.exited; }, ms))
        return -1;
    TAKEN();
    return said.status;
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
    END_IF_FAILED(failed);
    cols = newcols;
    rows = newrows;
    bool synced = SIGNALLING(FIRSTWORD_MS) && said.running && said.cols != 0;
    tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    last = "the resize to " + std::to_string(cols) + "x" + std::to_string(rows);
    if (!synced || (said.cols == cols && said.rows == rows)) return;
    // Until the program has drawn the screen anew for the size and waits again.
    if (!HEAR_UNTIL(
            said,
            [&] {
                return said.exited || !said.running ||
                       (said.waiting && said.cols == cols && said.rows == rows);
            },
            ANSWER_MS))
        STUCK("the program did not draw the screen for the new size");
    if (said.waiting || said.exited) TAKEN();
}

bool tmuxpane::cursorvisible() const {
    return format("#{cursor_flag}") == "1";
}

std::string tmuxpane::cursor() const {
    return format("#{cursor_x},#{cursor_y}");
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
