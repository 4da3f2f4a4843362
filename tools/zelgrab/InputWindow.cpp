// InputWindow: the foreground window that the grabber's selection loops capture the mouse on.
#include "InputWindow.h"

namespace ZelGrab {

namespace {

const wchar_t kClassName[] = L"ZelGrabInputWindow";

bool RegisterInputClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

} // namespace

InputWindow::~InputWindow() {
    if (_window)
        DestroyWindow(_window);
}

bool InputWindow::Activate() {
    if (!_window && RegisterInputClass())
        _window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"zelgrab", WS_POPUP, 0, 0, 1, 1,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!_window)
        return false;
    SetForegroundWindow(_window);
    // The window becomes the foreground window once its activation messages are handled.
    MSG message;
    for (int turn = 0; turn < 50 && GetForegroundWindow() != _window; ++turn) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(5);
    }
    if (GetForegroundWindow() != _window)
        return false;
    // The window pick waits for a press before it takes the mouse itself; the press must come
    // here, wherever the pointer is.
    SetCapture(_window);
    return true;
}

} // namespace ZelGrab
