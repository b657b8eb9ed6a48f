// Terminal input as the PC's keyboard gives it to DOS: ASCII and code page 437 bytes, and the
// extended keys as a 0 followed by their BIOS scan code.
#pragma once
#include <cstdint>
#include <string>

struct keydecoder {
    std::string pending; // an escape sequence or UTF-8 character not yet complete
};

// Takes the terminal's bytes; appends the DOS key bytes of every key they complete to `keys`.
void KEYDECODE_FEED(keydecoder &d, const uint8_t *bytes, size_t n, std::string &keys);

// True while an incomplete sequence waits for more bytes.
bool KEYDECODE_WAITING(const keydecoder &d);

// No more bytes came in time: a lone Esc is the Esc key, anything else unfinished is dropped.
void KEYDECODE_TIMEOUT(keydecoder &d, std::string &keys);
