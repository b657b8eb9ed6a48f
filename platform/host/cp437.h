// Code page 437, the PC's character set, as Unicode: every byte has a glyph, the control bytes
// too, so that no byte of the screen ever reaches a terminal as a control code.
#pragma once
#include <cstdint>
#include <string>

char32_t CP437_GLYPH(uint8_t byte);

// Whether the locale, as set, writes Unicode (UTF-8).
bool LOCALE_UTF8();

// Bytes of code page 437 as their glyphs in the locale's encoding: UTF-8 where it is that, else
// ASCII with '?' for the rest. Never a control byte.
std::string CP437_TEXT(const std::string &bytes);

// The byte whose glyph is `glyph` (printable ASCII stands for itself); -1 when none is.
int CP437_BYTE(char32_t glyph);
