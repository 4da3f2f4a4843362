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

// Asks for window to be the foreground window and waits briefly until it is: it becomes the
// foreground window once its activation messages are handled.
bool BecomeForeground(HWND window) {
    SetForegroundWindow(window);
    MSG message;
    for (int turn = 0; turn < 50 && GetForegroundWindow() != window; ++turn) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(5);
    }
    return GetForegroundWindow() == window;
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
    if (!BecomeForeground(_window)) {
        // The system may refuse the foreground to a process that did not get the last input
        // (a command started from a terminal); joined to the input of the foreground window's
        // thread, the call is that thread's and allowed.
        const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const DWORD thread = GetCurrentThreadId();
        if (foregroundThread && foregroundThread != thread &&
            AttachThreadInput(thread, foregroundThread, TRUE)) {
            const bool became = BecomeForeground(_window);
            AttachThreadInput(thread, foregroundThread, FALSE);
            if (!became)
                return false;
        } else {
            return false;
        }
    }
    // The window pick waits for a press before it takes the mouse itself; the press must come
    // here, wherever the pointer is.
    SetCapture(_window);
    return true;
}

} // namespace ZelGrab
