// Drawing with the GDI of the virtual desktop: raster operations (PatBlt, BitBlt, FillRect),
// pixels, device-independent bitmap read-back (GetDIBits) and text in the built-in font.
// Drawing on the screen context writes the framebuffer; window contexts draw only where their
// window is the one shown.
#include "win32/DesktopState.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Turns a device context handle into the surface, origin, clip and owner that the pixel loops
// need. It fails for an unknown handle, a memory context without a bitmap, or a window that no
// longer exists. The surface pointer is borrowed from the bitmap or the desktop, so use the target
// while the desktop lock is held and do not store it.
bool MakeTarget(HDC handle, DrawTarget& target) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) {
        return false;
    }
    Desktop& d = State();
    target = DrawTarget();
    target.textColor = dc->textColor;
    target.bkColor = dc->bkColor;
    target.bkMode = dc->bkMode;
    if (dc->kind == DcKind::Memory) {
        GdiObject* bitmap = SelectedBitmap(*dc);
        if (bitmap == nullptr) {
            return false;
        }
        target.surface = &bitmap->surface;
        return true;
    }
    target.surface = &d.screen;
    if (dc->kind == DcKind::Screen) {
        return true;
    }
    Window* w = FindWindow(dc->window);
    if (w == nullptr) {
        return false;
    }
    RECT area = dc->kind == DcKind::Window ? WindowScreenRect(*w) : ClientScreenRect(*w);
    target.originX = area.left;
    target.originY = area.top;
    target.clipped = true;
    // A paint context brings its own clip, which is used as it stands and so must already be in
    // screen coordinates. The other window contexts are clipped to the rectangle that also gives
    // the origin.
    if (dc->kind == DcKind::Paint) {
        target.clip = dc->clip;
    } else {
        target.clip.Add(area);
    }
    target.checkOwner = true;
    target.owner = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w->handle));
    return true;
}

// Calls fn for the pixels of r, skipping those the owner map assigns to another window. The map
// index is not checked here, so r must already lie inside the surface; ForEachPixel sees to that
// by intersecting with the bounds first.
static void ForEachIn(DrawTarget& target, const RECT& r, const std::function<void(int, int)>& fn) {
    const Desktop& d = State();
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (target.checkOwner &&
                d.ownerMap[static_cast<std::size_t>(y) * d.screen.width + x] != target.owner) {
                continue;
            }
            fn(x, y);
        }
    }
}

// Moves a logical rectangle by the target's origin, cuts it to the surface and then to the clip
// rectangles. The callback receives surface coordinates, not logical ones: with origin 100,
// logical x 5 arrives as 105. A pixel is visited once for each clip rectangle that holds it, so
// operations that read the destination rely on rectangles that do not overlap.
void ForEachPixel(DrawTarget& target, const RECT& logical,
                  const std::function<void(int, int)>& fn) {
    RECT bounds = {0, 0, target.surface->width, target.surface->height};
    RECT r = Intersect(Offset(logical, target.originX, target.originY), bounds);
    if (RectEmpty(r)) {
        return;
    }
    if (!target.clipped) {
        ForEachIn(target, r, fn);
        return;
    }
    for (const RECT& c : target.clip.Rects()) {
        RECT piece = Intersect(r, c);
        if (!RectEmpty(piece)) {
            ForEachIn(target, piece, fn);
        }
    }
}

// Tells whether a cell of the 8 x 8 hatch pattern belongs to a line. Both coordinates must be 0 to
// 7. HS_FDIAGONAL runs down to the right (x equals y), HS_BDIAGONAL down to the left: at y = 2 its
// line is at x = 5.
static bool HatchBit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 7;
    case HS_VERTICAL:
        return x == 7;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x == 7 - y;
    case HS_CROSS:
        return x == 7 || y == 7;
    default: // HS_DIAGCROSS
        return x == y || x == 7 - y;
    }
}

// Gives the raw brush value for one surface pixel. When draw comes back false the caller must
// leave the pixel alone, and the returned 0 is not a colour. That happens for the null brush and
// for the gaps of a hatch in TRANSPARENT mode.
std::uint32_t BrushPixel(const GdiObject& brush, const DrawTarget& target, int x, int y,
                         bool& draw) {
    int bpp = target.surface->bitsPerPixel;
    draw = true;
    if (brush.nullBrush) {
        draw = false;
        return 0;
    }
    if (!brush.hatched) {
        return ColorToRaw(brush.color, bpp);
    }
    // The pattern is aligned on the device origin of the context.
    int px = (x - target.originX) & 7;
    // The mask keeps the remainder in 0 to 7 even for a negative difference: 109 - 100 = 9 gives
    // 1, and -1 gives 7.
    int py = (y - target.originY) & 7;
    if (HatchBit(brush.hatch, px, py)) {
        return ColorToRaw(brush.color, bpp);
    }
    if (target.bkMode == TRANSPARENT) {
        draw = false;
        return 0;
    }
    return ColorToRaw(target.bkColor, bpp);
}

