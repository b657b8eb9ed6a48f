// clock: the time of day and the time the clock has run, to the hundredth, drawn from the timer
// interrupt 100 times a second until a key is pressed. A small program on DOSCALLS' screen,
// keyboard and timer services:
//   clock        polls the keyboard, resting until the next interrupt in between
//   clock /W     waits for the key instead
// The BIOS's timer handler still gets its 18.2 calls a second, so the time of day runs on, and
// it is back at the vector before the program ends. Exit status 0.
#include <cstdio>
#include <string>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/host/host.h"
#include "platform/machine/timer.h"
#include "platform/machine/vectors.h"
#include "platform/rtl/alloc.h"

namespace {

constexpr uint16_t DIVISOR = 11932;    // 1,193,182 / 11,932: 100 interrupts a second
constexpr uint32_t BIOSCOUNTS = 65536; // the input clock's counts between two BIOS ticks
constexpr uint16_t BLUE = 0x1F, DIGITS = 0x1E, BAR = 0x70, KEY = 0x74, PLAIN = 0x07;
constexpr int16_t LABELCOL = 28, VALUECOL = LABELCOL + 13, DAYROW = 10, RUNROW = 12;
constexpr farptr NONE = {0, 0};

farptr BIOSTIMER; // the handler the vector held: the BIOS's, which keeps the time of day
// Far text for the program's own drawing, and for the timer handler's, which runs beside it.
// From the far heap, whose blocks never lie at offset 0, which TPRINT takes for no string.
farptr TEXT, TICKTEXT;
uint32_t HUNDREDTHS = 0;
uint32_t OWED = 0; // counts of the input clock not yet passed on to the BIOS's handler

// Hours, minutes, seconds and, unless `hundredths` is negative, hundredths.
void CLOCKTEXT(char *out, size_t size, uint32_t seconds, int hundredths) {
    int n =
        std::snprintf(out, size, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (hundredths >= 0) std::snprintf(out + n, size - size_t(n), ".%02d", hundredths);
}

// A label and its value, the value's digits in their own colour.
void SHOWTIME(farptr text, int16_t row, const char *label, const char *value) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%-*s%s", VALUECOL - LABELCOL, label, value);
    FARSTRCPY(text, line);
    TPRINT(LABELCOL, row, int16_t(n), text, BLUE);
    TCOLOR(uint16_t(VALUECOL), uint16_t(row), uint16_t(n - (VALUECOL - LABELCOL)), DIGITS);
}

// The command tail holds /W.
bool WAITFORKEY() {
    std::string tail = FARSTR(MK_FP(PSP_SEG, 0x81), peekb(PSP_SEG, 0x80));
    return tail.find("/W") != std::string::npos || tail.find("/w") != std::string::npos;
}

void TICK(intregs &regs) {
    HUNDREDTHS++;
    OWED += DIVISOR;
    if (OWED >= BIOSCOUNTS) {
        OWED -= BIOSCOUNTS;
        if (inthandler bios = HANDLER_AT(BIOSTIMER)) bios(regs);
    }
    char value[16];
    uint32_t ticks = peekl(MK_FP(0x40, 0x6C));
    CLOCKTEXT(value, sizeof value, uint32_t(uint64_t(ticks) * BIOSCOUNTS / 1193182), -1);
    SHOWTIME(TICKTEXT, DAYROW, "Time of day", value);
    CLOCKTEXT(value, sizeof value, HUNDREDTHS / 100, int(HUNDREDTHS % 100));
    SHOWTIME(TICKTEXT, RUNROW, "Running for", value);
}

void CLEAR(uint16_t attr) {
    for (int16_t row = 0; row < 25; row++) TPRINT(0, row, 80, NONE, attr);
}

void BAR_AT(int16_t row, const char *text) {
    FARSTRCPY(TEXT, text);
    TPRINT(0, row, 80, TEXT, BAR);
}

void DRAW() {
    CLEAR(BLUE);
    BAR_AT(0, " Clock");
    BAR_AT(24, " Press any key to stop.");
    TCOLOR(7, 24, 7, KEY);
    // Below the screen the cursor is not shown.
    TEXTCURSOR(0, 25);
}

int CLOCK() {
    TEXT = farmalloc(81);
    TICKTEXT = farmalloc(81);
    if (FP_ISNULL(TEXT) || FP_ISNULL(TICKTEXT)) return 1;
    DRAW();
    BIOSTIMER = GETTIMERINTERRUPTVECTOR();
    farptr tick = HANDLER_ADDRESS(TICK);
    SETTIMERINTERRUPTVECTOR(tick.off, tick.seg, DIVISOR);
    if (!WAITFORKEY()) {
        // Between two looks at the keyboard the machine rests until the next interrupt.
        while (!KEYSTAT()) hlt();
    }
    GETKEY();
    SETTIMERINTERRUPTVECTOR(BIOSTIMER.off, BIOSTIMER.seg, 0);

    char value[16], line[48];
    CLOCKTEXT(value, sizeof value, HUNDREDTHS / 100, int(HUNDREDTHS % 100));
    std::snprintf(line, sizeof line, "Stopped after %s.\n", value);
    FARSTRCPY(TEXT, line);
    CLEAR(PLAIN);
    TEXTCURSOR(0, 0);
    WRITELN(TEXT);
    free(TICKTEXT);
    free(TEXT);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return HOST_MAIN(argc, argv, CLOCK);
}
