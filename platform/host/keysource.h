// Where the keys come from on the host: the bytes of a file, or the keys of a terminal.
#pragma once

// Keys are the bytes read from a host file descriptor, as DOS reads a redirected input.
void KEYBOARD_FROM_FD(int fd);

// Keys are what a terminal sends on `fd`: its escape sequences become extended keys, a lone Esc
// is known after the Esc delay (ESCDELAY in milliseconds, as ncurses reads it, or 25), and the
// rest of a sequence begun with `Esc [` or `Esc O` is waited for up to a second, then dropped.
// With `mouse`, where the terminal the screen is drawn on sends the keys and reports a mouse
// (TERMINAL_HASMOUSE), it is the mouse behind the driver: its reports are switched on once a
// program that reset the driver waits for a key, and the screen's cells under its clicks go to
// the driver (one outside the screen does nothing).
void KEYBOARD_FROM_TERMINAL(int fd, bool mouse = false);
