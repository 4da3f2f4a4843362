// SelectionCancel: the message hook that turns a cancel into the end of the grabber's loop.
#include "SelectionCancel.h"

namespace ZelGrab {

SelectionCancel* SelectionCancel::_active = nullptr;

SelectionCancel::SelectionCancel(GrabKind kind, HWND window) : _kind(kind), _window(window) {
    if (_active)
        return;
    _hook = SetWindowsHookExW(WH_GETMESSAGE, HookProc, nullptr, GetCurrentThreadId());
    if (_hook)
        _active = this;
}

SelectionCancel::~SelectionCancel() {
    if (_hook) {
        UnhookWindowsHookEx(_hook);
        _active = nullptr;
    }
}

UINT SelectionCancel::EndingMessage(GrabKind kind) {
    switch (kind) {
    case GrabKind::Window:
        return WM_RBUTTONDOWN;
    case GrabKind::Region:
        return WM_RBUTTONUP;
    default:
        return WM_LBUTTONUP;
    }
}

bool SelectionCancel::IsCancelInput(const MSG& message) {
    return (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) ||
           message.message == WM_RBUTTONDOWN || message.message == CancelMessage();
}

void SelectionCancel::Take(MSG& message) {
    _cancelled = _cancelled || IsCancelInput(message);
    const bool input = (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) ||
                       (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
                       message.message == CancelMessage();
    if (!_cancelled || !input)
        return;
    // No point in it: the rubber band keeps its corner, the fixed area goes to its press.
    message.hwnd = _window;
    message.message = EndingMessage(_kind);
    message.wParam = 0;
    message.lParam = 0;
}

LRESULT CALLBACK SelectionCancel::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && _active)
        _active->Take(*reinterpret_cast<MSG*>(lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace ZelGrab
