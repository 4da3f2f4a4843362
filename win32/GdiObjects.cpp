// GDI objects of the virtual desktop: the handle table, the stock objects, bitmaps, brushes and
// palettes, with their creation, selection bookkeeping, deletion and description (GetObjectW).
#include "win32/DesktopState.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Keeps GDI objects in one table in the shared desktop state, where a handle is just the integer
// key and the table owns the object. The exported calls take the desktop lock and then use static
// helpers that do no locking of their own, so a helper must run under that lock. Creators build an
// object and pass it to AddObject, while the other calls resolve a handle through FindAnyObject or
// FindObject. Device contexts refer to objects by handle, which is why deletion has to check them
// first. Palettes take effect in two steps: selection records the handle, and realization copies
// the colours into the system palette.
static constexpr std::uintptr_t StockBase = 0x200;

// Bounds the indices GetStockObject accepts, 0 to 17. Index 9 lies inside the range, but
// CreateStockObjects stores nothing for it.
static constexpr int StockCount = 18;

GdiObject* FindAnyObject(HGDIOBJ handle) {
    auto it = State().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == State().objects.end() ? nullptr : it->second.get();
}

// A handle of the wrong kind gives the same null as an unknown one, so callers need a single test.
GdiObject* FindObject(HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = FindAnyObject(handle);
    return (object != nullptr && object->kind == kind) ? object : nullptr;
}

// Takes ownership of the object. A value of 0 means "allocate a fresh handle"; stock objects pass
// a fixed value instead, and storing at a value already in use replaces, and so destroys, the
// object there.
static HGDIOBJ AddObject(std::unique_ptr<GdiObject> object, std::uintptr_t value = 0) {
    if (value == 0) {
        value = NewHandleValue();
    }
    State().objects[value] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(value);
}

// Must use the same formula as CreateStockObjects: index 5 (NULL_BRUSH) gives 0x200 + 5 * 4 =
// 0x214.
HGDIOBJ StockHandle(int index) {
    return reinterpret_cast<HGDIOBJ>(StockBase + static_cast<std::uintptr_t>(index) * 4);
}

// The order matters: DefaultSystemPalette puts the first ten at the bottom of the system palette
// and the last ten at the top.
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

void CreateStockObjects() {
    auto brush = [](COLORREF color, bool null) {
        auto o = std::make_unique<GdiObject>();
        o->kind = ObjectKind::Brush;
        // The stock flag makes DeleteObject leave the object in place and makes RealizePalette
        // skip a stock palette.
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
    // Has the same colour value as BLACK_BRUSH, so only the nullBrush flag tells the two apart.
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
    // Stored under its own constant instead of a value computed from a stock index.
    AddObject(std::move(bitmap), StockBitmapValue);
}

void DeleteAllObjects() {
    // Contexts go first, so none is left holding handles to objects that no longer exist.
    State().dcs.clear();
    State().objects.clear();
}

std::vector<PALETTEENTRY> DefaultSystemPalette() {
    std::vector<PALETTEENTRY> statics = StaticColors();
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
    for (int i = 0; i < 10; ++i) {
        entries[i] = statics[i];
        entries[246 + i] = statics[10 + i];
    }
    // A 6 x 6 x 6 colour cube and a grey ramp between the static colours.
    int index = 10;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                // The cube fills 10 to 225, with blue changing fastest. For r=1, g=2, b=3 the
                // index is 10 + 36 + 12 + 3 = 61 and the colour is (51, 102, 153).
                entries[index++] = PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0};
            }
        }
    }
    // The 216 cube colours leave index at 226, so the ramp has 20 greys, from 8 up to 8 + 19 * 12
    // = 236, and stops before the static colours at 246.
    for (int i = 0; index < 246; ++i) {
        BYTE v = static_cast<BYTE>(8 + i * 12);
        entries[index++] = PALETTEENTRY{v, v, v, 0};
    }
    return entries;
}

} // namespace ZelWin32Internal

