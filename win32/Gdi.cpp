// GDI of the virtual desktop: device contexts on the screen, on windows and on memory bitmaps,
// bitmaps, brushes, palettes, raster operations, text in the built-in font, device-independent
// bitmap read-back and device capabilities. Drawing on the screen context writes the
// framebuffer; window contexts draw only where their window is the one shown.
#include "win32/DesktopState.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Stock handles are fixed values: base plus four times the stock index, so BLACK_PEN (7) is 0x21C.
// The highest index, 17, gives 0x244, which stays below the separate value kept for the default
// bitmap.
static constexpr std::uintptr_t StockBase = 0x200;
static constexpr std::uintptr_t StockBitmapValue = 0x2F0;
static constexpr int StockCount = 18;

// Looks a handle up without regard to its kind. The map owns the object, so the pointer is good
// until the object is deleted or its handle value is assigned again.
static GdiObject* FindAnyObject(HGDIOBJ handle) {
    auto it = State().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == State().objects.end() ? nullptr : it->second.get();
}

// The kind check keeps a handle of one type from being used as another: a pen passed where a brush
// is expected gives null, just like an unknown handle.
GdiObject* FindObject(HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = FindAnyObject(handle);
    return (object != nullptr && object->kind == kind) ? object : nullptr;
}

// Contexts live in a map of their own, apart from the objects, so an object handle is not found
// here. The pointer dies with ReleaseDC, DeleteDC or EndPaint.
DeviceContext* FindDc(HDC dc) {
    auto it = State().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == State().dcs.end() ? nullptr : it->second.get();
}

// Hands the object over to the desktop state and returns its handle. A value of 0 asks for a fresh
// handle; stock objects pass their fixed one, and an object already stored under that value is
// replaced.
static HGDIOBJ AddObject(std::unique_ptr<GdiObject> object, std::uintptr_t value = 0) {
    if (value == 0) {
        value = NewHandleValue();
    }
    State().objects[value] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(value);
}

static HGDIOBJ StockHandle(int index) {
    return reinterpret_cast<HGDIOBJ>(StockBase + static_cast<std::uintptr_t>(index) * 4);
}

// Twenty fixed colours in palette order. They fill the default palette as they are, while the
// system palette takes the first ten at its bottom and the last ten at its top.
static std::vector<PALETTEENTRY> StaticColors() {
    static const BYTE colors[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    std::vector<PALETTEENTRY> entries;
    for (const auto& c : colors) {
        entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    }
    return entries;
}

// Registers the stock brushes, pens, fonts, palette and the 1 x 1 monochrome bitmap under their
// fixed handles. NewDc hands out these handles without checking them, so this has to run before a
// new context is used for drawing. The stock flag is what makes DeleteObject leave them in place.
void CreateStockObjects() {
    auto brush = [](COLORREF color, bool null) {
        auto o = std::make_unique<GdiObject>();
        o->kind = ObjectKind::Brush;
        o->stock = true;
        o->color = color;
        o->nullBrush = null;
        return o;
    };
    auto simple = [](ObjectKind kind) {
        auto o = std::make_unique<GdiObject>();
        o->kind = kind;
        o->stock = true;
        return o;
    };
    AddObject(brush(RGB(255, 255, 255), false), StockBase + WHITE_BRUSH * 4);
    AddObject(brush(RGB(192, 192, 192), false), StockBase + LTGRAY_BRUSH * 4);
    AddObject(brush(RGB(128, 128, 128), false), StockBase + GRAY_BRUSH * 4);
    AddObject(brush(RGB(64, 64, 64), false), StockBase + DKGRAY_BRUSH * 4);
    AddObject(brush(RGB(0, 0, 0), false), StockBase + BLACK_BRUSH * 4);
    AddObject(brush(0, true), StockBase + NULL_BRUSH * 4);
    for (int pen : {WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        AddObject(simple(ObjectKind::Pen), StockBase + static_cast<std::uintptr_t>(pen) * 4);
    }
    for (int font : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT,
                     DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
        AddObject(simple(ObjectKind::Font), StockBase + static_cast<std::uintptr_t>(font) * 4);
    }
    auto palette = simple(ObjectKind::Palette);
    palette->entries = StaticColors();
    AddObject(std::move(palette), StockBase + DEFAULT_PALETTE * 4);
    auto bitmap = simple(ObjectKind::Bitmap);
    bitmap->surface.Create(1, 1, 1);
    AddObject(std::move(bitmap), StockBitmapValue);
}

// Drops contexts and objects together, stock objects included. Handles given out earlier stop
// resolving, and CreateStockObjects must run again before new contexts can find their defaults.
void DeleteAllObjects() {
    State().dcs.clear();
    State().objects.clear();
}

std::vector<PALETTEENTRY> DefaultSystemPalette() {
    std::vector<PALETTEENTRY> statics = StaticColors();
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
    for (int i = 0; i < 10; ++i) {
        // The static colours sit at both ends: entries 0 to 9 and 246 to 255.
        entries[i] = statics[i];
        entries[246 + i] = statics[10 + i];
    }
    // A 6 x 6 x 6 colour cube and a grey ramp between the static colours.
    int index = 10;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                // The cube takes 216 entries, 10 to 225, in steps of 51 so that each channel
                // reaches 255. Red 1, green 0, blue 2 lands at 10 + 36 + 2 = 48.
                entries[index++] = PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0};
            }
        }
    }
    // The ramp fills the 20 entries that remain, 226 to 245, with greys from 8 to 236.
    for (int i = 0; index < 246; ++i) {
        BYTE v = static_cast<BYTE>(8 + i * 12);
        entries[index++] = PALETTEENTRY{v, v, v, 0};
    }
    return entries;
}

