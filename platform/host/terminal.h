// The screen and keys on the user's terminal: the text page at B800h drawn on the terminal's
// alternate screen, its keys read raw, and the terminal as it was at every end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Takes over the terminal `ttyfd` (-1: there is none, the screen stays in memory): raw keys,
// and the screen drawn there when the terminal can show it. Every signal that ends the program
// restores the terminal on its way (signals.h). false when there is a terminal
// and it cannot show the screen (no TERM, or one that cannot place the cursor).
bool TERMINAL_START(int ttyfd);

// Why TERMINAL_START found that the terminal cannot show the screen, in the user's words;
// "" when it can.
std::string TERMINAL_REFUSAL();

// Brings the terminal up to date with the text page, sending only what changed; its cursor
// stands where a screen reader is to read (VIDEO_READER), shown as the BIOS cursor is.
void TERMINAL_SHOW();

// The terminal's bell, rung with the next update of the terminal; any thread may ask for it.
void TERMINAL_BELL();

// The terminal as it was before TERMINAL_START, unread keys drained; then the text the program
// left on its screen, printed on the user's screen (or on standard output without a terminal).
void TERMINAL_END();

// Whether the keys read from `fd` come from the terminal the screen is drawn on, and it reports
// a mouse (its terminfo entry has `kmous`, or TERM names an xterm).
bool TERMINAL_HASMOUSE(int fd);

// The terminal's mouse reports switched on, in xterm's SGR form with button-event tracking, until
// TERMINAL_END or an ending signal switches them off with the other modes.
void TERMINAL_MOUSEON();

// The screen's cell (columns and rows from 0) that the terminal shows at its cell (col, row), or
// the nearest one: true when the screen is shown there, false outside it (the centred screen's
// margins, a notice line).
bool TERMINAL_SCREENCELL(int col, int row, int *screencol, int *screenrow);

// Waits up to `timeout_ms` (-1: for ever) for bytes from `fd`, repainting when the terminal is
// resized meanwhile: the count read, 0 when the time ran out, -1 at the end of the input.
ssize_t TERMINAL_READ(int fd, uint8_t *buf, size_t max, int timeout_ms);
