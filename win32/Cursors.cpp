// Standard cursors of the virtual desktop (32 x 32 monochrome AND/XOR images with hot spots),
// DrawIcon, GetIconInfo and LoadCursorW, and the built-in 7 x 12 font: digits and 'x' have real
// glyphs, a space is blank, every other character draws a box.
#include "win32/DesktopState.h"

#include <cstring>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Draws a fixed set of cursor images once into the desktop state's cursor map and serves later
// requests by handle. CreateStockCursors fills the map; StockCursor turns a cursor id into a
// handle by arithmetic alone, and FindCursor turns a handle into the stored image for drawing,
// querying and copying. Both sides rely on the same formula, base plus slot times 4, so slot
// numbers and the order of the shapes must stay in step. The internal helpers take no lock, while
// the exported calls hold the desktop lock as long as they use a stored image.
static constexpr std::uintptr_t CursorBase = 0x300;

struct StockCursorId {
    WORD id;
    int slot;
};

// The second number is an index into the shapes array of CreateStockCursors; reordering one
// without the other gives ids the wrong picture.
static const StockCursorId stockIds[] = {{32512, 0}, {32513, 1}, {32514, 2}, {32515, 3},
                                         {32516, 4}, {32646, 5}, {32648, 6}, {32649, 7}};

// Even-odd rule: counts the edges crossed by a ray to the right of the point. For the arrow and
// the point (0.5, 1.5), the left edge at x = 0 is not to the right but the diagonal at x = 1.5 is,
// so one flip means inside.
static bool InPolygon(const POINT* points, int count, double x, double y) {
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        double xi = points[i].x, yi = points[i].y, xj = points[j].x, yj = points[j].y;
        // An edge counts only if its ends lie on different sides of y, which also skips horizontal
        // edges before the division by yj - yi.
        if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) {
            inside = !inside;
        }
    }
    return inside;
}

// Fills a white shape with a black outline from an "inside" test.
template <typename Inside> static CursorShape OutlinedShape(POINT hotSpot, Inside inside) {
    CursorShape c;
    c.hotSpot = hotSpot;
    // AND 1 with XOR 0 leaves the screen as it is, so pixels the loop skips stay transparent.
    c.andMask.assign(32 * 32, 1);
    c.xorMask.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (!inside(x, y)) {
                continue;
            }
            // The test is also asked about coordinates -1 and 32, so it has to accept positions
            // outside the image. Diagonal neighbours do not count.
            bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            c.andMask[y * 32 + x] = 0;
            c.xorMask[y * 32 + x] = edge ? 0 : 1;
        }
    }
    return c;
}

static CursorShape ArrowShape() {
    static const POINT arrow[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}};
    // Adding 0.5 samples pixel centres, so no sample shares a y with a corner of the polygon. The
    // 7 must match the number of points in the array.
    return OutlinedShape(POINT{0, 0}, [](int x, int y) {
        return x >= 0 && y >= 0 && InPolygon(arrow, 7, x + 0.5, y + 0.5);
    });
}

static CursorShape UpArrowShape() {
    return OutlinedShape(POINT{15, 0}, [](int x, int y) {
        if (y < 0 || y > 24) {
            return false;
        }
        // The head widens by one pixel per side and row: only x = 15 in row 0, x = 6 to 24 in row
        // 9. Below it the shaft is 7 pixels wide.
        if (y <= 9) {
            return x >= 15 - y && x <= 15 + y;
        }
        return x >= 12 && x <= 18;
    });
}

static CursorShape CrossShape() {
    // Thin black lines through the hot spot, edged in white.
    auto line = [](int x, int y) {
        return (x == 15 && y >= 4 && y <= 26) || (y == 15 && x >= 4 && x <= 26);
    };
    // Built by hand because OutlinedShape would give the opposite colours, a white core with a
    // black edge.
    CursorShape c;
    c.hotSpot = POINT{15, 15};
    c.andMask.assign(32 * 32, 1);
    c.xorMask.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            bool black = line(x, y);
            // White goes to pixels beside the lines, such as (16, 10) next to (15, 10), and one
            // pixel past their ends, at 3 and 27, still within the image.
            bool white =
                !black && (line(x - 1, y) || line(x + 1, y) || line(x, y - 1) || line(x, y + 1));
            if (black || white) {
                c.andMask[y * 32 + x] = 0;
                c.xorMask[y * 32 + x] = white ? 1 : 0;
            }
        }
    }
    return c;
}

static CursorShape BeamShape() {
    // The stem is 3 pixels wide so that outlining leaves a white column at x = 15 between two
    // black ones.
    return OutlinedShape(POINT{15, 15}, [](int x, int y) {
        return (x >= 14 && x <= 16 && y >= 6 && y <= 25) ||
               (((y >= 4 && y <= 6) || (y >= 25 && y <= 27)) && x >= 11 && x <= 19);
    });
}

void CreateStockCursors() {
    auto& cursors = State().cursors;
    // Clearing invalidates pointers handed out earlier by FindCursor, so none may be kept across
    // this call.
    cursors.clear();
    CursorShape shapes[8] = {ArrowShape(),   BeamShape(),  ArrowShape(), CrossShape(),
                             UpArrowShape(), CrossShape(), ArrowShape(), ArrowShape()};
    for (int i = 0; i < 8; ++i) {
        cursors[CursorBase + static_cast<std::uintptr_t>(i) * 4] = shapes[i];
    }
}