// Stores a copy of the given context and overwrites its brush, pen, font and palette with the
// stock defaults, so setting those beforehand has no effect. Kind, window, clip and the created
// flag are kept. A memory context starts with the 1 x 1 monochrome bitmap and cannot show a larger
// drawing until another one is selected.
HDC NewDc(const DeviceContext& dc) {
    auto context = std::make_unique<DeviceContext>(dc);
    context->brush = StockHandle(WHITE_BRUSH);
    context->pen = StockHandle(BLACK_PEN);
    context->font = StockHandle(SYSTEM_FONT);
    context->palette = static_cast<HPALETTE>(StockHandle(DEFAULT_PALETTE));
    if (context->kind == DcKind::Memory) {
        context->bitmap = reinterpret_cast<HGDIOBJ>(StockBitmapValue);
    }
    std::uintptr_t value = NewHandleValue();
    State().dcs[value] = std::move(context);
    return reinterpret_cast<HDC>(value);
}

// Null when the context's bitmap handle does not resolve to a bitmap, which callers must expect
// for contexts that are not memory contexts.
static GdiObject* SelectedBitmap(DeviceContext& dc) {
    return FindObject(dc.bitmap, ObjectKind::Bitmap);
}

// Resolves a context to a place to draw. A memory context draws on its bitmap with neither origin,
// clip nor owner test, a screen context does the same on the framebuffer, and window contexts get
// all three. The colours and background mode are copied, so later changes to the context do not
// reach a target already made.
bool MakeTarget(HDC handle, DrawTarget& target) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) {
        return false;
    }
    Desktop& d = State();
    // Resets the whole target first, so that the early returns for memory and screen contexts
    // leave clipping and the owner test at their defaults.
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
    if (dc->kind == DcKind::Paint) {
        // BeginPaint has already moved this clip to screen coordinates; shifting it again by the
        // origin would misplace it.
        target.clip = dc->clip;
    } else {
        target.clip.Add(area);
    }
    target.checkOwner = true;
    // Handles are narrowed to 32 bits here, and the owner map is compared in that form.
    target.owner = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w->handle));
    return true;
}

// The owner map is indexed with the screen's width, which is right because MakeTarget turns the
// owner test on solely for targets on the screen surface.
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

// The path that drawing and pixel reading share: shift by the origin, limit to the surface, then
// to each clip rectangle. Since the limits are applied here, callbacks can use the coordinates on
// the surface directly. An empty intersection ends quietly, without an error for the caller.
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

// Works on pattern coordinates already reduced to 0 to 7. The default branch stands for the
// remaining style, which is sound because CreateHatchBrush refuses values outside the known range.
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

// Picks the raw value for a pixel in three steps: nothing for the null brush, the brush colour for
// a solid brush or a hatch line, and the context's background for hatch gaps. In TRANSPARENT mode
// those gaps report draw as false instead, and the destination shows through.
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

// Builds the result as the union of the input combinations whose bit is set in the code. For 0x5A
// (PATINVERT) the set bits are 1, 3, 4 and 6, where pattern and destination differ, so the result
// is their exclusive or. Callers must mask it, as complements fill the unused high bits.
static std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    for (int m = 0; m < 8; ++m) {
        if (code & (1u << m)) {
            result |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        }
    }
    return result;
}

