// The keyboard as DOS's character input reads it: a queue of bytes, where an extended key is a
// 0 followed by its scan code. Keys come from the terminal or, redirected, from a file's bytes.
#pragma once
#include <cstdint>
#include <string>

// Keys are the bytes read from a host file descriptor, as DOS reads a redirected input.
void KEYBOARD_FROM_FD(int fd);

// Keys are what a terminal sends on `fd`: its escape sequences become extended keys.
void KEYBOARD_FROM_TERMINAL(int fd);

// Keys are these bytes; after them the input has ended.
void KEYBOARD_FROM_BYTES(const std::string &bytes);

// The next byte, waiting for it. Once the input has ended every read gives Esc (27), so that a
// script that runs short cancels rather than hangs.
uint8_t KEYBOARD_READ();

// Interrupt 16h, function 01h: true when a key waits; it stays for the next read. Nothing is
// waited for but the rest of a key whose first bytes came (the Esc delay at most). Once the
// input has ended a key waits: the Esc that every read then gives. Polling also brings the
// terminal up to date now and then.
bool BIOS_KEYSTATUS();
