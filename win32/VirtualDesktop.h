// Test control of the virtual desktop behind the Win32 subset: the screen's size, depth and
// refresh rate, its framebuffer pixels, fixture windows of "other applications" that paint
// themselves with a known pattern, the foreground window, scripted mouse input consumed by
// WaitMessage, fault injection and counts of live resources.
//
// Caveats: only tests and tools include this header, never the library. There is no compositor:
// whatever is drawn on the screen context stays in the framebuffer until a window repaints it.
// When a thread waits (WaitMessage) with an empty queue and no script left, it would block for
// ever on Win32: the program stops with a message, so such a test fails instead of hanging.
// A test whose script says so (SetIdleWaitsEnd) gets the lenient desktop instead: the wait is
// counted (ExhaustedWaits) and ends with a WM_NULL; waits that keep finding nothing receive a
// left-button release, which ends every tracking loop, and a long run of them aborts the
// program.
#ifndef VIRTUALDESKTOP_H
#define VIRTUALDESKTOP_H

#include "win32/ZelWin32.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace VirtualDesktop {

struct ScreenConfig {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32; // 8, 16, 24 or 32
    int refreshRate = 60;
};

// Destroys every window, class, device context, GDI object (stock objects excepted), global
// block, queued message and script step, and starts a fresh screen filled with the desktop
// colour. The cursor goes to the screen centre with the arrow shape; no window is in front.
void Reset(const ScreenConfig& config = ScreenConfig());
ScreenConfig GetScreenConfig();

// Colour of the desktop behind all windows (default RGB(0, 64, 128)); repaints the desktop.
void SetDesktopColor(COLORREF color);
COLORREF GetDesktopColor();

// ---- Framebuffer ----

// Colour of a screen pixel (CLR_INVALID outside the screen).
COLORREF ScreenPixel(int x, int y);
// The device value of a screen pixel: 0x00RRGGBB on 24/32-bit screens, 5-6-5 on 16-bit screens,
// the palette index on 8-bit screens.
std::uint32_t ScreenRawPixel(int x, int y);
void SetScreenPixel(int x, int y, COLORREF color);
// Colours of a rectangle of the screen, row by row from the top; pixels outside are CLR_INVALID.
std::vector<COLORREF> ScreenPixels(const RECT& rect);
// Fills the whole framebuffer with ScreenPatternColor(seed, x, y), bypassing the windows.
void PaintScreenPattern(int seed);
COLORREF ScreenPatternColor(int seed, int x, int y);
// The 256 entries of the hardware palette of an 8-bit screen (default: the 20 static colours
// at both ends and a colour cube between them).
void SetSystemPalette(const std::vector<PALETTEENTRY>& entries);
std::vector<PALETTEENTRY> GetSystemPalette();

// ---- Windows of other applications ----

struct FixtureWindow {
    RECT rect = {100, 100, 400, 300}; // screen rectangle of the whole window
    int seed = 1;                     // pattern of FixtureColor
    DWORD style = WS_POPUP | WS_VISIBLE;
    DWORD exStyle = 0;
    HWND owner = nullptr;       // owner of a top-level window
    HWND parent = nullptr;      // parent of a child window (with WS_CHILD in style)
    int application = 1;        // windows of the same application share one thread
    LPCWSTR cursor = IDC_ARROW; // standard cursor shown over the window
};

// A window of another application. It paints its whole window rectangle with FixtureColor at
// once whenever any part of it must be repainted; messages sent to it are dropped.
HWND CreateFixtureWindow(const FixtureWindow& fixture);
void DestroyFixtureWindow(HWND window);
// Colour of a fixture window at window-relative pixel (x, y).
COLORREF FixtureColor(int seed, int x, int y);
// How often the window painted itself (fixtures) or received WM_PAINT through BeginPaint.
int PaintCount(HWND window);
// Thread identifier of an application's windows.
DWORD ApplicationThreadId(int application);
// Makes AttachThreadInput to or from the application's thread fail (or succeed again).
void SetAttachFails(int application, bool fails);

// Makes the window the foreground window and brings its top-level window to the top.
void SetForeground(HWND window);

// ---- Scripted mouse input ----

enum class MouseButton { Left, Right, Middle };

// Each step is taken by one WaitMessage of a thread whose queue has nothing new. A move puts the
// pointer at the point and sends WM_MOUSEMOVE; a button step moves there first and sends the
// button message, both to the capture window, else to the window under the pointer.
void QueueMouseMove(int x, int y);
void QueueButtonDown(MouseButton button, int x, int y);
void QueueButtonUp(MouseButton button, int x, int y);
// Press and release at the same point.
void QueueClick(MouseButton button, int x, int y);
// Posts WM_NULL to the waiting thread: ends a plain wait.
void QueueWake();
// Runs `action` (for example to inspect the screen in the middle of a drag), then goes on with
// the next step in the same wait.
void QueueAction(std::function<void()> action);
std::size_t PendingScriptSteps();
// Lets waits on an empty queue with no script left end by themselves (see the header's
// caveats) instead of stopping the program; off after Reset.
void SetIdleWaitsEnd(bool on);
// Waits that found neither a message nor a script step since the last Reset.
int ExhaustedWaits();
bool ScriptRanOut();
// State of the mouse buttons (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON).
WPARAM ButtonState();

// ---- Cursors ----

struct CursorImage {
    int width = 0;
    int height = 0;
    POINT hotSpot = {0, 0};
    std::vector<std::uint8_t> andMask; // 1: the screen pixel is kept
    std::vector<std::uint8_t> xorMask; // 1: the pixel is then inverted (after AND: white)
};
// Image of a cursor handle (empty for an unknown handle).
CursorImage GetCursorImage(HCURSOR cursor);

// ---- Fault injection and resources ----

// After `after` further calls that succeed, the next `count` calls of the function fail as they
// do without memory (GlobalAlloc and GlobalReAlloc count together).
void FailGlobalAllocs(int count, int after = 0);
void FailBitmapCreations(int count);
void FailGetDIBits(int count);

struct Resources {
    int windows = 0;        // windows alive (fixtures included)
    int classes = 0;        // registered classes
    int deviceContexts = 0; // DCs not released or deleted
    int gdiObjects = 0;     // bitmaps, brushes and palettes not deleted (stock excluded)
    int globalBlocks = 0;   // global blocks not freed
    int lockedBlocks = 0;   // global blocks with a lock count above zero
};
Resources GetResources();

} // namespace VirtualDesktop

#endif
