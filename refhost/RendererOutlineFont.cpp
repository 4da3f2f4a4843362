// The renderer's outline font for labels (see RendererOutlineFont.h).
#include "RendererOutlineFont.h"

#include "RendererFont.h"

#if ZELREF_HAS_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace RefRender {

namespace {

#if ZELREF_HAS_FREETYPE

// The largest deviation of a flattened curve from the true one, as a share of the em: under a
// tenth of a pixel for a label 16 times its on-screen size.
const double kToleranceEm = 1.0 / 2000.0;
const int kMaxCurveSegments = 64;

// One glyph's contours flattened into closed polygons (x, y pairs, font units) and its advance.
struct Glyph {
    std::vector<std::vector<float>> contours;
    float advance = 0.0f;
};

// The loaded face with its scale to font pixels and the glyphs flattened so far (by glyph
// index, so the cache never holds more than the font's glyphs).
struct Font {
    std::mutex mutex;
    bool ok = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double scale = 1.0;     // font pixels per font unit
    double tolerance = 1.0; // flattening tolerance in font units
    float bottom = 0.0f, top = 0.0f;
    std::map<FT_UInt, Glyph> glyphs;

    Font();
    ~Font();
};

// The font file: ZELREF_FONT_FILE, else the one found when the reference host was built.
const char* FontFile() {
    const char* file = std::getenv("ZELREF_FONT_FILE");
    if (file && *file)
        return file;
#ifdef ZELREF_OUTLINE_FONT_FILE
    return ZELREF_OUTLINE_FONT_FILE;
#else
    return nullptr;
#endif
}

// The top of a character's outline in font units; 0 when the font lacks it.
double OutlineTop(FT_Face face, unsigned long character) {
    FT_UInt index = FT_Get_Char_Index(face, character);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        return 0.0;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return static_cast<double>(box.yMax);
}

Font::Font() {
    const char* file = FontFile();
    if (!file || FT_Init_FreeType(&library))
        return;
    if (FT_New_Face(library, file, 0, &face) || !FT_IS_SCALABLE(face))
        return;
    const double capHeight = OutlineTop(face, 'H');
    if (capHeight <= 0.0)
        return;
    scale = kGlyphHeight / capHeight;
    tolerance = kToleranceEm * face->units_per_EM;
    double ascender = face->ascender, descender = face->descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        ascender = os2->sTypoAscender;
        descender = os2->sTypoDescender;
    }
    top = static_cast<float>(ascender * scale);
    bottom = static_cast<float>(descender * scale);
    ok = true;
}

