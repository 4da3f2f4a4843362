// InputWindow: the windows that take the mouse and the keyboard for an interactive grab: topmost
// windows over the whole (virtual) screen that show the screen as it was when the selection
// began, and the input window of the command's own thread, made the foreground window, with the
// keyboard focus and the mouse capture.
//
// The grabber's selection loops capture the mouse on the foreground window and read the mouse
// from their own thread's queue. A real pointer sends its presses and moves to the window under
// it: on Windows a capture without a pressed button only sees the pointer over the capturing
// thread's windows, and on an X display a Windows program under Wine only hears of the pointer
// over its own windows. Covering the screen, these windows are under the pointer wherever it
// goes, and the capture hands what they receive to the input window; showing the frozen screen,
// they look as if nothing covered it, the grabber's marks are drawn on them, and what the grabber
// captures is the screen as it was (not the marks, not these windows). They have the extended
// style WS_EX_TRANSPARENT, by which the grabber's window pick looks past them to the windows
// below.
//
// Caveats: while they are up, the screen does not change under them (a clock does not tick in
// the picture); the command takes them away as soon as the grabber's selection is over.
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
    // Takes the windows away (also done by the destructor), and hands the foreground back to the
    // window that had it before Activate.
    void Close();
    // The window, or null before Activate and after Close.
    HWND Window() const { return _window; }

    // The window's class name (tests look for it as the sign that the command listens).
    static const wchar_t* ClassName();

private:
    HWND _window = nullptr;
    HWND _covers[2] = {nullptr, nullptr};
    HWND _previous = nullptr;
    HBITMAP _frozen = nullptr;
};

} // namespace ZelGrab

#endif
