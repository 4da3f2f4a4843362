// The screen grabber's selection machinery: the frame of four thin topmost windows around the
// grabbed area, the rubber band with its size label, the window outline used while picking, the
// fixed-size area that follows the pointer, and the modal loops that drive them.
//
// Caveats:
// - Everything runs on the host's user-interface thread. The loops capture the mouse on
//   the selection window of the module state (a window of that thread), wait with WaitMessage and
//   remove every message of the thread without dispatching it, so the host does not repaint
//   meanwhile.
// - The loops have no time-out and no cancel key; they end only by the mouse.
// - The rubber band and the outline are drawn by inverting screen pixels: a second drawing of the
//   same figure restores the screen.
// - The state they work on is the module's (grab/GrabState.h): one set per process.
#ifndef SELECTIONWINDOW_H
#define SELECTIONWINDOW_H

#include "grab/SelectionGeometry.h"
#include "grab/ZelPlatform.h"

class ZelInteractiveApplication;

namespace ZelMMediaGrab {

// Window class of the frame windows.
extern const WCHAR FrameClassName[];

// The module's instance handle from the class library's module state (null without one).
HINSTANCE ModuleInstanceHandle();

GrabRect ToGrabRect(const RECT& rect);
RECT ToRect(const GrabRect& rect);

// Frame windows.
void SetFrameArea(int left, int top, int right, int bottom);
void ComputeFrameRects();
int CreateFrameWindows();
void MoveFrameWindows();
void DestroyFrameWindows();
void HideFrameWindows();
void ToggleFrameColor();
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Destroys the frame, unregisters its class, resets its look, then dispatches the pending
// messages without waiting for a new one (an idle queue would block the wait for ever).
void ResetSelection();

// Rubber band: mode 1 draws, 0 erases.
void DrawRubberBand(HDC screen, int mode, const RECT& rect);
// The rectangle dragged with the left button, in screen pixels; empty when nothing was selected.
RECT TrackRubberBand();

// Inverts a 3-pixel border just outside the window; a second call restores the screen.
void HighlightWindow(HWND window);
// True when the window is the excluded one or below it (parents and owners).
bool IsExcludedWindow(HWND excluded, HWND window);
// The window under the pointer when the left button is released, or null. The pick looks past
// see-through windows (extended style WS_EX_TRANSPARENT, as an input window laid over the screen
// for the selection), and the desktop window is no pick.
HWND PickWindow();

// The area of width x height placed where the left button is pressed, on a screen of
// screenWidth x screenHeight pixels; the frame follows the pointer meanwhile and the application,
// if any, repaints after every move. A release without a press places it at the pointer.
RECT TrackFixedArea(int width, int height, int screenWidth, int screenHeight,
                    ZelInteractiveApplication* application);

} // namespace ZelMMediaGrab

#endif
