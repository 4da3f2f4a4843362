// The virtual desktop's state and its test control: reset, screen configuration, framebuffer
// access, the system palette, fault injection and resource counts.
#include "win32/VirtualDesktop.h"

#include "win32/DesktopState.h"

#include <algorithm>
#include <atomic>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Owns the single desktop state and lets callers reset, inspect and disturb it. Each control
// function takes the lock, calls EnsureDesktop so that first use creates a default desktop, and
// then works on State(). The lock is recursive because such functions call exported ones that lock
// again, as SetDesktopColor does with InvalidateRect. ResetState rebuilds everything in a fixed
// order, and the colour, palette and framebuffer it sets up are what the painting code reads.
std::recursive_mutex& DesktopLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Hands out the state without locking, so the caller must hold DesktopLock while using the
// reference.
Desktop& State() {
    static Desktop desktop;
    return desktop;
}

std::uintptr_t NewHandleValue() {
    // Never reused, also across resets, so stale handles stay invalid.
    static std::atomic<std::uintptr_t> next{0x10000};
    // The counter is atomic and needs no lock. It yields 0x10000, 0x10004 and so on, so the early
    // values are never 0, which the screen map uses for the desktop.
    return next.fetch_add(4);
}

static bool initialised = false;

static void ResetState(const VirtualDesktop::ScreenConfig& requested) {
    Desktop& d = State();
    // Set before the work starts, so an EnsureDesktop reached during the reset returns instead of
    // starting another one.
    initialised = true;
    VirtualDesktop::ScreenConfig config = requested;
    // A depth outside the list falls back to 32, and sizes below 1 are raised because
    // Surface::Create refuses them. The corrected values are what GetScreenConfig reports.
    if (config.bitsPerPixel != 8 && config.bitsPerPixel != 16 && config.bitsPerPixel != 24) {
        config.bitsPerPixel = 32;
    }
    config.width = std::max(config.width, 1);
    config.height = std::max(config.height, 1);
    // Windows and objects go first, while the old queues, screen and map still exist.
    DestroyAllWindows();
    DeleteAllObjects();
    d.globals.clear();
    d.queues.clear();
    d.attachments.clear();
    d.attachFails.clear();
    d.script.clear();
    d.exhaustedWaits = 0;
    d.consecutiveExhausted = 0;
    d.idleWaitsEnd = false;
    d.failGlobalAllocs = 0;
    d.globalAllocsBeforeFailure = 0;
    d.failBitmaps = 0;
    d.failGetDIBits = 0;
    d.buttons = 0;
    d.config = config;
    d.desktopColor = RGB(0, 64, 128);
    // The palette and the emptied cache must be in place before ColorToRaw below, which uses both
    // on an 8-bit screen.
    d.systemPalette = DefaultSystemPalette();
    d.paletteCache.clear();
    d.screen = Surface();
    d.screen.Create(config.width, config.height, config.bitsPerPixel);
    // One entry per pixel at y * width + x, without the row padding of the surface.
    d.ownerMap.assign(static_cast<std::size_t>(config.width) * config.height, 0u);
    std::uint32_t raw = ColorToRaw(d.desktopColor, config.bitsPerPixel);
    for (int y = 0; y < config.height; ++y) {
        for (int x = 0; x < config.width; ++x) {
            d.screen.Set(x, y, raw);
        }
    }
    CreateStockObjects();
    CreateStockCursors();
    d.cursorPos = POINT{config.width / 2, config.height / 2};
}

// The flag is a plain bool, so call this with the lock held.
void EnsureDesktop() {
    if (!initialised) {
        ResetState(VirtualDesktop::ScreenConfig());
    }
}

} // namespace ZelWin32Internal

namespace VirtualDesktop {

void Reset(const ScreenConfig& config) {
    Guard guard(DesktopLock());
    ResetState(config);
}

ScreenConfig GetScreenConfig() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().config;
}

