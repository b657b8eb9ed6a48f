// How the DOS colours of a text attribute are shown on a terminal, whatever draws them.
#pragma once
#include <cstdint>

// What a terminal offers: no colours (or NO_COLOR), 8 or 16 ANSI colours, or 256.
enum colourmode { MONO, ANSI8, ANSI16, VGA256 };
colourmode COLOUR_MODE(bool hascolours, int colours, int pairs);

// The terminal's colour number for DOS colour `dos` (0 to 15): on 256 colours the fixed colour
// nearest the VGA palette, which no terminal theme changes; else the ANSI colour, red first.
short TERMCOLOUR(colourmode mode, int dos);

// A DOS attribute as the terminal shows it: the pair with the terminal's colours it stands for,
// and blink, bold and reverse video (bold for a bright foreground where only 8 colours exist; on
// a monochrome terminal a light background as reverse video, as a monochrome display shows it).
// Pair 0 is the terminal's own and is never set.
struct cellstyle {
    short pair = 0, fg = 0, bg = 0;
    bool blink = false, bold = false, reverse = false;
};
cellstyle STYLE(colourmode mode, uint8_t attr);
