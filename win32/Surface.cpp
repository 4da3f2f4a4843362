// Rectangles, regions, pixel surfaces and colour conversion of the virtual desktop.
#include "win32/DesktopState.h"

#include <algorithm>
#include <climits>

namespace ZelWin32Internal {

// Provides the rectangle arithmetic, disjoint pixel regions, raw pixel storage and colour
// conversion that painting builds on. Rectangles exclude their right and bottom edges, and one
// with reversed or equal edges counts as empty. Region cuts rectangles into pieces so that no
// pixel is held twice. Surface stores device values only; ColorToRaw and RawToColor translate them
// from and to COLORREF, using the shared system palette and its cache at 8 bits.
bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Every empty result becomes {0, 0, 0, 0}, so callers never see reversed edges. Rectangles that
// merely touch have no overlap.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (RectEmpty(r)) {
        return RECT{0, 0, 0, 0};
    }
    return r;
}

RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Empty inputs are passed over, so a {0, 0, 0, 0} start value does not pull the bounds to the
// origin.
RECT UnionBounds(const RECT& a, const RECT& b) {
    if (RectEmpty(a)) {
        return b;
    }
    if (RectEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The parts of `r` outside `cut`, as up to four disjoint rectangles.
static void SubtractRect(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
    RECT overlap = Intersect(r, cut);
    if (RectEmpty(overlap)) {
        out.push_back(r);
        return;
    }
    if (r.top < overlap.top) {
        out.push_back(RECT{r.left, r.top, r.right, overlap.top});
    }
    if (overlap.bottom < r.bottom) {
        out.push_back(RECT{r.left, overlap.bottom, r.right, r.bottom});
    }
    if (r.left < overlap.left) {
        out.push_back(RECT{r.left, overlap.top, overlap.left, overlap.bottom});
    }
    if (overlap.right < r.right) {
        out.push_back(RECT{overlap.right, overlap.top, r.right, overlap.bottom});
    }
}

// Keeps the stored rectangles disjoint by storing only what none of them covers yet. With {0, 0,
// 10, 10} present, adding {5, 0, 15, 10} stores {10, 0, 15, 10}. A rectangle that is already
// covered changes nothing.
void Region::Add(const RECT& rect) {
    if (RectEmpty(rect)) {
        return;
    }
    std::vector<RECT> pieces = {rect};
    for (const RECT& existing : _rects) {
        std::vector<RECT> next;
        for (const RECT& piece : pieces) {
            SubtractRect(piece, existing, next);
        }
        pieces.swap(next);
        if (pieces.empty()) {
            return;
        }
    }
    _rects.insert(_rects.end(), pieces.begin(), pieces.end());
}

// Pieces of disjoint rectangles are disjoint too, so the results need no check against each other.
void Region::Subtract(const RECT& rect) {
    std::vector<RECT> next;
    for (const RECT& r : _rects) {
        SubtractRect(r, rect, next);
    }
    _rects.swap(next);
}

void Region::IntersectWith(const RECT& rect) {
    std::vector<RECT> next;
    for (const RECT& r : _rects) {
        RECT i = Intersect(r, rect);
        if (!RectEmpty(i)) {
            next.push_back(i);
        }
    }
    _rects.swap(next);
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : _rects) {
        // The qualified name is needed because the member Offset hides the free function.
        r = ZelWin32Internal::Offset(r, dx, dy);
    }
}

RECT Region::Bounds() const {
    RECT bounds = {0, 0, 0, 0};
    for (const RECT& r : _rects) {
        bounds = UnionBounds(bounds, r);
    }
    return bounds;
}

// The size and depth fields change only once the memory is there, so a failed call leaves their
// old values.
bool Surface::Create(int w, int h, int bpp) {
    if (w <= 0 || h <= 0) {
        return false;
    }
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits and take 12 bytes.
    std::size_t row = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
    std::size_t total = row * static_cast<std::size_t>(h);
    // Larger than any bitmap the display driver would make.
    if (total > (std::size_t(1) << 31)) {
        return false;
    }
    try {
        bits.assign(total, 0);
    } catch (...) {
        return false;
    }
    width = w;
    height = h;
    bitsPerPixel = bpp;
    rowBytes = row;
    return true;
}

// Coordinates are not checked, so callers test Contains or clip first. Multi-byte values are
// stored low byte first, and the fourth byte of a 32-bit pixel is left out of the result.
std::uint32_t Surface::Get(int x, int y) const {
    const std::uint8_t* row = bits.data() + static_cast<std::size_t>(y) * rowBytes;
    switch (bitsPerPixel) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 8:
        return row[x];
    case 16:
        return row[2 * x] | (std::uint32_t(row[2 * x + 1]) << 8);
    case 24:
        return row[3 * x] | (std::uint32_t(row[3 * x + 1]) << 8) |
               (std::uint32_t(row[3 * x + 2]) << 16);
    default:
        return (row[4 * x] | (std::uint32_t(row[4 * x + 1]) << 8) |
                (std::uint32_t(row[4 * x + 2]) << 16));
    }
}

