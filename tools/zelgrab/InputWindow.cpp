// InputWindow: the frozen screen over the screen, holding the mouse for the grabber's loops.
#include "InputWindow.h"

#include "grab/MessagePump.h"

#include <initializer_list>

namespace ZelGrab {

namespace {

const wchar_t kClassName[] = L"ZelGrabInputWindow";

// Paints the frozen screen kept in the window's user data; everything else is the default's.
// The class has no cursor, so that the shape the grabber sets stays.
LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND)
        return 1;
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBITMAP frozen = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, GWLP_USERDATA));
    HDC memory = frozen ? CreateCompatibleDC(dc) : nullptr;
    if (memory) {
        // The frozen screen starts at the virtual screen's corner.
        RECT place = {};
        GetWindowRect(window, &place);
        const int dx = place.left - GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int dy = place.top - GetSystemMetrics(SM_YVIRTUALSCREEN);
        HGDIOBJ previous = SelectObject(memory, frozen);
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left + dx,
               r.top + dy, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
    return 0;
}

bool RegisterInputClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = InputWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

// The screen's rectangle in pixels: all monitors.
RECT VirtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// A copy of the screen's rectangle; null when the bitmap cannot be made.
HBITMAP FreezeScreen(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        SelectObject(memory, previous);
    }
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Asks for window to be the foreground window and waits briefly until it is: it becomes the
// foreground window once its activation messages are handled.
bool BecomeForeground(HWND window) {
    SetForegroundWindow(window);
    ZelMMediaGrab::PumpMessages(
        250, [](void* wanted) { return GetForegroundWindow() == wanted; }, window);
    return GetForegroundWindow() == window;
}

} // namespace

const wchar_t* InputWindow::ClassName() {
    return kClassName;
}

InputWindow::~InputWindow() {
    Close();
}

void InputWindow::Close() {
    if (_window) {
        ReleaseCapture();
        // Back to where it was, rather than to whichever window the system picks when the input
        // window goes away. Under Wine that choice can be a window that the X focus does not come
        // back to, which Win32 then reports as the active window while another program has the
        // focus. The desktop window (an X program had the focus) is handed back too.
        if (_previous && IsWindow(_previous) && GetForegroundWindow() == _window)
            SetForegroundWindow(_previous);
        DestroyWindow(_window);
        _window = nullptr;
    }
    for (HWND& cover : _covers) {
        if (cover)
            DestroyWindow(cover);
        cover = nullptr;
    }
    if (_frozen) {
        DeleteObject(_frozen);
        _frozen = nullptr;
    }
}

bool InputWindow::Activate() {
    if (!_window && RegisterInputClass()) {
        _previous = GetForegroundWindow();
        const RECT screen = VirtualScreen();
        _frozen = FreezeScreen(screen);
        if (!_frozen)
            return false;
        const DWORD style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
        // The covers, the screen's left and right halves, take the pointer; they are never
        // activated. The input window, one pixel in the screen's corner, takes the keyboard.
        // Windows that are neither activated when shown nor as large as the screen are ones that
        // Wine places on the X display itself, above every window that a window manager
        // stacks, and it gives the X focus to such a window when it becomes the foreground
        // window (a window manager does not give the focus to a new window of a program it has
        // seen no input for).
        const int width = screen.right - screen.left, height = screen.bottom - screen.top;
        const int half = width / 2;
        _covers[0] = CreateWindowExW(style | WS_EX_NOACTIVATE, kClassName, L"zelgrab selection",
                                     WS_POPUP, screen.left, screen.top, half, height, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        _covers[1] = CreateWindowExW(style | WS_EX_NOACTIVATE, kClassName, L"zelgrab selection",
                                     WS_POPUP, screen.left + half, screen.top, width - half, height,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        _window = CreateWindowExW(style, kClassName, L"zelgrab", WS_POPUP, screen.left, screen.top,
                                  1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!_covers[0] || !_covers[1] || !_window)
            return false;
        for (HWND window : {_covers[0], _covers[1], _window})
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(_frozen));
        ShowWindow(_window, SW_SHOWNOACTIVATE);
        UpdateWindow(_window);
    }
    if (!_window)
        return false;
    if (!BecomeForeground(_window)) {
        // The system may refuse the foreground to a process that did not get the last input
        // (a command started from a terminal); joined to the input of the foreground window's
        // thread, the call is that thread's and allowed.
        const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const DWORD thread = GetCurrentThreadId();
        if (!foregroundThread || foregroundThread == thread ||
            !AttachThreadInput(thread, foregroundThread, TRUE))
            return false;
        const bool became = BecomeForeground(_window);
        AttachThreadInput(thread, foregroundThread, FALSE);
        if (!became)
            return false;
    }
    SetFocus(_window);
    // The window pick waits for a press before it takes the mouse itself; the press must come
    // here, wherever the pointer is. Nothing more is dispatched from here on: input that came
    // before the grabber's loop would be handed to the window and lost to the loop.
    SetCapture(_window);
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32515))); // the cross
    // The covers come last: the pointer reaches this program once they are shown, and nothing
    // is dispatched after that (becoming the foreground window handles messages).
    for (HWND cover : _covers) {
        ShowWindow(cover, SW_SHOWNOACTIVATE);
        UpdateWindow(cover);
    }
    return true;
}

} // namespace ZelGrab
