// The screen grabber's selection machinery (see SelectionWindow.h).
#include "grab/SelectionWindow.h"

#include "grab/GrabState.h"
#include "grab/MessagePump.h"
#include "host/ZelApplication.h"

namespace ZelMMediaGrab {

// Runs the mouse loops in which a user drags out an area, picks a window or places a fixed-size
// area, and draws the feedback on the screen. Dragging and picking invert screen pixels, so
// repeating the same drawing erases it; the fixed area is framed by four topmost windows instead.
// The loops take messages off the queue with TakeMessage and return a rectangle or a window
// handle. Frame, band and highlight data live in ModuleState(). For the frame the order is
// SetFrameArea, ComputeFrameRects, then creating or moving the windows.
const WCHAR FrameClassName[] = ZEL_WTEXT("FrmRectGrabClassName");

namespace {

constexpr COLORREF Black = 0x000000;
constexpr COLORREF White = 0xFFFFFF;
// System colour COLOR_APPWORKSPACE + 1 as a class background brush.
constexpr int FrameBackgroundColor = COLOR_APPWORKSPACE + 1;

// Inverts the non-empty rectangles on the screen.
void InvertRects(HDC screen, const std::array<GrabRect, 4>& rects) {
    for (const GrabRect& rect : rects) {
        if (!IsEmptyRect(rect)) {
            // DSTINVERT is its own inverse: a second call with the same rectangles restores the
            // pixels, as long as nothing repainted them in between.
            PatBlt(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   DSTINVERT);
        }
    }
}

// A mouse message's point (signed 16-bit halves of lParam) from the selection window's client
// coordinates to the screen.
POINT MessagePointOnScreen(LPARAM lParam) {
    POINT point;
    // The halves are read as signed because, under mouse capture, a point left of or above the
    // client area has negative coordinates; read unsigned, -1 would become 65535.
    point.x = GET_X_LPARAM(lParam);
    point.y = GET_Y_LPARAM(lParam);
    ClientToScreen(ModuleState().selectionWindow, &point);
    return point;
}

GrabPoint ToGrabPoint(const POINT& point) {
    return {static_cast<int>(point.x), static_cast<int>(point.y)};
}

void SetCrossCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
}

// The label "%dx%d" of the band, inverted on the screen in the band's middle.
void DrawBandLabel(HDC screen, const RECT& rect) {
    // The longest text is two 11-character numbers and the x, 23 characters plus the terminator,
    // so 32 are enough.
    WCHAR text[32];
    const int length = wsprintfW(text, ZEL_WTEXT("%dx%d"), static_cast<int>(rect.right - rect.left),
                                 static_cast<int>(rect.bottom - rect.top));
    if (length <= 0) {
        return;
    }
    SIZE extent = {0, 0};
    if (!GetTextExtentPointW(screen, text, length, &extent)) {
        return;
    }
    HDC memory = CreateCompatibleDC(screen);
    if (memory == nullptr) {
        return;
    }
    // White text on black sets the glyph bits of the one-bit bitmap to 1 and the rest to 0.
    // Combined by SRCINVERT, the glyphs invert the screen and the background leaves it alone, so
    // drawing the same label again erases it.
    SetTextColor(memory, White);
    SetBkColor(memory, Black);
    HBITMAP bitmap = CreateBitmap(extent.cx, extent.cy, 1, 1, nullptr);
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ExtTextOutW(memory, 0, 0, 0, nullptr, text, static_cast<UINT>(length), nullptr);
        const GrabPoint origin = ComputeLabelOrigin(ToGrabRect(rect), extent.cx, extent.cy);
        BitBlt(screen, origin.x, origin.y, extent.cx, extent.cy, memory, 0, 0, SRCINVERT);
        // The bitmap has to leave the context before it is deleted; GDI does not delete a bitmap
        // that is still selected.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
}

int RegisterFrameClass() {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = FrameWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = ModuleState().moduleInstance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = nullptr;
    // A system colour index plus one, cast to a brush handle, is a form RegisterClassW accepts;
    // there is no brush object to free.
    windowClass.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(FrameBackgroundColor));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = FrameClassName;
    return RegisterClassW(&windowClass) != 0 ? 1 : 0;
}

} // namespace

HINSTANCE ModuleInstanceHandle() {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    return state != nullptr ? state->m_hCurrentInstanceHandle : nullptr;
}

GrabRect ToGrabRect(const RECT& rect) {
    return {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
            static_cast<int>(rect.bottom)};
}

RECT ToRect(const GrabRect& rect) {
    RECT result;
    result.left = rect.left;
    result.top = rect.top;
    result.right = rect.right;
    result.bottom = rect.bottom;
    return result;
}