// True if changing the source bit can change the outcome. For 0x5A the shifted code is 0x16, the
// exclusive or 0x4C, and masking with 0x33 leaves 0, so no source is needed.
static bool UsesSource(std::uint8_t code) {
    return (((code >> 2) ^ code) & 0x33) != 0;
}

// Does the same for the pattern bit: 0x5A gives 0x5F, and the low half 0x0F is not zero, so a
// brush is needed.
static bool UsesPattern(std::uint8_t code) {
    return (((code >> 4) ^ code) & 0x0F) != 0;
}

// Moves the corner so that the extents become positive. With y = 20 and height -5 the rectangle
// covers rows 15 to 19, and row 20 is outside.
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
    // System colour numbers are so small that they cannot collide with stock handles, which begin
    // at 0x200. A value of 0 fails the range test and goes to the normal object lookup.
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(brush);
    if (value >= 1 && value <= 31) {
        scratch = GdiObject();
        scratch.kind = ObjectKind::Brush;
        scratch.color = SystemColor(static_cast<int>(value) - 1);
        return &scratch;
    }
    return FindObject(brush, ObjectKind::Brush);
}

// Applies a source-free operation to the clipped rectangle. It takes no lock itself, so callers
// must hold it. The brush is consulted only if the code depends on the pattern, which lets
// BLACKNESS or DSTINVERT work without one.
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

// Rounds a row up to whole 32-bit words: 33 pixels at 1 bit need 64 / 32 = 2 words, so 8 bytes.
// The cast to size_t comes before the multiplication so that wide rows do not overflow an int.
static std::size_t DibRowBytes(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

// For 8 bits the table is a snapshot of the system palette, so a palette realized earlier shows up
// in bitmaps read back afterwards.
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

// Searches the table linearly and remembers the answer, so a colour that fills much of the bitmap
// is searched for once. The cache is created anew in each GetDIBits call, as its indexes mean
// nothing with another table. An empty table would give 0.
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

// Writes the pixels of one row without touching the padding, which the caller has cleared. The
// 4-bit and 1-bit cases build a byte from several pixels and depend on x running from left to
// right.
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
            std::uint32_t v = (std::uint32_t(GetRValue(c) >> 3) << 10) |
                              (std::uint32_t(GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
            out[2 * x] = static_cast<std::uint8_t>(v);
            out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case 8:
            // Equal depths keep the index itself: two palette entries with the same colour stay
            // distinct, whereas a search would return the first for both.
            out[x] = static_cast<std::uint8_t>(sameIndexes ? raw : NearestIndex(table, c, cache));
            break;
        case 4: {
            std::uint32_t index = NearestIndex(table, c, cache);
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
            out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (index << (7 - x % 8)));
            break;
        }
        }
    }
}

} // namespace ZelWin32Internal

// ---- Device contexts ----

// A device context of the screen for no window or the desktop, else of the window's client area
// or whole window as `kind` says; none for an unknown window.
static HDC NewWindowDc(HWND window, DcKind kind) {
    // The lock is held from the window check until the context is stored. The created flag is not
    // set here, which is what separates these contexts from those that DeleteDC accepts.
    Guard guard(DesktopLock());
    EnsureDesktop();
    DeviceContext dc;
    if (window == nullptr || IsDesktop(window)) {
        dc.kind = DcKind::Screen;
    } else {
        if (FindWindow(window) == nullptr) {
            return nullptr;
        }
        dc.kind = kind;
        dc.window = window;
    }
    return NewDc(dc);
}

extern "C" HDC WINAPI GetDC(HWND window) {
    return NewWindowDc(window, DcKind::Client);
}

extern "C" HDC WINAPI GetWindowDC(HWND window) {
    return NewWindowDc(window, DcKind::Window);
}

// Frees contexts from GetDC and GetWindowDC. Created contexts belong to DeleteDC and paint
// contexts to EndPaint, so both are refused here with 0.
extern "C" int WINAPI ReleaseDC(HWND window, HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || dc->created || dc->kind == DcKind::Paint) {
        return 0;
    }
    // The window must be the one the context was obtained for.
    bool screen = dc->kind == DcKind::Screen;
    // For a screen context, null and the desktop handle are interchangeable, whichever was used to
    // get it.
    if (screen ? (window != nullptr && !IsDesktop(window)) : window != dc->window) {
        return 0;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(handle));
    return 1;
}

