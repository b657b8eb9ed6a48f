// Where the keys come from on the host: the bytes of a file, or the keys of a terminal.
#pragma once

// Keys are the bytes read from a host file descriptor, as DOS reads a redirected input.
void KEYBOARD_FROM_FD(int fd);

// Keys are what a terminal sends on `fd`: its escape sequences become extended keys, a lone Esc
// is known after the Esc delay (ESCDELAY in milliseconds, as ncurses reads it, or 25), and the
// rest of a sequence begun with `Esc [` or `Esc O` is waited for up to a second, then dropped.
void KEYBOARD_FROM_TERMINAL(int fd);