// Evaluates a ternary raster operation on whole words. Bit m of the code is the result for one
// combination of inputs, with pattern worth 4, source 2 and destination 1. Code 0xF0 sets bits 4
// to 7, the cases with the pattern bit on, so the result is p. The inversions also set bits above
// the pixel depth, hence the RawMask applied by the callers.
static std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    for (int m = 0; m < 8; ++m) {
        if (code & (1u << m)) {
            result |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        }
    }
    return result;
}

// Compares the code's results for source 0 with those for source 1, which sit two bits higher.
// 0xCC (SRCCOPY) differs and needs a source; 0xF0 (PATCOPY) gives 0xCC after the exclusive or, and
// masking with 0x33 leaves 0.
static bool UsesSource(std::uint8_t code) {
    return (((code >> 2) ^ code) & 0x33) != 0;
}

// The same test for the pattern, whose two halves are four bits apart. 0xF0 gives 0x0F and needs a
// brush, while 0x55 (DSTINVERT) gives 0 and does not.
static bool UsesPattern(std::uint8_t code) {
    return (((code >> 4) ^ code) & 0x0F) != 0;
}

// Turns a negative extent into a rectangle with ordered edges: x = 10 with width -4 becomes left
// 6, right 10.
static RECT Normalised(int x, int y, int width, int height) {
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    return RECT{x, y, x + width, y + height};
}

// A temporary solid brush for the system-colour values (COLOR_* + 1) that FillRect accepts.
static const GdiObject* BrushFor(HBRUSH brush, GdiObject& scratch) {
    // Values 1 to 31 are taken as colour numbers before any handle lookup, so 6 yields system
    // colour 5. The result then points into scratch, which the caller must keep alive while using
    // the brush.
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(brush);
    if (value >= 1 && value <= 31) {
        scratch = GdiObject();
        scratch.kind = ObjectKind::Brush;
        scratch.color = SystemColor(static_cast<int>(value) - 1);
        return &scratch;
    }
    return FindObject(brush, ObjectKind::Brush);
}

// Shared by PatBlt and FillRect for operations without a source, which is why Rop3 gets 0 for it.
// A null brush matters only if the code uses the pattern; then no pixel changes, yet the call
// still returns TRUE.
static BOOL PatternBlt(HDC dc, const RECT& rect, const GdiObject* brush, std::uint8_t code) {
    DrawTarget target;
    if (!MakeTarget(dc, target)) {
        return FALSE;
    }
    std::uint32_t mask = RawMask(target.surface->bitsPerPixel);
    Surface& s = *target.surface;
    bool pattern = UsesPattern(code);
    ForEachPixel(target, rect, [&](int x, int y) {
        std::uint32_t p = 0;
        if (pattern) {
            if (brush == nullptr) {
                return;
            }
            bool draw = true;
            p = BrushPixel(*brush, target, x, y, draw);
            if (!draw) {
                return;
            }
        }
        s.Set(x, y, Rop3(code, p, 0, s.Get(x, y)) & mask);
    });
    return TRUE;
}