// The given context is checked for existence, but nothing is copied from it. Null is accepted. The
// new memory context starts on the monochrome stock bitmap, so it needs a colour bitmap selected
// before colour drawing.
extern "C" HDC WINAPI CreateCompatibleDC(HDC handle) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (handle != nullptr && FindDc(handle) == nullptr) {
        return nullptr;
    }
    DeviceContext dc;
    dc.kind = DcKind::Memory;
    dc.created = true;
    return NewDc(dc);
}

extern "C" HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port,
                                const DEVMODEW* mode) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    (void)device;
    (void)port;
    (void)mode;
    if (driver == nullptr) {
        return nullptr;
    }
    std::u16string name(driver);
    // Only the letters a to z are folded, so "display" matches while other names fail. The
    // remaining arguments are ignored.
    for (char16_t& c : name) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    if (name != u"DISPLAY") {
        return nullptr;
    }
    DeviceContext dc;
    dc.kind = DcKind::Screen;
    dc.created = true;
    return NewDc(dc);
}

// Accepts only contexts made by CreateCompatibleDC or CreateDCW.
extern "C" BOOL WINAPI DeleteDC(HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || !dc->created) {
        return FALSE;
    }
    // Releases the bitmap before the context goes. If the mark stayed, SelectObject into another
    // context, GetDIBits and DeleteObject would go on refusing the bitmap.
    if (GdiObject* bitmap = SelectedBitmap(*dc)) {
        bitmap->selectedInto = nullptr;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(handle));
    return TRUE;
}

// Answers come from the screen configuration; the handle just has to exist, so a memory context
// reports the same values as the screen. Unknown indexes give 0.
extern "C" int WINAPI GetDeviceCaps(HDC handle, int index) {
    Guard guard(DesktopLock());
    if (FindDc(handle) == nullptr) {
        return 0;
    }
    const VirtualDesktop::ScreenConfig& c = State().config;
    bool palette = c.bitsPerPixel <= 8;
    switch (index) {
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case BITSPIXEL:
        return c.bitsPerPixel;
    case PLANES:
        return 1;
    case VREFRESH:
        return c.refreshRate;
    case HORZSIZE:
        // Converts pixels to millimetres at 96 pixels per inch, 25.4 mm each: a width of 1920
        // gives 508.
        return c.width * 254 / 960;
    case VERTSIZE:
        return c.height * 254 / 960;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case NUMCOLORS:
        return palette ? 20 : -1;
    case RASTERCAPS:
        return RC_BITBLT | (palette ? RC_PALETTE : 0);
    case SIZEPALETTE:
        return palette ? 256 : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    default:
        return 0;
    }
}

// ---- Painting ----

extern "C" HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    // Turns the window's pending update region into a paint context and marks it as handled. An
    // unknown window, a fixture window or a null structure gives null and leaves the update region
    // as it was.
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr || w->fixture || paint == nullptr) {
        return nullptr;
    }
    RECT client = ClientScreenRect(*w);
    DeviceContext dc;
    dc.kind = DcKind::Paint;
    dc.window = window;
    // The clip has to be copied before the region is cleared below. It is moved to screen
    // coordinates: an update of (0, 0, 50, 20) with the client area at (100, 200) becomes (100,
    // 200, 150, 220). The bounds for rcPaint are taken from the unshifted region and stay relative
    // to the client area.
    dc.clip = w->update;
    dc.clip.Offset(client.left, client.top);
    bool erase = w->erase;
    RECT bounds = w->update.Bounds();
    // Region and erase flag are reset before the erase message is sent, so an area invalidated
    // during that message is kept for the next paint instead of being lost.
    w->update.Clear();
    w->erase = false;
    ++w->paintCount;
    HDC handle = NewDc(dc);
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = handle;
    paint->rcPaint = bounds;
    paint->fErase = FALSE;
    if (erase) {
        // A zero answer means the window did not erase its background, so fErase tells the caller
        // to do it.
        paint->fErase = CallProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0) == 0;
    }
    return handle;
}

extern "C" BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
    Guard guard(DesktopLock());
    (void)window;
    if (paint == nullptr) {
        return FALSE;
    }
    // The context is found through the structure, not the window, which is ignored. A second call
    // with the same structure fails, since the context is already gone.
    DeviceContext* dc = FindDc(paint->hdc);
    if (dc == nullptr || dc->kind != DcKind::Paint) {
        return FALSE;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(paint->hdc));
    return TRUE;
}

// ---- Objects ----

