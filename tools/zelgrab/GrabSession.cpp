// GrabSession: a grab by the options, through the grabber.
#include "GrabSession.h"

#include "ConsoleInterrupt.h"
#include "InputWindow.h"
#include "SelectionCancel.h"

#include "grab/MessagePump.h"
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelPixelImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ZelGrab {

namespace {

// Turns the parsed options into a picture and, for a new grab, the selection a later repeat can
// use. Run sets the cursor option and calls GrabNew or GrabRepeat, then treats a missing image and
// the RGB conversion alike for both. GrabNew lets the grabber select, and ReadSelection then
// measures the four visible frame windows, so it has to run while they still stand. GrabRepeat
// starts from the stored rectangle or window and cuts it out of a fresh full-screen grab. The
// outcome starts as ExitFailed, so a failing path sets a code just when it means something else.
const wchar_t kFrameClassName[] = L"FrmRectGrabClassName";

// The primary display, whose top left corner is 0,0 by definition; a monitor beside it lies
// outside this rectangle.
RECT ScreenRect() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The windows of this thread that belong to the grabber's frame.
BOOL CALLBACK CollectFrameWindow(HWND window, LPARAM context) {
    // The class name compared against has 20 characters, so 64 leaves room for it. Hidden windows
    // of the class are passed over, which keeps the count in FramedRect to bars that are on the
    // screen.
    wchar_t name[64] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, name, 64) &&
        lstrcmpW(name, kFrameClassName) == 0)
        reinterpret_cast<std::vector<RECT>*>(context)->push_back([window] {
            RECT rect = {};
            GetWindowRect(window, &rect);
            return rect;
        }());
    // TRUE keeps the enumeration going; stopping at the first match would leave FramedRect with
    // one bar.
    return TRUE;
}

// The rectangle inside the four frame bars: their bounding box less one bar's thickness.
bool FramedRect(RECT& framed) {
    std::vector<RECT> bars;
    EnumThreadWindows(GetCurrentThreadId(), CollectFrameWindow, reinterpret_cast<LPARAM>(&bars));
    // With more or fewer than four bars the box would not describe one frame, so the selection
    // counts as unreadable.
    if (bars.size() != 4)
        return false;
    RECT box = bars[0];
    LONG thickness = bars[0].right - bars[0].left;
    for (const RECT& bar : bars) {
        box.left = std::min(box.left, bar.left);
        box.top = std::min(box.top, bar.top);
        box.right = std::max(box.right, bar.right);
        box.bottom = std::max(box.bottom, bar.bottom);
        // A bar is long in one direction and thin in the other, so the smallest side found over
        // all four is the thickness. Bars 3 thick around 100,100,300,250 have the bounding box
        // 97,97,303,253, and taking 3 off each side gives the rectangle back.
        thickness = std::min({thickness, bar.right - bar.left, bar.bottom - bar.top});
    }
    framed = {box.left + thickness, box.top + thickness, box.right - thickness,
              box.bottom - thickness};
    return framed.right > framed.left && framed.bottom > framed.top;
}

// The window whose rectangle is rect: start, or one of its ancestors or owners.
HWND WindowWithRect(HWND start, const RECT& rect) {
    // The walk goes outwards and stops at the first match, so a child that exactly fills its
    // parent is returned rather than the parent. A null start gives null.
    for (HWND window = start; window; window = GetParent(window)) {
        RECT own = {};
        if (GetWindowRect(window, &own) && SameRect(own, rect))
            return window;
    }
    return nullptr;
}

// A search of the top-level windows for one of a rectangle.
struct RectSearch {
    RECT rect;
    HWND found;
};