// Rows of a device-independent bitmap are padded to 32 bits. Ten pixels at 24 bits are 240 bits,
// (240 + 31) / 32 = 8 words, so 32 bytes.
static std::size_t DibRowBytes(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

// Builds the colours that pixel indexes refer to: black and white for 1 bit, sixteen fixed colours
// for 4 bits, and the current system palette otherwise. RGBQUAD stores blue first, so the helper
// swaps the order.
static std::vector<RGBQUAD> ColorTable(int bitCount) {
    std::vector<RGBQUAD> table;
    auto add = [&](BYTE r, BYTE g, BYTE b) { table.push_back(RGBQUAD{b, g, r, 0}); };
    if (bitCount == 1) {
        add(0, 0, 0);
        add(255, 255, 255);
    } else if (bitCount == 4) {
        static const BYTE vga[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& c : vga) {
            add(c[0], c[1], c[2]);
        }
    } else {
        for (const PALETTEENTRY& e : State().systemPalette) {
            add(e.peRed, e.peGreen, e.peBlue);
        }
    }
    return table;
}

// Finds the table entry with the smallest squared distance in red, green and blue. The strict
// comparison lets the first of equal entries win. In the 4-bit table RGB(200, 200, 200) is 192
// away from entry 7 and 9075 from white, so it becomes 7. The cache is valid for one table only.
static std::uint32_t NearestIndex(const std::vector<RGBQUAD>& table, COLORREF c,
                                  std::unordered_map<COLORREF, std::uint32_t>& cache) {
    auto it = cache.find(c);
    if (it != cache.end()) {
        return it->second;
    }
    int best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        long dr = long(GetRValue(c)) - table[i].rgbRed;
        long dg = long(GetGValue(c)) - table[i].rgbGreen;
        long db = long(GetBValue(c)) - table[i].rgbBlue;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    cache[c] = static_cast<std::uint32_t>(best);
    return static_cast<std::uint32_t>(best);
}

// Converts one surface row to the requested depth. The output must hold DibRowBytes for the
// surface width. If source and output are both 8-bit or both 1-bit, raw indexes are copied
// unchanged, because a colour search would merge entries that share a colour.
static void WriteDibRow(const Surface& s, int y, int bitCount, const std::vector<RGBQUAD>& table,
                        std::uint8_t* out, std::unordered_map<COLORREF, std::uint32_t>& cache) {
    bool sameIndexes =
        (bitCount == 8 && s.bitsPerPixel == 8) || (bitCount == 1 && s.bitsPerPixel == 1);
    for (int x = 0; x < s.width; ++x) {
        std::uint32_t raw = s.Get(x, y);
        COLORREF c = RawToColor(raw, s.bitsPerPixel);
        switch (bitCount) {
        case 32:
            out[4 * x] = GetBValue(c);
            out[4 * x + 1] = GetGValue(c);
            out[4 * x + 2] = GetRValue(c);
            out[4 * x + 3] = 0;
            break;
        case 24:
            out[3 * x] = GetBValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetRValue(c);
            break;
        case 16: {
            // Five bits per channel with red on top, stored low byte first. RGB(255, 128, 0) gives
            // 31 << 10 plus 16 << 5, or 0x7E00.
            std::uint32_t v = (std::uint32_t(GetRValue(c) >> 3) << 10) |
                              (std::uint32_t(GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
            out[2 * x] = static_cast<std::uint8_t>(v);
            out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case 8:
            out[x] = static_cast<std::uint8_t>(sameIndexes ? raw : NearestIndex(table, c, cache));
            break;
        case 4: {
            std::uint32_t index = NearestIndex(table, c, cache);
            // The even pixel fills the high half and overwrites the byte; the odd one is added to
            // the low half. Indexes 9 and 3 give 0x93.
            if (x & 1) {
                out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | index);
            } else {
                out[x / 2] = static_cast<std::uint8_t>(index << 4);
            }
            break;
        }
        default: {
            std::uint32_t index = sameIndexes ? raw : NearestIndex(table, c, cache);
            if (x % 8 == 0) {
                out[x / 8] = 0;
            }
            // The leftmost pixel is the highest bit, so x = 10 lands in byte 1, bit 5.
            out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (index << (7 - x % 8)));
            break;
        }
        }
    }
}

} // namespace ZelWin32Internal

extern "C" int WINAPI GetDIBits(HDC handle, HBITMAP bitmap, UINT startScan, UINT scanLines,
                                LPVOID bits, LPBITMAPINFO info, UINT usage) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    // A positive counter forces that many calls to fail. It is used up before the arguments are
    // checked, so an invalid call consumes one as well.
    if (d.failGetDIBits > 0) {
        --d.failGetDIBits;
        return 0;
    }
    GdiObject* o = FindObject(bitmap, ObjectKind::Bitmap);
    // The bitmap must not be selected into a device context.
    if (FindDc(handle) == nullptr || info == nullptr || o == nullptr ||
        o->selectedInto != nullptr) {
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) {
        return 0;
    }
    const Surface& s = o->surface;
    // A zero bit count asks for the bitmap's format. Only the header is filled in, and passing a
    // pixel buffer with it is an error.
    if (h.biBitCount == 0) {
        if (bits != nullptr) {
            return 0;
        }
        h.biWidth = s.width;
        h.biHeight = s.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.bitsPerPixel);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibRowBytes(s.width, s.bitsPerPixel) * s.height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return 1;
    }
    int bitCount = h.biBitCount;
    if ((bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
         bitCount != 32) ||
        h.biCompression != BI_RGB) {
        return 0;
    }
    // The sign of the caller's height chooses the row order and has to be read before the height
    // is overwritten. The width is replaced too, so the buffer must fit the bitmap's width rather
    // than the one passed in.
    bool topDown = h.biHeight < 0;
    std::size_t row = DibRowBytes(s.width, bitCount);
    h.biWidth = s.width;
    h.biHeight = topDown ? -s.height : s.height;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(row * static_cast<std::size_t>(s.height));
    std::vector<RGBQUAD> table;
    if (bitCount <= 8) {
        table = ColorTable(bitCount);
        std::size_t entries = table.size();
        if (h.biClrUsed != 0 && h.biClrUsed < entries) {
            entries = h.biClrUsed;
        }
        // The colour table starts after biSize bytes, which may exceed the basic header. With
        // biClrUsed at 0 the caller must leave room for the full table, 1024 bytes for 256 RGBQUAD
        // entries.
        std::uint8_t* place = reinterpret_cast<std::uint8_t*>(info) + h.biSize;
        for (std::size_t i = 0; i < entries; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index = static_cast<WORD>(i);
                std::memcpy(place + i * sizeof(WORD), &index, sizeof(WORD));
            } else {
                std::memcpy(place + i * sizeof(RGBQUAD), &table[i], sizeof(RGBQUAD));
            }
        }
    }
    if (bits == nullptr) {
        return 1;
    }
    if (startScan >= static_cast<UINT>(s.height)) {
        return 0;
    }
    // The check above keeps this unsigned subtraction from wrapping. With height 100, start 90 and
    // 20 lines requested, 10 are delivered.
    UINT count = std::min(scanLines, static_cast<UINT>(s.height) - startScan);
    std::unordered_map<COLORREF, std::uint32_t> cache;
    std::uint8_t* out = static_cast<std::uint8_t*>(bits);
    for (UINT i = 0; i < count; ++i) {
        int dibRow = static_cast<int>(startScan + i);
        // Scan 0 is the bottom row unless the height was negative: for height 100 it reads surface
        // row 99. The output starts at the first requested scan, not at scan 0.
        int y = topDown ? dibRow : s.height - 1 - dibRow;
        std::uint8_t* line = out + static_cast<std::size_t>(i) * row;
        std::memset(line, 0, row);
        WriteDibRow(s, y, bitCount, table, line, cache);
    }
    return static_cast<int>(count);
}