static HBITMAP NewBitmap(int width, int height, int bpp) {
    Desktop& d = State();
    // Counts down forced failures, one for each bitmap requested. A bitmap whose surface cannot be
    // created also gives null, and no handle is registered for it.
    if (d.failBitmaps > 0) {
        --d.failBitmaps;
        return nullptr;
    }
    auto bitmap = std::make_unique<GdiObject>();
    bitmap->kind = ObjectKind::Bitmap;
    if (!bitmap->surface.Create(width, height, bpp)) {
        return nullptr;
    }
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

extern "C" HBITMAP WINAPI CreateCompatibleBitmap(HDC handle, int width, int height) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    // A zero extent gives a 1 x 1 monochrome bitmap instead of an error; a negative one was
    // refused above.
    if (width == 0 || height == 0) {
        return NewBitmap(1, 1, 1);
    }
    // Contexts on the screen or a window use the display depth; the memory case below replaces it.
    int bpp = State().screen.bitsPerPixel;
    if (dc->kind == DcKind::Memory) {
        // Compatible with the bitmap selected into the memory context (monochrome at first).
        GdiObject* selected = SelectedBitmap(*dc);
        bpp = selected != nullptr ? selected->surface.bitsPerPixel : 1;
    }
    return NewBitmap(width, height, bpp);
}

extern "C" HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitCount,
                                       const void* bits) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Planes and bits are multiplied, so only the product counts. A product of 4 is refused
    // although GetDIBits can deliver that depth.
    UINT bpp = planes * bitCount;
    if (width < 0 || height < 0 || (bpp != 1 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
        return nullptr;
    }
    if (width == 0 || height == 0) {
        return NewBitmap(1, 1, 1);
    }
    HBITMAP handle = NewBitmap(width, height, static_cast<int>(bpp));
    if (handle != nullptr && bits != nullptr) {
        Surface& s = FindObject(handle, ObjectKind::Bitmap)->surface;
        // Rows of the caller's bits are aligned on 16 bits.
        std::size_t source = ((static_cast<std::size_t>(width) * bpp + 15) / 16) * 2;
        // The first row of the caller's data becomes the top row of the surface. Source rows can
        // be shorter than surface rows: 3 pixels at 24 bits take (72 + 15) / 16 = 5 words, 10
        // bytes, so each row is copied separately with its own stride.
        const std::uint8_t* in = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            std::memcpy(s.bits.data() + static_cast<std::size_t>(y) * s.rowBytes,
                        in + static_cast<std::size_t>(y) * source, source);
        }
        // The copy above bypasses Set. Writing each 32-bit pixel back through it leaves the values
        // in the form Set stores.
        if (bpp == 32) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    s.Set(x, y, s.Get(x, y));
                }
            }
        }
    }
    return handle;
}

// Puts an object into the slot for its kind and returns the handle that was there, which callers
// keep in order to restore it later. Null means the selection was refused and the context is
// unchanged.
extern "C" HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    GdiObject* o = FindAnyObject(object);
    if (dc == nullptr || o == nullptr) {
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (o->kind) {
    case ObjectKind::Bitmap: {
        if (dc->kind != DcKind::Memory) {
            return nullptr;
        }
        // One DC at a time, and only monochrome or display-depth bitmaps.
        if (o->selectedInto != nullptr && o->selectedInto != handle && !o->stock) {
            return nullptr;
        }
        if (o->surface.bitsPerPixel != 1 &&
            o->surface.bitsPerPixel != State().screen.bitsPerPixel) {
            return nullptr;
        }
        previous = dc->bitmap;
        // The old bitmap is unmarked before the new one is marked. In this order, selecting the
        // bitmap that is already selected leaves it marked.
        if (GdiObject* old = SelectedBitmap(*dc)) {
            old->selectedInto = nullptr;
        }
        dc->bitmap = object;
        // The stock bitmap sits in many memory contexts at once, so it never records an owner.
        if (!o->stock) {
            o->selectedInto = handle;
        }
        return previous;
    }
    case ObjectKind::Brush:
        return std::exchange(dc->brush, object);
    case ObjectKind::Pen:
        return std::exchange(dc->pen, object);
    case ObjectKind::Font:
        return std::exchange(dc->font, object);
    default:
        return nullptr; // palettes go through SelectPalette
    }
}

