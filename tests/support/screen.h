// The text page as a test reads it, in the console's 1-based screen coordinates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The glyphs of row y, columns x1 to x2, as UTF-8.
std::string GLYPHS(int y, int x1 = 1, int x2 = 80);
uint8_t ATTR(int x, int y);
// Every cell of the page, character and attribute, for comparing whole screens.
std::vector<uint16_t> PAGE();