extern "C" BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    Guard guard(DesktopLock());
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    if (UsesSource(code)) {
        return FALSE;
    }
    // Bits 16 to 23 of the operation hold its truth table. The brush comes from the context, and
    // negative extents are accepted here.
    return PatternBlt(dc, Normalised(x, y, width, height),
                      FindObject(context->brush, ObjectKind::Brush), code);
}

extern "C" BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source,
                              int sourceX, int sourceY, DWORD rop) {
    Guard guard(DesktopLock());
    std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    DeviceContext* destDc = FindDc(dest);
    if (destDc == nullptr) {
        return FALSE;
    }
    // Without a source operand the source handle is never looked up. PatBlt takes the lock a
    // second time, so the lock must be re-entrant.
    if (!UsesSource(code)) {
        return PatBlt(dest, x, y, width, height, rop);
    }
    DrawTarget to, from;
    if (!MakeTarget(dest, to) || !MakeTarget(source, from)) {
        return FALSE;
    }
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    const GdiObject* brush = FindObject(destDc->brush, ObjectKind::Brush);
    // Read the whole source block first: source and destination may be the same surface.
    const Surface& src = *from.surface;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(width) * height);
    // Marks which block entries were really read. Positions outside the source surface stay 0, and
    // the matching destination pixels are left untouched.
    std::vector<std::uint8_t> valid(block.size(), 0);
    int srcBpp = src.bitsPerPixel, dstBpp = to.surface->bitsPerPixel;
    std::uint32_t destText = ColorToRaw(to.textColor, dstBpp);
    std::uint32_t destBk = ColorToRaw(to.bkColor, dstBpp);
    std::uint32_t sourceBk = ColorToRaw(from.bkColor, srcBpp);
    for (int j = 0; j < height; ++j) {
        int sy = sourceY + j + from.originY;
        if (sy < 0 || sy >= src.height) {
            continue;
        }
        for (int i = 0; i < width; ++i) {
            int sx = sourceX + i + from.originX;
            if (sx < 0 || sx >= src.width) {
                continue;
            }
            std::uint32_t raw = src.Get(sx, sy);
            std::uint32_t converted = raw;
            if (srcBpp == 1 && dstBpp != 1) {
                // Monochrome to colour: 0 bits take the text colour, 1 bits the background.
                converted = raw ? destBk : destText;
            } else if (srcBpp != 1 && dstBpp == 1) {
                // Colour to monochrome: a pixel equal to the source context's background becomes
                // 1, anything else 0.
                converted = raw == sourceBk ? 1u : 0u;
            } else if (srcBpp != dstBpp) {
                converted = ColorToRaw(RawToColor(raw, srcBpp), dstBpp);
            }
            std::size_t k = static_cast<std::size_t>(j) * width + i;
            block[k] = converted;
            valid[k] = 1;
        }
    }
    std::uint32_t mask = RawMask(dstBpp);
    Surface& dst = *to.surface;
    bool pattern = UsesPattern(code);
    ForEachPixel(to, RECT{x, y, x + width, y + height}, [&](int px, int py) {
        // Undoes the origin shift to find the block entry: with origin 100 and x = 10, px = 113 is
        // column 3.
        std::size_t k =
            static_cast<std::size_t>(py - to.originY - y) * width + (px - to.originX - x);
        if (!valid[k]) {
            return;
        }
        std::uint32_t p = 0;
        if (pattern) {
            bool draw = true;
            p = brush != nullptr ? BrushPixel(*brush, to, px, py, draw) : 0;
            if (!draw) {
                return;
            }
        }
        dst.Set(px, py, Rop3(code, p, block[k], dst.Get(px, py)) & mask);
    });
    return TRUE;
}