// Brushes, pens, fonts and palettes carry no mark while selected, so the contexts have to be
// searched one by one. A match in a single slot is enough.
static bool SelectedAnywhere(HGDIOBJ object) {
    for (auto& [value, dc] : State().dcs) {
        if (dc->brush == object || dc->pen == object || dc->font == object ||
            dc->palette == object || dc->bitmap == object) {
            return true;
        }
    }
    return false;
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ object) {
    Guard guard(DesktopLock());
    GdiObject* o = FindAnyObject(object);
    if (o == nullptr) {
        return FALSE;
    }
    // Deleting a stock object reports success but keeps it, because other contexts rely on its
    // fixed handle.
    if (o->stock) {
        return TRUE;
    }
    // An object still selected into a DC cannot be deleted.
    if (o->selectedInto != nullptr || SelectedAnywhere(object)) {
        return FALSE;
    }
    State().objects.erase(reinterpret_cast<std::uintptr_t>(object));
    return TRUE;
}

// An index inside the range can still have no object: 9 lies between NULL_PEN and OEM_FIXED_FONT
// and gives null. The lookup at the end catches that.
extern "C" HGDIOBJ WINAPI GetStockObject(int index) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (index < 0 || index >= StockCount) {
        return nullptr;
    }
    HGDIOBJ handle = StockHandle(index);
    return FindAnyObject(handle) != nullptr ? handle : nullptr;
}

// A null buffer asks for the size needed, and a buffer that is too small gives 0. Bitmaps fill a
// BITMAP, palettes a WORD with their entry count; brushes, pens and fonts give 0.
extern "C" int WINAPI GetObjectW(HANDLE object, int size, LPVOID buffer) {
    Guard guard(DesktopLock());
    GdiObject* o = FindAnyObject(object);
    if (o == nullptr) {
        return 0;
    }
    if (o->kind == ObjectKind::Bitmap) {
        if (buffer == nullptr) {
            return static_cast<int>(sizeof(BITMAP));
        }
        if (size < static_cast<int>(sizeof(BITMAP))) {
            return 0;
        }
        const Surface& s = o->surface;
        BITMAP info = {};
        info.bmType = 0;
        info.bmWidth = s.width;
        info.bmHeight = s.height;
        // Row size as BITMAP defines it, aligned on 16 bits: 10 pixels at 24 bits give 255 / 16 =
        // 15 words, 30 bytes, where GetDIBits would use 32.
        info.bmWidthBytes =
            static_cast<LONG>(((std::size_t(s.width) * s.bitsPerPixel + 15) / 16) * 2);
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(s.bitsPerPixel);
        info.bmBits = nullptr;
        std::memcpy(buffer, &info, sizeof(info));
        return static_cast<int>(sizeof(BITMAP));
    }
    if (o->kind == ObjectKind::Palette) {
        if (buffer == nullptr) {
            return static_cast<int>(sizeof(WORD));
        }
        if (size < static_cast<int>(sizeof(WORD))) {
            return 0;
        }
        WORD count = static_cast<WORD>(o->entries.size());
        std::memcpy(buffer, &count, sizeof(count));
        return static_cast<int>(sizeof(WORD));
    }
    return 0;
}