HCURSOR StockCursor(LPCWSTR id) {
    // The pointer carries a number and is never read as text; a real string address matches no id
    // and gives null. Id 32649 has slot 7, hence handle 0x300 + 28 = 0x31C.
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(id);
    for (const StockCursorId& s : stockIds) {
        if (s.id == value) {
            return reinterpret_cast<HCURSOR>(CursorBase + static_cast<std::uintptr_t>(s.slot) * 4);
        }
    }
    return nullptr;
}

const CursorShape* FindCursor(HCURSOR cursor) {
    // The pointer refers into the map, so callers hold the desktop lock while using it. A null
    // handle finds nothing, as the keys start at CursorBase.
    auto it = State().cursors.find(reinterpret_cast<std::uintptr_t>(cursor));
    return it == State().cursors.end() ? nullptr : &it->second;
}

// Glyph rows, 5 pixels wide and 7 high, most significant of the 5 bits on the left.
static const std::uint8_t* Glyph(char16_t c) {
    static const std::uint8_t digits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const std::uint8_t cross[7] = {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11};
    static const std::uint8_t box[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    static const std::uint8_t blank[7] = {0, 0, 0, 0, 0, 0, 0};
    if (c >= u'0' && c <= u'9') {
        return digits[c - u'0'];
    }
    if (c == u'x') {
        return cross;
    }
    if (c == u' ') {
        return blank;
    }
    return box;
}

bool GlyphPixel(char16_t c, int x, int y) {
    // The 5 x 7 glyph sits at (1, 3) in its 7 x 12 cell.
    int gx = x - 1, gy = y - 3;
    // Margins are rejected before the table is indexed; only x 1 to 5 and y 3 to 9 reach a glyph
    // row.
    if (gx < 0 || gx >= 5 || gy < 0 || gy >= 7) {
        return false;
    }
    // Column 0 reads bit 4 and column 4 reads bit 0.
    return (Glyph(c)[gy] >> (4 - gx)) & 1;
}

} // namespace ZelWin32Internal

extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // The module has no cursor resources; only the standard cursors load.
    if (instance != nullptr) {
        return nullptr;
    }
    return StockCursor(name);
}

extern "C" BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
    Guard guard(DesktopLock());
    // Icon and cursor handles share one map here, so a cursor handle can be drawn directly. The
    // hot spot is not applied; a caller drawing at the pointer position must subtract it first.
    const CursorShape* shape = FindCursor(icon);
    DrawTarget target;
    if (shape == nullptr || !MakeTarget(dc, target)) {
        return FALSE;
    }
    Surface& s = *target.surface;
    std::uint32_t all = RawMask(s.bitsPerPixel);
    // The image's top-left corner goes to (x, y): screen = (screen AND mask) XOR image.
    ForEachPixel(target, RECT{x, y, x + shape->width, y + shape->height}, [&](int px, int py) {
        // The callback gets surface coordinates and may skip clipped pixels, so the image position
        // is worked out from each one: origin 100, x = 10 and px = 113 give column 3.
        int i = px - target.originX - x, j = py - target.originY - y;
        std::size_t k = static_cast<std::size_t>(j) * shape->width + i;
        std::uint32_t value = s.Get(px, py);
        // AND has to come before XOR: 0/0 gives black, 0/1 sets all bits, 1/0 keeps the pixel and
        // 1/1 inverts it.
        value &= shape->andMask[k] ? all : 0u;
        value ^= shape->xorMask[k] ? all : 0u;
        s.Set(px, py, value);
    });
    return TRUE;
}

extern "C" BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
    Guard guard(DesktopLock());
    const CursorShape* shape = FindCursor(icon);
    if (shape == nullptr || info == nullptr) {
        return FALSE;
    }
    // A monochrome cursor: one bitmap twice as high, the AND mask above the XOR mask.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(4) * shape->height * 2, 0);
    for (int half = 0; half < 2; ++half) {
        const std::vector<std::uint8_t>& mask = half == 0 ? shape->andMask : shape->xorMask;
        for (int y = 0; y < shape->height; ++y) {
            for (int x = 0; x < shape->width; ++x) {
                if (mask[static_cast<std::size_t>(y) * shape->width + x]) {
                    // Each row takes 4 bytes, enough for 32 pixels, leftmost in the high bit.
                    // Pixel (10, 2) of the XOR half is in row 34, byte 34 * 4 + 1 = 137, bit 0x20.
                    bits[static_cast<std::size_t>(half * shape->height + y) * 4 + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
    }
    HBITMAP mask = CreateBitmap(shape->width, shape->height * 2, 1, 1, bits.data());
    if (mask == nullptr) {
        return FALSE;
    }
    // The structure is written only once the bitmap exists, so a failed call leaves it untouched.
    // The caller owns the new bitmap and has to delete it.
    info->fIcon = FALSE;
    info->xHotspot = static_cast<DWORD>(shape->hotSpot.x);
    info->yHotspot = static_cast<DWORD>(shape->hotSpot.y);
    info->hbmMask = mask;
    info->hbmColor = nullptr;
    return TRUE;
}

namespace VirtualDesktop {

CursorImage GetCursorImage(HCURSOR cursor) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // The masks are copied, so the result stays usable after the lock is released. An unknown
    // handle returns the image as default-constructed.
    CursorImage image;
    if (const CursorShape* shape = FindCursor(cursor)) {
        image.width = shape->width;
        image.height = shape->height;
        image.hotSpot = shape->hotSpot;
        image.andMask = shape->andMask;
        image.xorMask = shape->xorMask;
    }
    return image;
}

} // namespace VirtualDesktop