static HBITMAP NewBitmap(int width, int height, int bpp) {
    Desktop& d = State();
    // A positive failBitmaps makes that many coming creations fail, one per call, before anything
    // is allocated.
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
    // An empty size still yields a valid handle, to a 1 x 1 monochrome bitmap; only negative sizes
    // fail.
    if (width == 0 || height == 0) {
        return NewBitmap(1, 1, 1);
    }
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
    // Only the product of planes and bits counts, so 4 planes of 8 bits are handled as one packed
    // 32-bit format. A product of 4 is rejected.
    UINT bpp = planes * bitCount;
    if (width < 0 || height < 0 || (bpp != 1 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
        return nullptr;
    }
    if (width == 0 || height == 0) {
        return NewBitmap(1, 1, 1);
    }
    HBITMAP handle = NewBitmap(width, height, static_cast<int>(bpp));
    if (handle != nullptr && bits != nullptr) {
        // The lookup cannot fail here, because NewBitmap has just stored the handle and the lock
        // is still held.
        Surface& s = FindObject(handle, ObjectKind::Bitmap)->surface;
        // Rows of the caller's bits are aligned on 16 bits.
        std::size_t source = ((static_cast<std::size_t>(width) * bpp + 15) / 16) * 2;
        const std::uint8_t* in = static_cast<const std::uint8_t*>(bits);
        // Source and surface rows may differ in length, so each row is copied separately. A 24-bit
        // row 3 pixels wide takes (72 + 15) / 16 * 2 = 10 bytes in the source; rowBytes must be at
        // least that large.
        for (int y = 0; y < height; ++y) {
            std::memcpy(s.bits.data() + static_cast<std::size_t>(y) * s.rowBytes,
                        in + static_cast<std::size_t>(y) * source, source);
        }
        // The raw copy bypassed Set, so each 32-bit pixel is read and written back to leave it in
        // the form Set stores.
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

// Scans every context, comparing handles. DeleteObject needs this as well as selectedInto because
// SelectPalette records a palette only in the context.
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
    // Deleting a stock object reports success but keeps it, so its handle stays usable.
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

extern "C" HGDIOBJ WINAPI GetStockObject(int index) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (index < 0 || index >= StockCount) {
        return nullptr;
    }
    HGDIOBJ handle = StockHandle(index);
    // The table lookup turns an index with no stored object, such as 9, into null instead of a
    // dangling handle.
    return FindAnyObject(handle) != nullptr ? handle : nullptr;
}

// With a null buffer the result is the size needed and the size argument is ignored; a buffer that
// is too small gives 0. Only bitmaps and palettes are described, so brushes, pens and fonts also
// give 0.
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
        // Reports rows aligned to 16 bits, the layout CreateBitmap reads, whatever the surface's
        // own rowBytes is. A monochrome width of 17 gives (17 + 15) / 16 * 2 = 4 bytes.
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
        // For a palette the answer is just its number of entries, not the colours.
        WORD count = static_cast<WORD>(o->entries.size());
        std::memcpy(buffer, &count, sizeof(count));
        return static_cast<int>(sizeof(WORD));
    }
    return 0;
}

extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    auto brush = std::make_unique<GdiObject>();
    brush->kind = ObjectKind::Brush;
    // Keeps the 24 colour bits and drops the high byte, so 0x02FF8040 is stored as 0xFF8040.
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

extern "C" HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // The style is checked before anything is allocated, so an unknown hatch adds nothing to the
    // table.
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

// Only swaps the handle in the context; the system palette stays unchanged until RealizePalette.
// On failure the old selection remains.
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
    // The 236 slots between the static colours are the limit. A 256-entry palette has entries 0 to
    // 235 copied to slots 10 to 245, and its last 20 are left out.
    UINT count = static_cast<UINT>(std::min<std::size_t>(palette->entries.size(), 236));
    for (UINT i = 0; i < count; ++i) {
        d.systemPalette[10 + i] = palette->entries[i];
    }
    // Cached results that depend on the old system colours would be stale after the copy.
    d.paletteCache.clear();
    return count;
}

extern "C" UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count,
                                               LPPALETTEENTRY entries) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    if (FindDc(dc) == nullptr || d.screen.bitsPerPixel > 8) {
        return 0;
    }
    // A null buffer asks for the palette size, whatever start and count are.
    if (entries == nullptr) {
        return 256;
    }
    UINT copied = 0;
    // Stops at the end of the palette or at count, whichever comes first: start 250 with count 10
    // copies 6 entries, and a start of 256 or more copies none.
    for (UINT i = start; i < 256 && copied < count; ++i, ++copied) {
        entries[copied] = d.systemPalette[i];
    }
    return copied;
}