void Surface::Set(int x, int y, std::uint32_t value) {
    std::uint8_t* row = bits.data() + static_cast<std::size_t>(y) * rowBytes;
    switch (bitsPerPixel) {
    case 1: {
        // Eight pixels share the byte, so only this pixel's bit is changed.
        std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        if (value & 1u) {
            row[x >> 3] |= bit;
        } else {
            row[x >> 3] &= static_cast<std::uint8_t>(~bit);
        }
        break;
    }
    case 8:
        row[x] = static_cast<std::uint8_t>(value);
        break;
    case 16:
        row[2 * x] = static_cast<std::uint8_t>(value);
        row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        break;
    case 24:
        row[3 * x] = static_cast<std::uint8_t>(value);
        row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
        break;
    default:
        row[4 * x] = static_cast<std::uint8_t>(value);
        row[4 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        row[4 * x + 2] = static_cast<std::uint8_t>(value >> 16);
        row[4 * x + 3] = 0;
        break;
    }
}

std::uint32_t RawMask(int bpp) {
    switch (bpp) {
    case 1:
        return 1u;
    case 8:
        return 0xFFu;
    case 16:
        return 0xFFFFu;
    // Depths of 24 and 32 share one mask, since the fourth byte carries no colour.
    default:
        return 0xFFFFFFu;
    }
}

// The squared distance is enough for comparing, and its maximum of 3 * 255 * 255 = 195075 fits an
// int.
static int Distance(COLORREF a, int r, int g, int b) {
    int dr = static_cast<int>(GetRValue(a)) - r;
    int dg = static_cast<int>(GetGValue(a)) - g;
    int db = static_cast<int>(GetBValue(a)) - b;
    return dr * dr + dg * dg + db * db;
}

std::uint32_t ColorToRaw(COLORREF color, int bpp) {
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (bpp) {
    case 1:
        // The limit is an average of 128: grey 128 sums to 384 and becomes 1, grey 127 sums to 381
        // and becomes 0.
        return (r + g + b) >= 384 ? 1u : 0u;
    case 8: {
        // The search over the palette is too slow for each pixel, so results are cached per
        // colour. The cache must be cleared whenever the palette changes, or old indices come
        // back.
        auto& cache = State().paletteCache;
        auto cached = cache.find(color & 0xFFFFFF);
        if (cached != cache.end()) {
            return cached->second;
        }
        const std::vector<PALETTEENTRY>& palette = State().systemPalette;
        int best = 0;
        int bestDistance = INT_MAX;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            int d = Distance(RGB(palette[i].peRed, palette[i].peGreen, palette[i].peBlue), r, g, b);
            // The strict comparison gives a tie to the lowest index. An exact match ends the
            // search.
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
                if (d == 0) {
                    break;
                }
            }
        }
        cache[color & 0xFFFFFF] = static_cast<std::uint32_t>(best);
        return static_cast<std::uint32_t>(best);
    }
    case 16:
        // The low bits of each channel are dropped: RGB(255, 128, 0) gives 31, 32 and 0, which
        // pack to 0xFC00.
        return (std::uint32_t(r >> 3) << 11) | (std::uint32_t(g >> 2) << 5) | std::uint32_t(b >> 3);
    default:
        // COLORREF holds red in its low byte and the raw value holds blue there, so the channels
        // change places: RGB(0, 64, 128) becomes 0x004080.
        return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    }
}

COLORREF RawToColor(std::uint32_t raw, int bpp) {
    switch (bpp) {
    case 1:
        return (raw & 1u) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    case 8: {
        const std::vector<PALETTEENTRY>& palette = State().systemPalette;
        // The mask allows indices up to 255 and the lookup is unchecked, so the palette must have
        // 256 entries.
        const PALETTEENTRY& e = palette[raw & 0xFFu];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    case 16: {
        int r = (raw >> 11) & 0x1F, g = (raw >> 5) & 0x3F, b = raw & 0x1F;
        // The top bits are repeated in the low ones so that full intensity maps to 255. Green 32
        // becomes 130, so a green of 128 does not survive the round trip exactly.
        return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    default:
        return RGB((raw >> 16) & 0xFF, (raw >> 8) & 0xFF, raw & 0xFF);
    }
}

COLORREF SystemColor(int index) {
    switch (index) {
    case COLOR_DESKTOP:
        return State().desktopColor;
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_APPWORKSPACE:
        return RGB(171, 171, 171);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    default:
        return RGB(192, 192, 192);
    }
}

} // namespace ZelWin32Internal

// ---- Rectangles ----

extern "C" BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    // The edges are stored as given, without sorting them.
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

extern "C" BOOL WINAPI SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

extern "C" BOOL WINAPI IsRectEmpty(const RECT* rect) {
    // A null pointer counts as empty.
    return (rect == nullptr || ZelWin32Internal::RectEmpty(*rect)) ? TRUE : FALSE;
}