void SetFrameArea(int left, int top, int right, int bottom) {
    // Only stores the area. The bar rectangles keep their old values until ComputeFrameRects runs,
    // and the windows stay put until they are moved or created again.
    ModuleState().frameArea = ToRect({left, top, right, bottom});
}

void ComputeFrameRects() {
    GrabState& state = ModuleState();
    // Derives the bars from the stored area and thickness, so it has to run again after either
    // changes. Index 0 to 3 is top, bottom, left, right, and the window array uses the same index.
    const std::array<GrabRect, 4> bars =
        ComputeFrameBarRects(ToGrabRect(state.frameArea), state.frameWidth);
    for (int bar = 0; bar < 4; ++bar) {
        state.frameRects[bar] = ToRect(bars[bar]);
    }
}

// Registers the window class on first use, then creates and shows one window per bar from
// frameRects. Returns 1 when all four exist and 0 on failure; bars created before the failure stay
// in frameWindows, where DestroyFrameWindows finds them.
int CreateFrameWindows() {
    GrabState& state = ModuleState();
    if (!state.classRegistered) {
        if (!RegisterFrameClass()) {
            return 0;
        }
        state.classRegistered = true;
    }
    HDC screen = GetDC(nullptr);
    HWND desktop = WindowFromDC(screen);
    for (int bar = 0; bar < 4; ++bar) {
        // The slot is cleared without destroying what it held, so existing bars must go through
        // DestroyFrameWindows first or their handles are lost.
        state.frameWindows[bar] = nullptr;
        const RECT& rect = state.frameRects[bar];
        const LONG width = rect.right > rect.left ? rect.right - rect.left : rect.left - rect.right;
        const LONG height =
            rect.bottom > rect.top ? rect.bottom - rect.top : rect.top - rect.bottom;
        HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, FrameClassName, nullptr,
                                      WS_CHILD, rect.left, rect.top, width, height, desktop,
                                      nullptr, state.moduleInstance, nullptr);
        if (window == nullptr) {
            ReleaseDC(nullptr, screen);
            return 0;
        }
        state.frameWindows[bar] = window;
        ShowWindow(window, SW_SHOWNORMAL);
        BringWindowToTop(window);
        // Paints the bar at once through FrameWindowProc instead of leaving WM_PAINT until the
        // queue is next pumped; the selection loops do not dispatch messages, so it would not be
        // handled there.
        UpdateWindow(window);
    }
    ReleaseDC(nullptr, screen);
    FlushPainting();
    return 1;
}

void MoveFrameWindows() {
    GrabState& state = ModuleState();
    for (int bar = 0; bar < 4; ++bar) {
        HWND window = state.frameWindows[bar];
        if (window == nullptr) {
            continue;
        }
        RECT current = {};
        GetWindowRect(window, &current);
        // Takes only the position from frameRects and keeps the window's present size. This fits
        // an area that moved; one that changed its size needs the bars destroyed and created
        // again.
        MoveWindow(window, state.frameRects[bar].left, state.frameRects[bar].top,
                   current.right - current.left, current.bottom - current.top, TRUE);
        ShowWindow(window, SW_SHOW);
        BringWindowToTop(window);
        UpdateWindow(window);
    }
}

void DestroyFrameWindows() {
    // Iterates by reference so that each slot becomes null, which makes a second call do nothing.
    for (HWND& window : ModuleState().frameWindows) {
        if (window != nullptr) {
            DestroyWindow(window);
        }
        window = nullptr;
    }
}

void HideFrameWindows() {
    GrabState& state = ModuleState();
    // Hides all the bars before updating any, so they disappear together.
    for (HWND window : state.frameWindows) {
        if (window != nullptr) {
            ShowWindow(window, SW_HIDE);
        }
    }
    for (HWND window : state.frameWindows) {
        if (window != nullptr) {
            UpdateWindow(window);
        }
    }
}

void ToggleFrameColor() {
    GrabState& state = ModuleState();
    // Shows the colour chosen by frameNextBlack, then flips the flag for the next call. After
    // ResetSelection the calls give black, white, black and so on. The colour is visible only
    // while frameSolid is set, since the hatched brush is always black.
    state.frameColor = state.frameNextBlack ? Black : White;
    for (HWND window : state.frameWindows) {
        if (window != nullptr) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
    }
    state.frameNextBlack = !state.frameNextBlack;
}

LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GrabState& state = ModuleState();
    switch (message) {
    case WM_PAINT: {
        // The brush lives for one paint, so a change of frameSolid or frameColor shows at the next
        // repaint.
        HBRUSH brush = state.frameSolid ? CreateSolidBrush(state.frameColor)
                                        : CreateHatchBrush(HS_DIAGCROSS, Black);
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even without a brush: they validate the window, and without
        // that Windows would keep generating WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr && brush != nullptr) {
            RECT client = {};
            GetClientRect(window, &client);
            FillRect(dc, &client, brush);
        }
        EndPaint(window, &paint);
        if (brush != nullptr) {
            DeleteObject(brush);
        }
        return 0;
    }
    // No quit message is posted, because bars are destroyed and recreated during a selection and
    // the thread has to carry on.
    case WM_DESTROY:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ResetSelection() {
    GrabState& state = ModuleState();
    // The windows go first: a class cannot be unregistered while a window of it exists. Clearing
    // classRegistered below makes the next CreateFrameWindows register it again.
    DestroyFrameWindows();
    if (state.classRegistered) {
        UnregisterClassW(FrameClassName, state.moduleInstance);
    }
    state.classRegistered = false;
    state.frameSolid = false;
    state.frameColor = Black;
    state.frameNextBlack = true;
    state.frameWidth = DefaultFrameWidth;
    if (state.selectionWindow != nullptr) {
        UpdateWindow(state.selectionWindow);
    }
    // What is queued is handled; waiting for a message would block for ever on an idle queue.
    PumpMessages();
}

void DrawRubberBand(HDC screen, int mode, const RECT& rect) {
    GrabState& state = ModuleState();
    // Mode 1 draws and mode 0 erases, yet both perform the same inversion, so the modes have to
    // alternate. A call that repeats the last mode inverts twice and leaves the screen as it was:
    // after mode 1, another mode 1 adds nothing, while mode 0 inverts once and erases.
    const int repeat = mode == state.bandDrawMode ? 2 : 1;
    state.bandDrawMode = mode;
    // The state describes either a band or an outlined window: this clears the window, and
    // HighlightWindow clears bandRecorded.
    state.highlightedWindow = nullptr;
    state.bandRect = rect;
    state.bandRecorded = true;
    const GrabRect band = ToGrabRect(rect);
    // The mode is already recorded here, so an empty band keeps the alternation intact although
    // nothing is drawn.
    if (IsEmptyRect(band)) {
        return;
    }
    for (int pass = 0; pass < repeat; ++pass) {
        InvertRects(screen, ComputeRubberBandBars(band));
        DrawBandLabel(screen, rect);
    }
}

namespace {

enum class BandStep { Continue, Leave };

// The update step of the rubber band: erase, move the corner unless the point lies on client
// column or row 0, draw; a right-button release erases and ends the drag.
BandStep UpdateRubberBand(HDC screen, const MSG& message, const POINT& anchor, POINT& corner,
                          RECT& band, bool releasePosted) {
    // Erasing needs the old rectangle, so it comes before band is recomputed.
    DrawRubberBand(screen, 0, band);
    // A message whose lParam is 0 therefore leaves the corner where it was.
    if (LOWORD(message.lParam) != 0 && HIWORD(message.lParam) != 0) {
        corner = MessagePointOnScreen(message.lParam);
    }
    band = ToRect(NormaliseRect(ToGrabPoint(anchor), ToGrabPoint(corner)));
    DrawRubberBand(screen, 1, band);
    if (message.message != WM_RBUTTONUP) {
        return BandStep::Continue;
    }
    DrawRubberBand(screen, 0, band);
    if (releasePosted) {
        PostMessageW(ModuleState().selectionWindow, WM_LBUTTONUP, message.wParam, message.lParam);
    }
    return BandStep::Leave;
}

} // namespace

