// The screen grabber's module-wide state: one set per process, shared by every grabber. The
// selection loops, the frame, the capture layer and the grab modes all read and write it through
// ModuleState(); a grabber's construction sets parts of it up and a grabber's destruction tears
// the frame down (the last selection and the last bitmap survive, so a later grab can repeat it).
//
// Caveats: everything here runs on the host's user-interface thread and nothing is locked.
// ResetModuleState forgets what the state holds without releasing it; it is for a fresh desktop.
#ifndef GRABSTATE_H
#define GRABSTATE_H

#include "grab/SelectionGeometry.h"
#include "grab/ZelMMediaDisplayResolution.h"
#include "grab/ZelPlatform.h"

namespace ZelMMediaGrab {

struct GrabState {
    // The window of the last selection: the loops capture the mouse on it and post the button
    // releases to it; non-null when a window, area or fixed-area selection can be repeated.
    HWND selectionWindow = nullptr;
    // The owner of the foreground window's owner at the start of the last grab.
    HWND ownerWindow = nullptr;
    // The window the last pick chose.
    HWND lastPickedWindow = nullptr;
    // The rectangle of the last area or fixed-area grab, valid once one was made.
    RECT lastArea = {};
    bool lastAreaValid = false;
    // Picking ignores this window and every window below it.
    HWND excludedWindow = nullptr;
    // The window last outlined while picking.
    HWND highlightedWindow = nullptr;

    // The module's instance handle: it registers the frame class and owns the frame windows.
    HINSTANCE moduleInstance = nullptr;
    // The frame class is registered.
    bool classRegistered = false;
    // The frame's bars: top, bottom, left, right; null when absent.
    HWND frameWindows[4] = {nullptr, nullptr, nullptr, nullptr};
    // Screen rectangles of the bars, same order.
    RECT frameRects[4] = {};
    // The rectangle the frame surrounds.
    RECT frameArea = {};
    // Thickness of the bars in pixels.
    int frameWidth = DefaultFrameWidth;
    // false: the bars are hatched; true: filled with frameColor.
    bool frameSolid = false;
    // Black or white.
    COLORREF frameColor = 0x000000;
    // true: the next colour toggle paints black; false: white.
    bool frameNextBlack = true;

    // The last rectangle given to DrawRubberBand, and whether it belongs to the current grab.
    RECT bandRect = {};
    bool bandRecorded = false;
    // Mode of the last DrawRubberBand: 1 draw, 0 erase.
    int bandDrawMode = 0;

    // The last captured bitmap, owned by the module; replaced by StoreLastBitmap.
    HBITMAP lastBitmap = nullptr;
    // Captures draw the mouse cursor into the bitmap.
    bool cursorGrab = false;
    // Last values read by GetDisplayInfos; zero until read.
    ZelMMediaDisplayResolution displayResolution = {0, 0, 0, 0};
};

// The module's one state.
GrabState& ModuleState();

// Back to the state of a freshly loaded module, with the frame's look as after ResetSelection.
// Windows, the class and the bitmap it held are forgotten, not released.
void ResetModuleState();

} // namespace ZelMMediaGrab

#endif
