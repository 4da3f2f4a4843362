// ZelMMediaXGrab: the screen grabber that the host drives.
//
// One call grabs, by mode, a window picked with the mouse, the active window, a dragged
// rectangle, the whole primary display, an area of given size placed with the mouse, or the
// current viewer. Screen grabs leave their result as the module-wide last bitmap and remember the
// selection, so that it can be grabbed again without asking the user; GetXGrabPixelImage hands
// the result out as a new ZelPixelImage (RGBA for a screen grab). The grabbed area is marked by a
// frame of thin topmost windows. KeyPressed relays a key to the subscribers of "Key pressed" on the
// registered grabber (GetInstance()).
//
// Caveats:
// - The interactive grabs run modal message loops on the host's user-interface thread; they end
//   only by the mouse.
// - The selection state, the last bitmap and the frame are module-wide and shared by all
//   grabbers; destroying any grabber tears down the frame for all of them (the last selection
//   and the last bitmap survive).
// - The registered grabber is the one constructed (or copied) last; its destruction unregisters it,
// so
//   KeyPressed never reaches a destroyed grabber (it then reaches none until the next one).
// - A copy shares the stored viewer image (a reference is added) and gets its own copy of the
//   video coordinates.
#ifndef ZELMMEDIAXGRAB_H
#define ZELMMEDIAXGRAB_H

#include "ZelMMediaCaptureExport.h"
#include "grab/ZelMMediaDisplayResolution.h"
#include "host/ZelCallbackManager.h"

class ZelApplication;
class ZelInteractiveApplication;
class ZelViewer;
class ZelPixelImage;
class ZelMMediaXGrabImage;

// What a grab takes. The numbers are those the host stores; 1 is not used.
enum GrabMode {
    // The current viewer's rendering, at the viewer's pixel size.
    GrabCurrentViewer = 0,
    // A window the user picks with the left button.
    GrabWindow = 2,
    // The owner of the foreground window's owner, else the foreground window.
    GrabActiveWindow = 3,
    // A rectangle the user drags with the left button.
    GrabAreaRectangle = 4,
    // The whole primary display.
    GrabFullScreen = 5,
    // An area of given size that the user places with the left button.
    GrabFixedAreaRectangle = 6
};

class ZEL_MMEDIA_EXPORT ZelMMediaXGrab : public ZelCallbackManager {
public:
    // A grabber of the host's main application (of any kind), without a current viewer. Sets the
    // module's grab state up every time.
    ZelMMediaXGrab();
    // A grabber of the given application (may be null; without one
    // GetImageGrabFromLastSelection answers null) and current viewer (may be null). Sets the
    // module's grab state up when no grabber has.
    ZelMMediaXGrab(ZelInteractiveApplication* application, ZelViewer* viewer);
    ZelMMediaXGrab(const ZelMMediaXGrab& other);
    ZelMMediaXGrab& operator=(const ZelMMediaXGrab& other);
    // Releases the stored viewer image and tears the module's frame down (see the caveats).
    ~ZelMMediaXGrab() override;

    // The grabber constructed or copied last (null once it is destroyed): the one KeyPressed
    // reaches.
    static ZelMMediaXGrab* GetInstance();
    // "Key pressed": the event name to subscribe to on GetInstance().
    static const char* KeyPressedMessage();
    // Records the key and dispatches "Key pressed" on GetInstance(), whichever grabber is
    // called; the subscribers read the key with GetKeyPressed().
    void KeyPressed(char key);
    // The last key passed to KeyPressed (0 before the first).
    static char GetKeyPressed();

    // The mode of the last grab request, which the grabs of the last selection repeat. Setting
    // it grabs nothing.
    GrabMode GetGrabMode();
    void SetGrabMode(GrabMode mode);
    // The viewer of GrabCurrentViewer (not owned); null is ignored.
    void SetCurrentViewer(ZelViewer* viewer);
    // Copies four ints; entries 2 and 3 are the width and height in screen pixels of the fixed
    // area that XGrab(GrabFixedAreaRectangle) places (entries 0 and 1 are kept unread). Null
    // forgets them; the fixed area is then the size of the screen.
    void SetVideoCoordinates(int* coordinates);

    // Every grab answers 1 when it captured a new image and 0 otherwise; a failed grab keeps the
    // previous result. The interactive grabs run until the user releases the left button; a
    // pick that ends on no window takes the window picked before. The window, active-window,
    // area and fixed-area grabs frame what they took; a full-screen grab leaves no frame.