// Works in stages: check the arguments, answer a format query, complete the header and colour
// table, then write the rows. A null pixel buffer stops after the header and table and returns 1.
// Otherwise the result is the number of rows written.
extern "C" int WINAPI GetDIBits(HDC handle, HBITMAP bitmap, UINT startScan, UINT scanLines,
                                LPVOID bits, LPBITMAPINFO info, UINT usage) {
    Guard guard(DesktopLock());
    Desktop& d = State();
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
        std::uint8_t* place = reinterpret_cast<std::uint8_t*>(info) + h.biSize;
        for (std::size_t i = 0; i < entries; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index = static_cast<WORD>(i);
                // With DIB_PAL_COLORS the table holds 16-bit indexes counting from 0 instead of
                // colours. memcpy is used because biSize may place the table at an unaligned
                // address.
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
    // Limits the request to the rows that exist. For height 50, start 48 and 10 lines this gives
    // 2.
    UINT count = std::min(scanLines, static_cast<UINT>(s.height) - startScan);
    std::unordered_map<COLORREF, std::uint32_t> cache;
    std::uint8_t* out = static_cast<std::uint8_t*>(bits);
    for (UINT i = 0; i < count; ++i) {
        int dibRow = static_cast<int>(startScan + i);
        int y = topDown ? dibRow : s.height - 1 - dibRow;
        std::uint8_t* line = out + static_cast<std::size_t>(i) * row;
        // Clears the row first so that padding bytes and unused bits come out as 0.
        std::memset(line, 0, row);
        WriteDibRow(s, y, bitCount, table, line, cache);
    }
    return static_cast<int>(count);
}

// ---- Raster operations ----

extern "C" BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    Guard guard(DesktopLock());
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    // There is no source context to read from, so an operation that depends on one, such as
    // SRCCOPY, is refused before anything is drawn.
    if (UsesSource(code)) {
        return FALSE;
    }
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
    if (!UsesSource(code)) {
        return PatBlt(dest, x, y, width, height, rop);
    }
    DrawTarget to, from;
    if (!MakeTarget(dest, to) || !MakeTarget(source, from)) {
        return FALSE;
    }
    // Unlike in PatBlt, a negative extent is not mirrored here: the call succeeds and draws
    // nothing. The check also keeps the block size below from being computed from negative
    // numbers.
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    const GdiObject* brush = FindObject(destDc->brush, ObjectKind::Brush);
    // Read the whole source block first: source and destination may be the same surface.
    const Surface& src = *from.surface;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> valid(block.size(), 0);
    int srcBpp = src.bitsPerPixel, dstBpp = to.surface->bitsPerPixel;
    std::uint32_t destText = ColorToRaw(to.textColor, dstBpp);
    std::uint32_t destBk = ColorToRaw(to.bkColor, dstBpp);
    std::uint32_t sourceBk = ColorToRaw(from.bkColor, srcBpp);
    for (int j = 0; j < height; ++j) {
        // Source coordinates are shifted by the source's own origin and limited to its surface.
        // The clip and owner of the source are not consulted; those rules apply to the
        // destination.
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
                converted = raw == sourceBk ? 1u : 0u;
            } else if (srcBpp != dstBpp) {
                // Different colour depths meet at a COLORREF: the raw value is expanded and then
                // converted to the destination's format.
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
        // Recovers row and column from the surface position, since clipping can start the loop
        // anywhere in the block. The first visited pixel need not be entry 0.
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

extern "C" COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
    Guard guard(DesktopLock());
    DrawTarget target;
    if (!MakeTarget(dc, target)) {
        return CLR_INVALID;
    }
    // Stays CLR_INVALID unless the one-pixel rectangle survives clipping, so a covered window
    // cannot read what is shown over it.
    COLORREF result = CLR_INVALID;
    ForEachPixel(target, RECT{x, y, x + 1, y + 1}, [&](int px, int py) {
        result = RawToColor(target.surface->Get(px, py), target.surface->bitsPerPixel);
    });
    return result;
}

// Returns the colour as stored, which can differ from the one requested on a surface with fewer
// colours. A pixel that is clipped away gives CLR_INVALID, the same as an unknown context.
extern "C" COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
    Guard guard(DesktopLock());
    DrawTarget target;
    if (!MakeTarget(dc, target)) {
        return CLR_INVALID;
    }
    COLORREF result = CLR_INVALID;
    ForEachPixel(target, RECT{x, y, x + 1, y + 1}, [&](int px, int py) {
        std::uint32_t raw = ColorToRaw(color, target.surface->bitsPerPixel);
        target.surface->Set(px, py, raw);
        result = RawToColor(raw, target.surface->bitsPerPixel);
    });
    return result;
}

// ---- Brushes ----

extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    auto brush = std::make_unique<GdiObject>();
    brush->kind = ObjectKind::Brush;
    // Keeps the 24 colour bits and drops the high byte, so 0x02FF0000 is stored as 0xFF0000.
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

extern "C" HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Restricting the style here is what lets the hatch test treat its default case as
    // HS_DIAGCROSS.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        return nullptr;
    }
    auto brush = std::make_unique<GdiObject>();
    brush->kind = ObjectKind::Brush;
    brush->hatched = true;
    brush->hatch = hatch;
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

extern "C" int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Guard guard(DesktopLock());
    GdiObject scratch;
    // scratch must be declared before this call and outlive the drawing below, because b may point
    // to it.
    const GdiObject* b = BrushFor(brush, scratch);
    if (rect == nullptr || b == nullptr || FindDc(dc) == nullptr) {
        return 0;
    }
    return PatternBlt(dc, *rect, b, static_cast<std::uint8_t>(PATCOPY >> 16));
}

// ---- Palettes ----

extern "C" HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
    // Copies the entries, so the caller may free its structure afterwards. palNumEntries must
    // match the array behind it, because that many entries are read.
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        return nullptr;
    }
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjectKind::Palette;
    o->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(AddObject(std::move(o)));
}

// Only records the palette in the context. The system palette changes when RealizePalette is
// called for it.
extern "C" HPALETTE WINAPI SelectPalette(HDC handle, HPALETTE palette, BOOL forceBackground) {
    Guard guard(DesktopLock());
    (void)forceBackground;
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || FindObject(palette, ObjectKind::Palette) == nullptr) {
        return nullptr;
    }
    HPALETTE previous = dc->palette;
    dc->palette = palette;
    return previous;
}

