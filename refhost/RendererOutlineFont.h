// The renderer's outline font for labels: glyph outlines of a TrueType font (DejaVu Sans by
// default) read with FreeType and flattened into polygons fine enough to stay smooth at any
// drawing size, so a label at poster size is as crisp as on the screen.
//
// Text is laid out in font pixels, the units of the bitmap font (RendererFont.h): the baseline
// at y = 0 and capital letters kGlyphHeight tall, so that both fonts give labels of about the
// same size. Each contour becomes a fan of triangles from its first point; filled by winding
// number (a stencil count of the fan, then one cover quad), the fans give the glyph's exact
// area whatever the contour's shape.
//
// Caveats: the font is optional at build time (ZELREF_HAS_FREETYPE); without FreeType, or when
// the font file is missing, OutlineFontAvailable() is false and labels use the bitmap font.
// Text is read as UTF-8; characters the font lacks show as '?'. No kerning.
#ifndef RENDEREROUTLINEFONT_H
#define RENDEREROUTLINEFONT_H

#include <string>
#include <vector>

namespace RefRender {

// A text laid out in the outline font.
struct OutlineText {
    std::vector<float> triangles; // x, y pairs in font pixels, three vertices per triangle
    float advance = 0.0f;         // pen advance of the whole text
    float bottom = 0.0f,
          top = 0.0f; // lowest and highest point of the font's glyphs (descender, ascender)
};

// True when labels can be drawn from the outline font: FreeType was there at build time and the
// font file could be read (tried once per process).
bool OutlineFontAvailable();

// True when labels are to be drawn from the outline font: it is available and ZELREF_LABEL_FONT
// (read at every call) is not "bitmap".
bool LabelsInOutlineFont();

// Lays out text from the pen at (0, 0); false (and an empty result) when the font is not
// available.
bool LayOutOutlineText(const std::string& text, OutlineText& out);

} // namespace RefRender

#endif