// Runs the drag from the left press to the release of either button and returns the band in screen
// coordinates, or an all-zero rectangle when there was no press or the band is empty.
RECT TrackRubberBand() {
    GrabState& state = ModuleState();
    HDC screen = GetDC(nullptr);
    RECT band = {};
    POINT anchor = {0, 0};
    POINT corner = anchor;
    bool started = false;
    bool releasePosted = false;
    MSG message = {};
    for (;;) {
        // Capture is taken again on every round, so that moves and releases outside the selection
        // window still arrive even if the capture was lost meanwhile.
        SetCapture(state.selectionWindow);
        if (!TakeMessage(message, QueueWait::Wait)) {
            continue;
        }
        BandStep step = BandStep::Continue;
        switch (message.message) {
        case WM_LBUTTONDOWN:
            anchor = MessagePointOnScreen(message.lParam);
            corner = anchor;
            // Both corners are the anchor, so the band starts empty and nothing is drawn until the
            // pointer moves.
            band = ToRect(NormaliseRect(ToGrabPoint(anchor), ToGrabPoint(anchor)));
            DrawRubberBand(screen, 1, band);
            started = true;
            step = UpdateRubberBand(screen, message, anchor, corner, band, releasePosted);
            break;
        case WM_LBUTTONUP:
            if (!started) {
                step = BandStep::Leave;
                break;
            }
            // A left release does not leave the loop itself. It posts a right release, which comes
            // back through the default case, where UpdateRubberBand erases the band and returns
            // Leave.
            PostMessageW(state.selectionWindow, WM_RBUTTONUP, message.wParam, message.lParam);
            releasePosted = true;
            step = UpdateRubberBand(screen, message, anchor, corner, band, releasePosted);
            break;
        case WM_MOUSEMOVE:
            SetCrossCursor();
            if (started) {
                step = UpdateRubberBand(screen, message, anchor, corner, band, releasePosted);
            }
            break;
        default:
            if (started) {
                step = UpdateRubberBand(screen, message, anchor, corner, band, releasePosted);
            } else if (message.message == WM_RBUTTONUP) {
                step = BandStep::Leave;
            }
            break;
        }
        if (step == BandStep::Leave) {
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    ReleaseCapture();
    RECT result = {};
    if (started && !IsEmptyRect(ToGrabRect(band))) {
        result = band;
    }
    // The loop took the release off the queue undispatched; posting one lets the selection
    // window's own procedure see the button go up. This happens on every way out.
    PostMessageW(state.selectionWindow, WM_LBUTTONUP, message.wParam, message.lParam);
    return result;
}

void HighlightWindow(HWND window) {
    GrabState& state = ModuleState();
    // Null is accepted, so PickWindow can pass its highlighted window without a check. Calling
    // this twice for the same window draws and then erases the outline, provided the window has
    // not moved or changed size.
    if (window == nullptr) {
        return;
    }
    state.bandRecorded = false;
    state.highlightedWindow = window;
    if (!IsWindow(window)) {
        return;
    }
    HDC screen = GetDC(nullptr);
    RECT rect = {};
    GetWindowRect(window, &rect);
    const GrabRect outline = ToGrabRect(rect);
    if (!IsEmptyRect(outline)) {
        InvertRects(screen, ComputeHighlightBars(outline));
    }
    ReleaseDC(nullptr, screen);
}

bool IsExcludedWindow(HWND excluded, HWND window) {
    if (excluded == nullptr || window == nullptr) {
        return false;
    }
    // GetParent yields the owner for an owned top-level window, so dialogs owned by the excluded
    // window are excluded as well as its children.
    for (HWND current = window; current != nullptr; current = GetParent(current)) {
        if (current == excluded) {
            return true;
        }
    }
    return false;
}

namespace {

bool IsSeeThrough(HWND window) {
    return (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TRANSPARENT) != 0;
}

bool ContainsPoint(HWND window, const POINT& point) {
    RECT rect = {};
    // Right and bottom are exclusive: a window from 100 to 200 contains 100 to 199, so adjoining
    // windows do not both claim a point.
    return IsWindowVisible(window) && GetWindowRect(window, &rect) && point.x >= rect.left &&
           point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The first visible window of a sibling list, in Z order from `first`, that contains the point
// and is not see-through; null when there is none.
HWND SiblingAtPoint(HWND first, const POINT& point) {
    for (HWND window = first; window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        if (!IsSeeThrough(window) && ContainsPoint(window, point)) {
            return window;
        }
    }
    return nullptr;
}

// The top-level window of a window: the last one on its chain of parents.
HWND TopLevelOf(HWND window) {
    HWND top = window;
    // WS_CHILD is tested before each step because GetParent on a popup would return its owner, a
    // different top-level window.
    while (window != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) {
        window = GetParent(window);
        if (window != nullptr) {
            top = window;
        }
    }
    return top;
}

// The window under the point, as WindowFromPoint finds it but looking past see-through windows
// (extended style WS_EX_TRANSPARENT): an input window laid over the whole screen for the
// selection shows the windows below and must not hide them from the pick.
HWND WindowAtPoint(const POINT& point) {
    HWND hit = WindowFromPoint(point);
    if (hit == nullptr || hit == GetDesktopWindow() || !IsSeeThrough(TopLevelOf(hit))) {
        return hit;
    }
    // The search starts just below the see-through window in Z order, so windows above it are not
    // considered.
    HWND window = SiblingAtPoint(GetWindow(TopLevelOf(hit), GW_HWNDNEXT), point);
    if (window == nullptr) {
        return GetDesktopWindow();
    }
    // Down to the deepest child there, as WindowFromPoint goes.
    for (HWND child = SiblingAtPoint(GetWindow(window, GW_CHILD), point); child != nullptr;
         child = SiblingAtPoint(GetWindow(child, GW_CHILD), point)) {
        window = child;
    }
    return window;
}

// The window under the pointer that a pick can take, or null. The desktop window is none: it is
// what lies under the pointer where no window does (under Wine also over the programs of the X
// display, which are no Windows windows), and its rectangle is the whole screen.
HWND WindowUnderPointer() {
    POINT pointer = {0, 0};
    GetCursorPos(&pointer);
    HWND window = WindowAtPoint(pointer);
    return window == GetDesktopWindow() ? nullptr : window;
}

} // namespace

// Returns the window under the pointer when the left button is released after a press in this
// loop. The result is null for a release without a press, a right press, an excluded window or the
// bare desktop.
HWND PickWindow() {
    GrabState& state = ModuleState();
    HCURSOR previousCursor = GetCursor();
    bool started = false;
    bool cursorChanged = false;
    HWND highlighted = nullptr;
    HWND result = nullptr;
    for (bool done = false; !done;) {
        MSG message;
        if (!TakeMessage(message, QueueWait::Wait)) {
            continue;
        }
        switch (message.message) {
        case WM_MOUSEMOVE: {
            if (!started) {
                break;
            }
            HWND window = WindowUnderPointer();
            // An unchanged window is skipped because inverting it again would erase its outline.
            // Over an excluded window the previous outline stays.
            if (window != highlighted && !IsExcludedWindow(state.excludedWindow, window)) {
                // The first call erases the old outline, the second draws the new one; either
                // window may be null.
                HighlightWindow(highlighted);
                HighlightWindow(window);
                highlighted = window;
                if (window != nullptr) {
                    UpdateWindow(window);
                }
            }
            break;
        }
        case WM_LBUTTONDOWN:
            if (started) {
                break;
            }
            started = true;
            SetCrossCursor();
            cursorChanged = true;
            SetCapture(state.selectionWindow);
            break;
        case WM_LBUTTONUP: {
            done = true;
            if (!started) {
                break;
            }
            ReleaseCapture();
            HWND window = WindowUnderPointer();
            // The outline shown is the highlighted window's; erasing that one leaves no
            // inversion behind even when the release lands on a window never outlined.
            HighlightWindow(highlighted);
            if (highlighted != nullptr) {
                UpdateWindow(highlighted);
            }
            if (!IsExcludedWindow(state.excludedWindow, window)) {
                result = window;
            }
            break;
        }
        case WM_RBUTTONDOWN:
            HighlightWindow(highlighted);
            done = true;
            break;
        default:
            break;
        }
    }
    if (cursorChanged) {
        SetCursor(previousCursor);
    }
    // Covers the right-button exit, which has not released the capture yet.
    ReleaseCapture();
    return result;
}

// Moves a frame of fixed size with the pointer until the left button is released. The result is
// placed around the point of the press, not of the release, and the frame windows still exist on
// return.
RECT TrackFixedArea(int width, int height, int screenWidth, int screenHeight,
                    ZelInteractiveApplication* application) {
    POINT press = {0, 0};
    bool pressed = false;
    for (bool done = false; !done;) {
        SetCapture(ModuleState().selectionWindow);
        MSG message;
        if (!TakeMessage(message, QueueWait::Wait)) {
            continue;
        }
        switch (message.message) {
        case WM_MOUSEMOVE: {
            POINT pointer = {0, 0};
            GetCursorPos(&pointer);
            const GrabRect area =
                PlaceFixedArea(ToGrabPoint(pointer), width, height, screenWidth, screenHeight);
            SetFrameArea(area.left, area.top, area.right, area.bottom);
            ComputeFrameRects();
            // The old bars are destroyed first because CreateFrameWindows overwrites their
            // handles.
            DestroyFrameWindows();
            CreateFrameWindows();
            if (application != nullptr) {
                application->UpdateDisplay();
            }
            break;
        }
        case WM_LBUTTONDOWN:
            press = MessagePointOnScreen(message.lParam);
            pressed = true;
            break;
        case WM_LBUTTONUP:
            done = true;
            break;
        default:
            break;
        }
    }
    ReleaseCapture();
    if (!pressed) {
        // A release without a press in the loop (left over from the click that started the
        // grab): the area goes where the pointer is.
        GetCursorPos(&press);
    }
    return ToRect(PlaceFixedArea(ToGrabPoint(press), width, height, screenWidth, screenHeight));
}

} // namespace ZelMMediaGrab