void SetDesktopColor(COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // The colour must be stored before the repaint, which reads it from the state. The top byte is
    // dropped because it holds no channel.
    State().desktopColor = color & 0xFFFFFF;
    InvalidateRect(nullptr, nullptr, TRUE);
}

COLORREF GetDesktopColor() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().desktopColor;
}

COLORREF ScreenPixel(int x, int y) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    const Surface& s = State().screen;
    return s.Contains(x, y) ? RawToColor(s.Get(x, y), s.bitsPerPixel) : CLR_INVALID;
}

std::uint32_t ScreenRawPixel(int x, int y) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    const Surface& s = State().screen;
    return s.Contains(x, y) ? s.Get(x, y) : 0u;
}

// Writes past the window map, so the pixel lasts until something repaints it.
void SetScreenPixel(int x, int y, COLORREF color) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    Surface& s = State().screen;
    if (s.Contains(x, y)) {
        s.Set(x, y, ColorToRaw(color, s.bitsPerPixel));
    }
}

// Pixel (x, y) is at (y - top) * width + (x - left) in the result. An empty rectangle gives an
// empty vector.
std::vector<COLORREF> ScreenPixels(const RECT& rect) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    std::vector<COLORREF> pixels;
    const Surface& s = State().screen;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            pixels.push_back(s.Contains(x, y) ? RawToColor(s.Get(x, y), s.bitsPerPixel)
                                              : CLR_INVALID);
        }
    }
    return pixels;
}

COLORREF ScreenPatternColor(int seed, int x, int y) {
    // Unsigned arithmetic makes negative inputs wrap instead of overflow. Seed 1 at (10, 20) gives
    // red 70 + 20 + 29 = 119, green 60 + 71 = 131 and blue 50 / 3 + 17 = 33.
    unsigned s = static_cast<unsigned>(seed), ux = static_cast<unsigned>(x),
             uy = static_cast<unsigned>(y);
    return RGB((ux * 7 + uy + s * 29) & 0xFF, (uy * 3 + s * 71) & 0xFF,
               ((ux + 2 * uy) / 3 + s * 17) & 0xFF);
}

void PaintScreenPattern(int seed) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    Surface& s = State().screen;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            s.Set(x, y, ColorToRaw(ScreenPatternColor(seed, x, y), s.bitsPerPixel));
        }
    }
}

void SetSystemPalette(const std::vector<PALETTEENTRY>& entries) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Starts from the default so the size stays fixed: missing entries keep their default colour
    // and surplus ones are ignored.
    std::vector<PALETTEENTRY> palette = DefaultSystemPalette();
    for (std::size_t i = 0; i < entries.size() && i < palette.size(); ++i) {
        palette[i] = entries[i];
    }
    State().systemPalette = palette;
    // Without this ColorToRaw would go on returning indices chosen for the old palette. Pixels
    // already drawn keep their index and so show the new colours.
    State().paletteCache.clear();
}

std::vector<PALETTEENTRY> GetSystemPalette() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().systemPalette;
}

void FailGlobalAllocs(int count, int after) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // A new call replaces both counters and does not add to what was left.
    State().failGlobalAllocs = count;
    State().globalAllocsBeforeFailure = after;
}

void FailBitmapCreations(int count) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    State().failBitmaps = count;
}

void FailGetDIBits(int count) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    State().failGetDIBits = count;
}

Resources GetResources() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    Desktop& d = State();
    Resources r;
    r.windows = static_cast<int>(d.windows.size());
    r.classes = static_cast<int>(d.classes.size());
    r.deviceContexts = static_cast<int>(d.dcs.size());
    // Stock objects are skipped because every reset creates them anew, so they would hide whether
    // the caller's own objects are gone.
    for (auto& [value, object] : d.objects) {
        if (!object->stock) {
            ++r.gdiObjects;
        }
    }
    r.globalBlocks = static_cast<int>(d.globals.size());
    for (auto& [value, block] : d.globals) {
        if (block.locks > 0) {
            ++r.lockedBlocks;
        }
    }
    return r;
}

} // namespace VirtualDesktop
