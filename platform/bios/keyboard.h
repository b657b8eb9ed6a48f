// The keyboard as DOS's character input reads it: a queue of bytes, where an extended key is a
// 0 followed by its scan code. The host gives the keys through a source of its own.
#pragma once
#include <cstdint>
#include <string>

// A source of keys: adds what it has to `keys`, waiting up to `wait_ms` milliseconds (-1: until
// something comes); false at the end of the input.
using keysource = bool (*)(int wait_ms, std::string &keys);

// Keys come from `source`, which the host installs; nullptr: none, the input has ended.
void KEYBOARD_FROM(keysource source);

// Keys are these bytes; after them the input has ended.
void KEYBOARD_FROM_BYTES(const std::string &bytes);

// The next byte, waiting for it. Once the input has ended every read gives Esc (27), so that a
// script that runs short cancels rather than hangs.
uint8_t KEYBOARD_READ();
// Whether the input has ended: the last read gave the Esc of its end, not a key.
bool KEYBOARD_ENDED();

// Interrupt 16h, function 01h: true when a key waits; it stays for the next read. Nothing is
// waited for but the rest of a key whose first bytes came (the source's own short wait at most).
// Once the input has ended a key waits: the Esc that every read then gives. Polling also brings
// the host's view of the screen up to date now and then.
bool BIOS_KEYSTATUS();

// A program that waits for a key or the mouse gives up its time, as under a multitasker
// (interrupt 15h, function 1000h), until one of them has news: true once a key waits (or the
// input has ended), false when the mouse did something since the last such wait
// (MOUSE_NEWS). The screen is shown first; the host's one wait takes both, so nothing polls.
bool BIOS_WAITINPUT();
