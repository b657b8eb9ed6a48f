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
