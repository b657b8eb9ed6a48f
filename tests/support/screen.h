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

// The user's screen before a run: a pattern in many attributes, the window (5, 5)-(40, 12), the
// attribute 1Eh and the cursor at (3, 4) in it, visible; gives the page.
std::vector<uint16_t> USERPAGE();
// The page `before`, and the window, attribute and cursor USERPAGE set.
void EXPECT_USERPAGE(const std::vector<uint16_t> &before, const std::string &what = "");
