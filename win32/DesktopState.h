// Internal state of the virtual desktop shared by the Win32 subset's sources: the screen surface,
// windows and their Z order, the map of which window shows each screen pixel, classes, queues,
// GDI objects, device contexts, global blocks, cursors and the input script.
//
// Caveats: one recursive lock guards everything; window procedures run with it held. Handle
// values are never reused, so a stale handle is simply invalid.
#ifndef ZELWIN32_DESKTOPSTATE_H
#define ZELWIN32_DESKTOPSTATE_H

#include "win32/VirtualDesktop.h"
#include "win32/ZelWin32.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZelWin32Internal {

using Guard = std::lock_guard<std::recursive_mutex>;
std::recursive_mutex& DesktopLock();

// ---- Rectangles and regions ----

bool RectEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Offset(const RECT& r, int dx, int dy);
RECT UnionBounds(const RECT& a, const RECT& b);

// A set of disjoint rectangles.
class Region {
public:
    void Add(const RECT& rect);
    void Subtract(const RECT& rect);
    void IntersectWith(const RECT& rect);
    void Offset(int dx, int dy);
    void Clear() { _rects.clear(); }
    bool Empty() const { return _rects.empty(); }
    RECT Bounds() const;
    const std::vector<RECT>& Rects() const { return _rects; }

private:
    std::vector<RECT> _rects;
};

// ---- Pixel surfaces ----

struct Surface {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32; // 1, 8, 16, 24 or 32
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> bits; // rows from the top, each rowBytes long

    bool Create(int w, int h, int bpp);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint32_t Get(int x, int y) const;
    void Set(int x, int y, std::uint32_t value);
};

std::uint32_t RawMask(int bpp);
// Device value of a colour for a depth (8 bits: the nearest system palette entry; 1 bit: white
// or black, whichever is nearer).
std::uint32_t ColorToRaw(COLORREF color, int bpp);
COLORREF RawToColor(std::uint32_t raw, int bpp);
COLORREF SystemColor(int index);

// ---- GDI objects ----

enum class ObjectKind { Bitmap, Brush, Pen, Font, Palette };

struct GdiObject {
    ObjectKind kind = ObjectKind::Bitmap;
    bool stock = false;
    HDC selectedInto = nullptr; // bitmaps: the memory DC holding it
    Surface surface;            // bitmaps
    bool nullBrush = false;     // brushes
    bool hatched = false;
    int hatch = 0;
    COLORREF color = 0;
    std::vector<PALETTEENTRY> entries; // palettes
};

enum class DcKind { Screen, Window, Client, Paint, Memory };

struct DeviceContext {
    DcKind kind = DcKind::Screen;
    HWND window = nullptr;
    HGDIOBJ bitmap = nullptr; // memory DCs
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    bool created = false; // CreateCompatibleDC: freed by DeleteDC, not ReleaseDC
    Region clip;          // paint DCs: the update region in screen coordinates
};

// Where a DC's drawing lands: a surface, the offset of logical to surface coordinates, the
// clipping rectangles (surface coordinates; none for screen and memory DCs) and the window
// that must own a screen pixel for it to be drawn (0: any).
struct DrawTarget {
    Surface* surface = nullptr;
    int originX = 0;
    int originY = 0;
    bool clipped = false;
    Region clip;
    std::uint32_t owner = 0;
    bool checkOwner = false;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
};

// ---- Windows ----

struct WindowClass {
    std::u16string name;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    std::u16string className;
    HINSTANCE classInstance = nullptr;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HCURSOR classCursor = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // null: child of the desktop (a top-level window)
    HWND owner = nullptr;
    RECT rect = {0, 0, 0, 0}; // in the parent's client coordinates (screen for top-level)
    DWORD thread = 0;
    DWORD process = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::vector<HWND> children; // Z order, top first
    Region update;              // client coordinates
    bool erase = false;
    bool fixture = false;
    int seed = 0;
    int paintCount = 0;
    bool destroying = false;
};

// ---- Queues, threads and input ----

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool fresh = false;               // something arrived since the last PeekMessage
    bool freshFromExhaustion = false; // ... and it was made because the script ran out
    HCURSOR cursor = nullptr;
};

struct ScriptStep {
    enum Kind { Move, Down, Up, Wake, Action } kind = Move;
    VirtualDesktop::MouseButton button = VirtualDesktop::MouseButton::Left;
    int x = 0;
    int y = 0;
    std::function<void()> action;
};

struct GlobalBlock {
    std::unique_ptr<std::uint8_t[]> memory;
    std::size_t size = 0;
    int locks = 0;
    bool moveable = false;
};

struct CursorShape {
    int width = 32;
    int height = 32;
    POINT hotSpot = {0, 0};
    std::vector<std::uint8_t> andMask;
    std::vector<std::uint8_t> xorMask;
};