Font::~Font() {
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

Font& TheFont() {
    static Font font;
    return font;
}

// Collects the flattened contours of an outline walk.
struct Flattener {
    std::vector<std::vector<float>>* contours;
    double tolerance;
    double x = 0.0, y = 0.0;

    void Add(double px, double py) {
        contours->back().push_back(static_cast<float>(px));
        contours->back().push_back(static_cast<float>(py));
        x = px;
        y = py;
    }
};

// Segments for a curve whose second difference is d: the chord of each stays within tolerance.
int Segments(double d, double factor, double tolerance) {
    double n = std::ceil(std::sqrt(factor * d / tolerance));
    return static_cast<int>(std::min(std::max(n, 1.0), double(kMaxCurveSegments)));
}

// A point of the outline as doubles: an unscaled outline's coordinates are font units (a few
// thousand to the em), exact in a double.
struct OutlinePoint {
    double x, y;
};

// The point of an outline vector.
OutlinePoint PointOf(const FT_Vector* v) {
    return {static_cast<double>(v->x), static_cast<double>(v->y)};
}

int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours->emplace_back();
    const OutlinePoint p = PointOf(to);
    f->Add(p.x, p.y);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    const OutlinePoint p = PointOf(to);
    static_cast<Flattener*>(user)->Add(p.x, p.y);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->x, y0 = f->y;
    const OutlinePoint c = PointOf(control), e = PointOf(to);
    const double d = std::hypot(x0 - 2.0 * c.x + e.x, y0 - 2.0 * c.y + e.y);
    const int n = Segments(d, 0.25, f->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1.0 - t;
        f->Add(u * u * x0 + 2.0 * u * t * c.x + t * t * e.x,
               u * u * y0 + 2.0 * u * t * c.y + t * t * e.y);
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->x, y0 = f->y;
    const OutlinePoint a = PointOf(c1), b = PointOf(c2), e = PointOf(to);
    const double d = std::max(std::hypot(x0 - 2.0 * a.x + b.x, y0 - 2.0 * a.y + b.y),
                              std::hypot(a.x - 2.0 * b.x + e.x, a.y - 2.0 * b.y + e.y));
    const int n = Segments(d, 0.75, f->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1.0 - t;
        f->Add(u * u * u * x0 + 3.0 * u * u * t * a.x + 3.0 * u * t * t * b.x + t * t * t * e.x,
               u * u * u * y0 + 3.0 * u * u * t * a.y + 3.0 * u * t * t * b.y + t * t * t * e.y);
    }
    return 0;
}

// The glyph of an index, flattened on first use; the font's lock is held.
const Glyph& GlyphOf(Font& font, FT_UInt index) {
    auto found = font.glyphs.find(index);
    if (found != font.glyphs.end())
        return found->second;
    Glyph& glyph = font.glyphs[index];
    if (FT_Load_Glyph(font.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        return glyph;
    glyph.advance = static_cast<float>(font.face->glyph->metrics.horiAdvance);
    if (font.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return glyph;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    Flattener flattener{&glyph.contours, font.tolerance};
    if (FT_Outline_Decompose(&font.face->glyph->outline, &funcs, &flattener))
        glyph.contours.clear();
    return glyph;
}

// The next character of UTF-8 text from position i (advanced past it); malformed bytes give '?'.
unsigned long NextCharacter(const std::string& text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    int extra = lead < 0x80         ? 0
                : (lead >> 5) == 6  ? 1
                : (lead >> 4) == 14 ? 2
                : (lead >> 3) == 30 ? 3
                                    : -1;
    if (extra < 0)
        return '?';
    unsigned long c = extra ? lead & (0x3F >> extra) : lead;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return '?';
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c;
}

// Appends a contour's fan of triangles from its first point, moved by the pen and scaled.
void AppendFan(const std::vector<float>& contour, double pen, double scale,
               std::vector<float>& triangles) {
    size_t points = contour.size() / 2;
    // The walk closes a contour on its first point; the repeated point adds nothing.
    if (points > 1 && contour[0] == contour[2 * points - 2] &&
        contour[1] == contour[2 * points - 1])
        --points;
    auto push = [&](size_t p) {
        triangles.push_back(static_cast<float>((contour[2 * p] + pen) * scale));
        triangles.push_back(static_cast<float>(contour[2 * p + 1] * scale));
    };
    for (size_t p = 1; p + 1 < points; ++p) {
        push(0);
        push(p);
        push(p + 1);
    }
}

#endif

} // namespace

bool OutlineFontAvailable() {
#if ZELREF_HAS_FREETYPE
    return TheFont().ok;
#else
    return false;
#endif
}

bool LabelsInOutlineFont() {
    const char* choice = std::getenv("ZELREF_LABEL_FONT");
    if (choice && std::strcmp(choice, "bitmap") == 0)
        return false;
    return OutlineFontAvailable();
}

bool LayOutOutlineText(const std::string& text, OutlineText& out) {
    out = OutlineText();
#if ZELREF_HAS_FREETYPE
    Font& font = TheFont();
    if (!font.ok)
        return false;
    std::lock_guard<std::mutex> lock(font.mutex);
    out.bottom = font.bottom;
    out.top = font.top;
    double pen = 0.0; // font units
    for (size_t i = 0; i < text.size();) {
        FT_UInt index = FT_Get_Char_Index(font.face, NextCharacter(text, i));
        if (!index)
            index = FT_Get_Char_Index(font.face, '?');
        const Glyph& glyph = GlyphOf(font, index);
        for (const std::vector<float>& contour : glyph.contours)
            AppendFan(contour, pen, font.scale, out.triangles);
        pen += glyph.advance;
    }
    out.advance = static_cast<float>(pen * font.scale);
    return true;
#else
    (void)text;
    return false;
#endif
}

} // namespace RefRender
