// InputWindow: a hidden window of the command's own thread, made the foreground window before an
// interactive grab.
//
// The grabber's selection loops take the mouse capture on the foreground window and read the
// mouse from their own thread's queue; a command started from a terminal has no window of its
// own, so without this one the mouse would go to the terminal's thread and the loop would wait
// for ever. The window also holds the mouse capture from the start, because the window pick
// takes it only once the button is pressed. Being hidden, it is never under the pointer and never
// in a picture; the grabber also excludes the foreground window from picking.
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

    // Creates the window, makes it the foreground window and gives it the mouse capture; false
    // when it could not become the foreground window.
    bool Activate();

private:
    HWND _window = nullptr;
};

} // namespace ZelGrab

#endif
