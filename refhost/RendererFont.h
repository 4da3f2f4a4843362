// The renderer's built-in bitmap font: 5 x 7 glyphs of printable ASCII in cells of 6 x 8.
#ifndef RENDERERFONT_H
#define RENDERERFONT_H

namespace RefRender {

const int kGlyphWidth = 5;
const int kGlyphHeight = 7;
const int kGlyphAdvance = 6;

// Five column bytes of the glyph, bit 0 the top row; characters outside 32..126 give '?'.
const unsigned char* GlyphColumns(char c);

} // namespace RefRender

#endif