BOOL CALLBACK MatchWindowRect(HWND window, LPARAM context) {
    RectSearch& search = *reinterpret_cast<RectSearch*>(context);
    RECT own = {};
    if (IsWindowVisible(window) && GetWindowRect(window, &own) && SameRect(own, search.rect)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The topmost visible top-level window whose rectangle is rect, or null.
HWND TopLevelWithRect(const RECT& rect) {
    RectSearch search = {rect, nullptr};
    EnumWindows(MatchWindowRect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Part of a whole-screen picture (rows from the bottom): the screen rectangle clipped to it, as
// the grabber clips a rectangle to the screen; null when nothing of it is on the screen.
ZelPixelImage* CutOut(const ZelPixelImage* screen, const RECT& rect) {
    int width = 0, height = 0;
    screen->GetSize(width, height);
    // Clipping comes first, so the sub-image never reaches outside the picture; a rectangle
    // starting at -20 is cut from 0.
    const LONG left = std::max(rect.left, 0L), top = std::max(rect.top, 0L);
    const LONG right = std::min(rect.right, LONG(width)),
               bottom = std::min(rect.bottom, LONG(height));
    if (right <= left || bottom <= top)
        return nullptr;
    // Screen coordinates count down from the top while the picture's rows count up from the
    // bottom, so top and bottom swap and are taken from the height. With a height of 1080, a
    // rectangle from 100 to 250 becomes rows 830 to 980.
    return screen->CreateSubImage(int(left), int(height - bottom), int(right), int(height - top));
}

// Whether the window is one of the Windows programs': not null and not the desktop window, which
// is what Win32 reports where a program of the X display lies or has the focus under Wine.
bool IsWindowsWindow(HWND window) {
    return window != nullptr && window != GetDesktopWindow() && IsWindow(window);
}

// Why a new grab of the kind captured nothing, when it was not cancelled.
const char* FailureMessage(GrabKind kind) {
    switch (kind) {
    case GrabKind::Active:
        return "no active window to grab";
    case GrabKind::Window:
        return "nothing picked: no Windows window under the pointer at the release (the desktop, "
               "or under Wine a program of the X display)";
    case GrabKind::Region:
        return "nothing grabbed: the dragged rectangle was empty";
    case GrabKind::Fixed:
        return "nothing grabbed: the area lies off the screen";
    default:
        return "the screen could not be grabbed";
    }
}

// The process that owns a window.
std::uint32_t ProcessOf(HWND window) {
    // Stays 0 when the handle is not a window, as the call then leaves it unchanged.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return std::uint32_t(process);
}

} // namespace

GrabSession::GrabSession(const GrabOptions& options, const std::string& statePath)
    : _options(options), _statePath(statePath) {}

GrabOutcome GrabSession::Run(ZelMMediaXGrab& grabber) {
    GrabOutcome outcome;
    grabber.SetCursorGrab(_options.cursor ? 1 : 0);
    const bool grabbed = _options.kind == GrabKind::Repeat ? GrabRepeat(grabber, outcome)
                                                           : GrabNew(grabber, outcome);
    if (!grabbed)
        return outcome;
    // GrabNew passes on the grabber's picture without looking at it, so a null one is caught here.
    if (!outcome.image) {
        outcome.message = "no memory for the picture";
        outcome.code = ExitMemory;
        return outcome;
    }
    if (_options.layout == PixelLayout::Rgb && !outcome.image->ChangeFormat(ZelPixelImageRGB24)) {
        // The reference is given up here and the pointer cleared, so the caller has nothing to
        // release after a failure.
        outcome.image->Release();
        outcome.image = nullptr;
        outcome.message = "no memory for the picture";
        outcome.code = ExitMemory;
        return outcome;
    }
    outcome.code = ExitOk;
    return outcome;
}

bool GrabSession::GrabNew(ZelMMediaXGrab& grabber, GrabOutcome& outcome) {
    const GrabKind kind = _options.kind;
    if (kind == GrabKind::Active && !IsWindowsWindow(GetForegroundWindow())) {
        outcome.message = "the active window is no Windows window (under Wine: a program of the X "
                          "display has the focus); nothing grabbed";
        return false;
    }
    InputWindow input;
    const bool interactive =
        kind == GrabKind::Window || kind == GrabKind::Region || kind == GrabKind::Fixed;
    if (interactive && !input.Activate()) {
        outcome.message = "cannot take the mouse: no window of this command became active";
        return false;
    }
    const HWND foreground = GetForegroundWindow();
    SelectionCancel cancel(kind, input.Window());
    if (interactive && !cancel.Watching()) {
        outcome.message = "cannot watch the keyboard for a cancel";
        return false;
    }
    int result = 0;
    switch (kind) {
    case GrabKind::Active:
        result = grabber.XGrabActiveWindow();
        break;
    case GrabKind::Window:
        result = grabber.XGrabWindow();
        break;
    case GrabKind::Region:
        result = grabber.XGrabAreaRectangle();
        break;
    case GrabKind::Fixed: {
        int coordinates[4] = {0, 0, _options.fixedWidth, _options.fixedHeight};
        result = grabber.XGrabFixedAreaRectangle(coordinates);
        break;
    }
    default:
        result = grabber.XGrabFullScreen();
        break;
    }
    // A cancel by the right button ends the selection at the press: its release is let come to
    // this program's windows (at most a second), not to the program below them, which would get
    // a release it never saw pressed (under Wine the button then counts as held down).
    if (cancel.Cancelled())
        ZelMMediaGrab::PumpMessages(1000, [](void*) { return GetAsyncKeyState(VK_RBUTTON) >= 0; });
    // The selection is over: the screen shows itself again before anything else is looked at.
    input.Close();
    if (ConsoleInterrupt::Interrupted()) {
        outcome.code = ExitCode(ConsoleInterrupt::ExitCode());
        outcome.message = ConsoleInterrupt::Reason();
        return false;
    }
    if (cancel.Cancelled()) {
        outcome.message = "cancelled";
        return false;
    }
    if (result != 1) {
        outcome.message = FailureMessage(kind);
        return false;
    }
    outcome.image = grabber.GetXGrabPixelImage();
    outcome.remember = ReadSelection(foreground, outcome.selection);
    return true;
}

bool GrabSession::ReadSelection(HWND foreground, LastSelection& selection) const {
    selection = LastSelection();
    selection.kind = _options.kind;
    RECT rect = ScreenRect();
    if (_options.kind != GrabKind::Full && !FramedRect(rect))
        return false;
    selection.left = int(rect.left);
    selection.top = int(rect.top);
    selection.right = int(rect.right);
    selection.bottom = int(rect.bottom);
    if (_options.kind != GrabKind::Window && _options.kind != GrabKind::Active)
        return true;
    // The picked window lies under the pointer where the pick ended; the active one is the
    // foreground window or the owner of its owner.
    HWND window = nullptr;
    if (_options.kind == GrabKind::Window) {
        POINT pointer = {};
        GetCursorPos(&pointer);
        window = WindowWithRect(WindowFromPoint(pointer), rect);
    } else {
        const HWND owner = GetWindow(GetWindow(foreground, GW_OWNER), GW_OWNER);
        window = WindowWithRect(owner ? owner : foreground, rect);
    }
    // Where the pointer is no longer over it (it may lie on a window manager's title bar, which
    // is part of the window's rectangle under Wine but not always found at the pointer), the
    // top-level window of that rectangle.
    if (!window)
        window = TopLevelWithRect(rect);
    if (!window)
        return false;
    selection.window = std::uint64_t(reinterpret_cast<std::uintptr_t>(window));
    selection.process = ProcessOf(window);
    return true;
}

bool GrabSession::GrabRepeat(ZelMMediaXGrab& grabber, GrabOutcome& outcome) {
    LastSelection last;
    if (!LoadLastSelection(_statePath, last, outcome.message))
        return false;
    RECT rect = {last.left, last.top, last.right, last.bottom};
    if (last.kind == GrabKind::Window || last.kind == GrabKind::Active) {
        const HWND window = reinterpret_cast<HWND>(std::uintptr_t(last.window));
        // A handle of a window that is gone may have been given to another window since.
        if (!IsWindow(window) || ProcessOf(window) != last.process || !IsWindowVisible(window)) {
            outcome.message = "the last grabbed window is gone";
            return false;
        }
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        UpdateWindow(window);
        ZelMMediaGrab::PumpMessages(150);
        GetWindowRect(window, &rect);
    }
    if (last.kind == GrabKind::Full)
        rect = ScreenRect();
    if (grabber.XGrabFullScreen() != 1) {
        outcome.message = "the screen could not be grabbed";
        return false;
    }
    ZelPixelImage* screen = grabber.GetXGrabPixelImage();
    if (!screen) {
        outcome.code = ExitMemory;
        outcome.message = "no memory for the picture";
        return false;
    }
    outcome.image = CutOut(screen, rect);
    screen->Release();
    if (!outcome.image) {
        outcome.message = "the last selection lies off the screen";
        return false;
    }
    return true;
}

} // namespace ZelGrab
