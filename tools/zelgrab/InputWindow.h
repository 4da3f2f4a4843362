// InputWindow: the window that takes the mouse for an interactive grab: a topmost window over
// the whole (virtual) screen that shows the screen as it was when the selection began, made the
// foreground window of the command's own thread and given the mouse capture.
//
// The grabber's selection loops capture the mouse on the foreground window and read the mouse
// from their own thread's queue. A real pointer sends its presses and moves to the window under
// it: on Windows a capture without a pressed button only sees the pointer over the capturing
// thread's windows, and on an X display a Windows program under Wine only hears of the pointer
// over its own windows. Covering the screen, this window is under the pointer wherever it goes;
// showing the frozen screen, it looks as if nothing covered it, the grabber's marks are drawn on
// it, and what the grabber captures is the screen as it was (not the marks, not this window).
// It has the extended style WS_EX_TRANSPARENT, by which the grabber's window pick looks past it
// to the windows below.
//
// Caveats: while it is up, the screen does not change under it (a clock does not tick in the
// picture); the command takes it away as soon as the grabber's selection is over.
#ifndef ZELGRAB_INPUTWINDOW_H
#define ZELGRAB_INPUTWINDOW_H

#include <windows.h>

namespace ZelGrab {

class InputWindow {
public:
    InputWindow() = default;
    ~InputWindow();
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // Freezes the screen into the window, shows it over the screen, makes it the foreground
    // window and gives it the mouse capture; false when it could not become the foreground
    // window.
    bool Activate();
    // Takes the window away (also done by the destructor).
    void Close();
    // The window, or null before Activate and after Close.
    HWND Window() const { return _window; }

    // The window's class name (tests look for it as the sign that the command listens).
    static const wchar_t* ClassName();

private:
    HWND _window = nullptr;
    HBITMAP _frozen = nullptr;
};

} // namespace ZelGrab

#endif