struct Desktop {
    VirtualDesktop::ScreenConfig config;
    Surface screen;
    std::vector<std::uint32_t> ownerMap; // per screen pixel: handle value of the window shown
    std::vector<PALETTEENTRY> systemPalette;
    std::unordered_map<COLORREF, std::uint32_t> paletteCache; // nearest entries; cleared on change
    COLORREF desktopColor = RGB(0, 64, 128);

    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel; // Z order, top first
    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
    std::map<std::uintptr_t, std::unique_ptr<DeviceContext>> dcs;
    std::map<std::uintptr_t, GlobalBlock> globals;
    std::map<DWORD, ThreadQueue> queues;
    std::vector<std::pair<DWORD, DWORD>> attachments; // (attached thread, thread attached to)
    std::vector<int> attachFails;
    std::map<std::uintptr_t, CursorShape> cursors;

    HWND foreground = nullptr;
    HWND capture = nullptr;
    DWORD captureThread = 0;
    POINT cursorPos = {0, 0};
    WPARAM buttons = 0;
    DWORD clock = 0;

    std::deque<ScriptStep> script;
    int exhaustedWaits = 0;
    int consecutiveExhausted = 0;
    bool idleWaitsEnd = false; // SetIdleWaitsEnd

    int failGlobalAllocs = 0;
    int globalAllocsBeforeFailure = 0;
    int failBitmaps = 0;
    int failGetDIBits = 0;
};

Desktop& State();
// Sets up the desktop on first use.
void EnsureDesktop();

std::uintptr_t NewHandleValue();
constexpr std::uintptr_t DesktopWindowValue = 0x100;
constexpr DWORD SystemThreadId = 8;
constexpr DWORD OwnProcessId = 0x1000;
DWORD FixtureThread(int application);
DWORD CurrentThread();

// ---- Windows (Windows.cpp, ScreenMap.cpp, ZOrder.cpp) ----

Window* FindWindow(HWND handle);
bool IsDesktop(HWND handle);
HWND DesktopHandle();
RECT WindowScreenRect(const Window& w);
RECT ClientScreenRect(const Window& w);
// Non-client insets of a style: left/top/right/bottom thickness of the frame and caption.
RECT FrameInsets(DWORD style);
bool IsShown(const Window& w); // visible itself and all its parents
// Recomputes the owner map over a screen rectangle and repaints the pixels that changed hands.
void RefreshScreenArea(const RECT& screenRect);
// The same, repainting the pixels that changed hands only when paint is set.
void RefreshArea(const RECT& screenRect, bool paint);
// The screen's rectangle from (0, 0).
RECT ScreenBounds();
// Paints a piece of a window's frame (border and caption) directly on the screen.
void PaintNonClient(Window& w, const RECT& piece);
// Repaints all shown pixels of a window: fixtures paint, own windows are invalidated.
void RepaintWindow(Window& w, bool nonClientToo);
void InvalidateClient(Window& w, const RECT* clientRect, bool erase);
HWND TopWindowAt(POINT screen);
void BringToTop(Window& w);
void Activate(Window& w);
// Position in the top-level list at which a window of the band (topmost or not) goes to the top.
std::size_t BandTop(bool topmost);
// The window and the top-level windows it owns, directly or not, in their Z order, top first.
std::vector<HWND> OwnedFamily(HWND root);
// After the foreground window goes away: its owner if shown, else the next shown window that
// can be active.
void ChooseNextForeground(HWND leaving);
void RemoveFrom(std::vector<HWND>& list, HWND h);
Window* TopLevelAncestor(Window& w);
void DestroyAllWindows();
void PaintFixturePixels(Window& w, const Region& screenRegion);

// ---- Messages (Messages.cpp) ----

ThreadQueue& QueueOf(DWORD thread);
bool IsRealThread(DWORD thread);
void PostTo(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool input);
LRESULT CallProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam);

// ---- GDI (GdiObjects.cpp, DeviceContexts.cpp, Drawing.cpp) ----

// The handle of the stock bitmap a new memory device context holds.
constexpr std::uintptr_t StockBitmapValue = 0x2F0;
// The handle of a stock object by its index.
HGDIOBJ StockHandle(int index);
// Any GDI object by handle, of whatever kind; null when unknown.
GdiObject* FindAnyObject(HGDIOBJ handle);
GdiObject* FindObject(HGDIOBJ handle, ObjectKind kind);
DeviceContext* FindDc(HDC dc);
// The bitmap selected into a memory device context, or null.
GdiObject* SelectedBitmap(DeviceContext& dc);
bool MakeTarget(HDC dc, DrawTarget& target);
// Calls fn(x, y) for every drawable surface pixel of a logical rectangle of the target.
void ForEachPixel(DrawTarget& target, const RECT& logical, const std::function<void(int, int)>& fn);
HDC NewDc(const DeviceContext& dc);
void CreateStockObjects();
std::vector<PALETTEENTRY> DefaultSystemPalette();
void DeleteAllObjects();
std::uint32_t BrushPixel(const GdiObject& brush, const DrawTarget& target, int x, int y,
                         bool& draw);

// ---- Cursors and font ----

void CreateStockCursors();
HCURSOR StockCursor(LPCWSTR id);
const CursorShape* FindCursor(HCURSOR cursor);
constexpr int FontCellWidth = 7;
constexpr int FontCellHeight = 12;
// Whether pixel (x, y) of the glyph cell of `c` is set.
bool GlyphPixel(char16_t c, int x, int y);

} // namespace ZelWin32Internal

#endif
