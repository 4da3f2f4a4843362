// SelectionCancel: Escape, the right button and an interruption of the command end the grabber's
// selection loop as a cancel.
//
// The grabber's loops take every message of the thread from the queue without handing it on, so
// the command watches them through a message hook of its thread (WH_GETMESSAGE), which sees each
// message as a loop takes it. Once cancelled, every mouse or key message a loop takes, and the
// cancel message that the console watcher posts, becomes the message that ends that loop (a
// right-button press for the window pick, a right-button release for the rubber band, a
// left-button release for the fixed area); the command then throws away whatever the grabber
// made of it. Other messages (painting) pass unchanged.
//
// Caveats: one at a time, on the thread that runs the grabber's loops.
#ifndef ZELGRAB_SELECTIONCANCEL_H
#define ZELGRAB_SELECTIONCANCEL_H

#include "GrabOptions.h"

#include <windows.h>

namespace ZelGrab {

class SelectionCancel {
public:
    // Watches the thread's messages during a selection of the given kind; window is the window
    // that the loop's input goes to.
    SelectionCancel(GrabKind kind, HWND window);
    ~SelectionCancel();
    SelectionCancel(const SelectionCancel&) = delete;
    SelectionCancel& operator=(const SelectionCancel&) = delete;

    // Whether the hook is in place.
    bool Watching() const { return _hook != nullptr; }
    // Whether the user cancelled (Escape, the right button) or the command was interrupted.
    bool Cancelled() const { return _cancelled; }

    // The message that an interruption posts to the thread to end its selection.
    static UINT CancelMessage() { return WM_APP + 0x2A; }

    // The message that ends the loop of a kind of selection.
    static UINT EndingMessage(GrabKind kind);
    // Whether the message cancels the selection: Escape, the right button, the cancel message.
    static bool IsCancelInput(const MSG& message);

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    // Turns a message that a loop takes into its ending one once cancelled.
    void Take(MSG& message);

    GrabKind _kind;
    HWND _window;
    HHOOK _hook = nullptr;
    bool _cancelled = false;
    static SelectionCancel* _active;
};

} // namespace ZelGrab

#endif
