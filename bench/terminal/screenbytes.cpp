// Bytes sent to the terminal: a whole menu-like screen, then one row whose attributes change
// as a selector bar's do, against `cat` of the same screen as a plain colour text file.
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/bios/video.h"
#include "platform/host/cp437.h"
#include "platform/host/terminal.h"
#include "platform/machine/memory.h"
#include "platform/rtl/rtl.h"
#include "textwin/conio.h"

namespace {

std::atomic<long> RECEIVED{0};

// Reads the terminal's side of the pty until it closes.
void COUNT(int master) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        RECEIVED += n;
    }
}

// Bytes received once the output has settled.
long SETTLED() {
    long last = -1;
    while (RECEIVED != last) {
        last = RECEIVED;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

void MENU() {
    textattr(0x1F);
    clrscr();
    gotoxy(20, 3);
    cputs("Midi Driver Selection Menu");
    textattr(0x70);
    for (int y = 6; y <= 20; y++) {
        gotoxy(15, y);
        cprintf("  Driver number %-2d for the sound card of this row  ", y - 5);
    }
}

// The same screen as a file of text with colour sequences, which `cat` sends as it is.
std::string ANSI_DUMP() {
    std::string out = "\x1b[H";
    int last = -1;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            uint16_t cell = SCREEN_CELL(col, row);
            int attr = cell >> 8;
            if (attr != last) {
                static const int vga[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                            240, 63, 83, 87, 203, 207, 227, 231};
                out += "\x1b[38;5;" + std::to_string(vga[attr & 15]) + ";48;5;" +
                       std::to_string(vga[(attr >> 4) & 7]) + "m";
                last = attr;
            }
            char32_t g = CP437_GLYPH(uint8_t(cell));
            out += g < 0x80 ? std::string(1, char(g)) : std::string("?");
        }
        if (row + 1 < SCREEN_ROWS) out += "\r\n";
    }
    return out;
}

long CAT_BYTES(const std::string &text) {
    char path[] = "/tmp/screenbytes-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) return -1;
    close(fd);
    winsize ws{25, 80, 0, 0};
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return -1;
    RECEIVED = 0;
    std::thread reader(COUNT, master);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 1);
        execlp("cat", "cat", path, static_cast<char *>(nullptr));
        _exit(127);
    }
    waitpid(pid, nullptr, 0);
    long n = SETTLED();
    close(slave);
    close(master);
    reader.join();
    unlink(path);
    return n;
}

} // namespace

int main() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
    winsize ws{25, 80, 0, 0};
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return 1;
    std::thread reader(COUNT, master);
    MEMORY_RESET();
    VIDEO_RESET();
    CONIO_RESET();
    TERMINAL_START(slave);
    long start = SETTLED();
    MENU();
    TERMINAL_SHOW();
    long full = SETTLED() - start;
    // One row of the list from the box's colours to the bar's.
    for (int x = 15; x <= 65; x++) pokeb(VIDEO_SEG, uint16_t((10 * 80 + x - 1) * 2 + 1), 0x0F);
    TERMINAL_SHOW();
    long onerow = SETTLED() - start - full;
    TERMINAL_END();
    close(slave);
    close(master);
    reader.join();
    long cat = CAT_BYTES(ANSI_DUMP());
    std::printf("whole screen: %ld bytes; cat of the same screen as a colour text file: %ld bytes "
                "(ratio %.2f)\n",
                full, cat, cat > 0 ? double(full) / double(cat) : 0.0);
    std::printf("one row's attributes changed: %ld bytes (goal: at most 200; %.1f%% of the whole "
                "screen)\n",
                onerow, 100.0 * double(onerow) / double(full));
    return 0;
}