// Reads through the same clipping as drawing does, so a pixel that is outside the surface, clipped
// away or owned by another window leaves CLR_INVALID in place.
extern "C" COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
    Guard guard(DesktopLock());
    DrawTarget target;
    if (!MakeTarget(dc, target)) {
        return CLR_INVALID;
    }
    COLORREF result = CLR_INVALID;
    ForEachPixel(target, RECT{x, y, x + 1, y + 1}, [&](int px, int py) {
        result = RawToColor(target.surface->Get(px, py), target.surface->bitsPerPixel);
    });
    return result;
}

// The rectangle goes on without being normalised, unlike in PatBlt. The result is nonzero even
// when clipping leaves nothing to paint.
extern "C" int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Guard guard(DesktopLock());
    GdiObject scratch;
    const GdiObject* b = BrushFor(brush, scratch);
    if (rect == nullptr || b == nullptr || FindDc(dc) == nullptr) {
        return 0;
    }
    return PatternBlt(dc, *rect, b, static_cast<std::uint8_t>(PATCOPY >> 16));
}

// The built-in font has cells of one size, so the extent follows from the count alone; neither the
// characters nor the selected font are looked at.
extern "C" BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    Guard guard(DesktopLock());
    if (FindDc(dc) == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        return FALSE;
    }
    size->cx = count * FontCellWidth;
    size->cy = FontCellHeight;
    return TRUE;
}

extern "C" BOOL WINAPI GetTextExtentPointW(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    return GetTextExtentPoint32W(dc, text, count, size);
}

// Paints the optional background rectangle first, then one cell per character. Each cell goes
// through ForEachPixel, so window clipping applies. When dx is given it must hold count advances,
// which replace the cell width.
extern "C" BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect,
                                   LPCWSTR text, UINT count, const INT* dx) {
    Guard guard(DesktopLock());
    DrawTarget target;
    if (!MakeTarget(dc, target) || (text == nullptr && count > 0)) {
        return FALSE;
    }
    int bpp = target.surface->bitsPerPixel;
    std::uint32_t fore = ColorToRaw(target.textColor, bpp);
    std::uint32_t back = ColorToRaw(target.bkColor, bpp);
    Surface& s = *target.surface;
    if ((options & ETO_OPAQUE) && rect != nullptr) {
        ForEachPixel(target, *rect, [&](int px, int py) { s.Set(px, py, back); });
    }
    int cx = x;
    for (UINT i = 0; i < count; ++i) {
        RECT cell = {cx, y, cx + FontCellWidth, y + FontCellHeight};
        if ((options & ETO_CLIPPED) && rect != nullptr) {
            cell = Intersect(cell, *rect);
        }
        char16_t c = text[i];
        int left = cx;
        ForEachPixel(target, cell, [&](int px, int py) {
            // Glyph coordinates are measured from the full cell, so clipping cuts a letter off
            // instead of shifting it.
            int gx = px - target.originX - left;
            int gy = py - target.originY - y;
            if (GlyphPixel(c, gx, gy)) {
                s.Set(px, py, fore);
            } else if (target.bkMode == OPAQUE) {
                s.Set(px, py, back);
            }
        });
        cx += dx != nullptr ? dx[i] : FontCellWidth;
    }
    return TRUE;
}

extern "C" BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    // Must come before the cast, which would turn -1 into a huge unsigned count.
    if (count < 0) {
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