extern "C" UINT WINAPI RealizePalette(HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) {
        return GDI_ERROR;
    }
    GdiObject* palette = FindObject(dc->palette, ObjectKind::Palette);
    Desktop& d = State();
    // Only a palette device maps logical colours; the default palette is already in place.
    if (palette == nullptr || palette->stock || d.screen.bitsPerPixel > 8) {
        return 0;
    }
    // 236 entries fit between the static colours. A palette of 256 loses its last 20, and entry 0
    // goes to system slot 10, so the static colours at both ends survive.
    UINT count = static_cast<UINT>(std::min<std::size_t>(palette->entries.size(), 236));
    for (UINT i = 0; i < count; ++i) {
        d.systemPalette[10 + i] = palette->entries[i];
    }
    // The cache is emptied along with the change, so that nothing remembered from the previous
    // colours is used with the new ones.
    d.paletteCache.clear();
    return count;
}

// A null buffer asks for the number of entries. Otherwise copying stops at the end of the palette
// or of the request: with 20 entries, start 18 and count 5 give 2.
extern "C" UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                         LPPALETTEENTRY entries) {
    Guard guard(DesktopLock());
    GdiObject* o = FindObject(palette, ObjectKind::Palette);
    if (o == nullptr) {
        return 0;
    }
    if (entries == nullptr) {
        return static_cast<UINT>(o->entries.size());
    }
    UINT copied = 0;
    for (UINT i = start; i < o->entries.size() && copied < count; ++i, ++copied) {
        entries[copied] = o->entries[i];
    }
    return copied;
}

// Reads the palette of the display itself, not the one selected into the context. Above 8 bits per
// pixel there is none to read and the result is 0, even for a size query.
extern "C" UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count,
                                               LPPALETTEENTRY entries) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    if (FindDc(dc) == nullptr || d.screen.bitsPerPixel > 8) {
        return 0;
    }
    if (entries == nullptr) {
        return 256;
    }
    UINT copied = 0;
    for (UINT i = start; i < 256 && copied < count; ++i, ++copied) {
        entries[copied] = d.systemPalette[i];
    }
    return copied;
}

// ---- Text ----

// The text and background colours: the previous value on a change, CLR_INVALID for an unknown
// device context.
static COLORREF SetDcColor(HDC handle, COLORREF DeviceContext::*field, COLORREF color) {
    // The member pointer lets one body serve both colours. The high byte is dropped on storing, so
    // a stored colour can never equal CLR_INVALID.
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    COLORREF previous = dc->*field;
    dc->*field = color & 0xFFFFFF;
    return previous;
}

static COLORREF GetDcColor(HDC handle, COLORREF DeviceContext::*field) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    return dc != nullptr ? dc->*field : CLR_INVALID;
}

extern "C" COLORREF WINAPI SetTextColor(HDC handle, COLORREF color) {
    return SetDcColor(handle, &DeviceContext::textColor, color);
}

extern "C" COLORREF WINAPI GetTextColor(HDC handle) {
    return GetDcColor(handle, &DeviceContext::textColor);
}

extern "C" COLORREF WINAPI SetBkColor(HDC handle, COLORREF color) {
    return SetDcColor(handle, &DeviceContext::bkColor, color);
}

extern "C" COLORREF WINAPI GetBkColor(HDC handle) {
    return GetDcColor(handle, &DeviceContext::bkColor);
}

extern "C" int WINAPI SetBkMode(HDC handle, int mode) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    // 0 reports failure and cannot be confused with a previous mode, as TRANSPARENT is 1 and
    // OPAQUE is 2.
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

// A null text is accepted with a count of 0, which gives width 0 but still the full cell height.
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
    // The filled rectangle is independent of the text and is painted even for a count of 0. It
    // comes first so that the letters end up on top.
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
        // A copy of the start position for the callback, which needs the unclipped left edge to
        // find the glyph column.
        int left = cx;
        ForEachPixel(target, cell, [&](int px, int py) {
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
    if (count < 0) {
        return FALSE;
    }
    // No options, no rectangle and no spacing array, so characters advance by the cell width.
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// Memory contexts belong to no window and give null. A screen context gives the desktop handle,
// even if it was obtained with a null window.
extern "C" HWND WINAPI WindowFromDC(HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || dc->kind == DcKind::Memory) {
        return nullptr;
    }
    return dc->kind == DcKind::Screen ? DesktopHandle() : dc->window;
}