    // Grabs in the given mode and records it as the grab mode, except GrabCurrentViewer (and
    // any number that is no screen mode), which removes the frame and grabs the current viewer.
    // The fixed area takes its size from SetVideoCoordinates. Forgets the stored viewer image.
    int XGrab(GrabMode mode);
    // The single modes, each recorded as the grab mode.
    int XGrabWindow();
    int XGrabActiveWindow();
    int XGrabAreaRectangle();
    int XGrabFullScreen();
    // coordinates: as in SetVideoCoordinates (entries 2 and 3, screen pixels), or null for the
    // size of the screen; a width or height not above 0 grabs nothing.
    int XGrabFixedAreaRectangle(int* coordinates);
    // The current viewer at its graphic size (cut to whole pixels), kept by the grabber as its
    // stored image: read back from the viewer's support, or with "MMEDIAGRABFG" non-zero drawn
    // once off screen (RGB), tiled (RGBA) when larger than the largest off-screen drawing
    // unless "CAPTURE_WITHOUT_TILING" is set. 0 without a viewer or when it gave no image.
    int XGrabCurrentViewer();

    // Grabs of the last selection, without user interaction: the same window (raised for a
    // window grab) or the same screen rectangle again, the frame moved with the window.
    // XGrabFromLastSelection repeats in the recorded grab mode (GrabCurrentViewer grabs the
    // viewer again) and forgets the stored viewer image first; the window, area and fixed-area
    // repeats answer 0 when there is no selection to repeat (as after a full-screen grab).
    int XGrabFromLastSelection();
    int XGrabWindowFromLastSelection();
    int XGrabActiveWindowFromLastSelection();
    int XGrabAreaRectangleFromLastSelection();
    int XGrabFixedAreaRectangleFromLastSelection();
    int XGrabFullScreenFromLastSelection();

    // The size in pixels of what the grab mode takes: the current viewer's graphic size, the
    // stored image's size, or else the size of a new grab of the last selection (which replaces
    // the last screen grab). 1 when both are above 0; otherwise 0, with -1 where nothing was
    // found.
    int GetXGrabAreaSize(int& width, int& height);
    // XGrabFromLastSelection, then GetXGrabPixelImage; null without an application or when the
    // grab failed.
    ZelPixelImage* GetImageGrabFromLastSelection();
    // A new image of the last grab, owned by the caller (one reference), or null: a copy of the
    // stored viewer image in its own format, else the last screen grab as RGBA, rows bottom up
    // as in every host image; null before the first screen grab.
    ZelPixelImage* GetXGrabPixelImage();

    // The primary display's width and height (pixels), colour depth (bits per pixel) and
    // refresh rate (hertz), read now; the record is the module's, shared by all grabbers.
    ZelMMediaDisplayResolution& GetDisplayInfos();
    // Non-zero: screen grabs draw the mouse cursor into the image from now on; 0: they do not.
    void SetCursorGrab(int on);

    // The frame around the grabbed area. DestroyXGrabArea removes it for every grabber and
    // forgets the window picking state (the last selection stays), answering 1.
    // SetXGrabAreaVisible fills its bars black, then white, then black at each call;
    // SetXGrabAreaHiden hides them. Both answer 0 and change nothing when the last grab left no
    // selection mark (a dragged rectangle or an outlined window), else 1.
    int DestroyXGrabArea();
    int SetXGrabAreaVisible();
    int SetXGrabAreaHiden();

private:
    unsigned char* ConvertToRGBA(ZelMMediaXGrabImage& image);
    unsigned char* ConvertToRGB(ZelMMediaXGrabImage& image);

    static int InitGrabState();
    static int TeardownGrabState();
    int SelectAndCapture(GrabMode mode, int* coordinates);
    int RecaptureLastSelection(GrabMode mode);
    void ReleasePixelImage();

    // The application given to the constructor, or the host's main application of whatever kind;
    // only compared with null.
    ZelApplication* _application;
    GrabMode _grabMode;
    ZelViewer* _currentViewer;
    ZelPixelImage* _pixelImage;
    int* _videoCoordinates;

    static ZelMMediaXGrab* _instance;
    static int _IsCaptureOn;
    static char _keyChar;

    friend class ZelMMediaXGrabTest; // test access to fields
};

#endif
