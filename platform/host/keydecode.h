// Terminal input as the PC's keyboard gives it to DOS: ASCII and code page 437 bytes, and the
// extended keys as a 0 followed by their BIOS scan code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios/mouse.h"

struct keydecoder {
    std::string pending; // an escape sequence or UTF-8 character not yet complete
    unsigned waits = 0;  // counts the waits begun: a new pending key, or an Esc become a sequence
    bool mouse = false;  // the terminal was asked for mouse reports: their older form is one too
    std::vector<mouseevent> mice; // the mouse reports decoded, for the caller to take
};

// Takes the terminal's bytes; appends the DOS key bytes of every key they complete to `keys`,
// and the events of the mouse reports among them to `d.mice`: a report is never a key.
void KEYDECODE_FEED(keydecoder &d, const uint8_t *bytes, size_t n, std::string &keys);

// What an incomplete key waits for: nothing, the rest of a lone Esc or a character (which may be
// the Esc key, known after the Esc delay), or the rest of an escape sequence, which came as
// far as `Esc [` or `Esc O` and is no Esc key any more.
enum keywait : uint8_t { WAIT_NONE, WAIT_SHORT, WAIT_SEQUENCE };
keywait KEYDECODE_WAITING(const keydecoder &d);

// No more bytes came in time: a lone Esc is the Esc key, anything else unfinished is dropped, so
// that no part of a sequence acts as keys of its own.
void KEYDECODE_TIMEOUT(keydecoder &d, std::string &keys);
