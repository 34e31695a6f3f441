// A small bitmap font of the project's own for the sample's GUI fonts: every printable ASCII
// character (32..126) as 7 rows of 5 pixels, bit 4 the leftmost column, row 0 the top.
#pragma once
#include <cstdint>

enum : int { FORGE_GLYPH_BITMAP_W = 5, FORGE_GLYPH_BITMAP_H = 7 };

// The 7 rows of character c; a character outside 32..126 gives the rows of a blank.
const uint8_t* forge_glyph_bitmap(int c);
