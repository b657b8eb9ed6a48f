// Code page 437, the PC's character set, as Unicode: every byte has a glyph, the control bytes
// too, so that no byte of the screen ever reaches a terminal as a control code.
#pragma once
#include <cstdint>

char32_t CP437_GLYPH(uint8_t byte);

// The byte whose glyph is `glyph` (printable ASCII stands for itself); -1 when none is.
int CP437_BYTE(char32_t glyph);
