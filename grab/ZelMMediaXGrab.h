// ZelMMediaXGrab: the screen grabber that the host drives.
//
// One call grabs, by mode, a window picked with the mouse, the active window, a dragged
// rectangle, the whole primary display, an area of given size placed with the mouse, or the
// current viewer. Screen grabs leave their result as the module-wide last bitmap and remember the
// selection, so that it can be grabbed again without asking the user; GetXGrabPixelImage hands
// the result out as a new RGBA ZelPixelImage. The grabbed area is marked by a frame of thin
// topmost windows. KeyPressed relays a key to the subscribers of "Key pressed" on the registered
// grabber (GetInstance()).
//
// Caveats:
// - The interactive grabs run modal message loops on the host's user-interface thread; they end
//   only by the mouse.
// - The selection state, the last bitmap and the frame are module-wide and shared by all
//   grabbers; destroying any grabber tears down the frame for all of them (the last selection
//   and the last bitmap survive).
// - The registered grabber is the one constructed last; its destruction unregisters it, so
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

enum GrabMode {
    GrabCurrentViewer = 0,
    GrabWindow = 2,
    GrabActiveWindow = 3,
    GrabAreaRectangle = 4,
    GrabFullScreen = 5,
    GrabFixedAreaRectangle = 6
};

class ZEL_MMEDIA_EXPORT ZelMMediaXGrab : public ZelCallbackManager {
public:
    ZelMMediaXGrab();
    ZelMMediaXGrab(ZelInteractiveApplication* application, ZelViewer* viewer);
    ZelMMediaXGrab(const ZelMMediaXGrab& other);
    ZelMMediaXGrab& operator=(const ZelMMediaXGrab& other);
    ~ZelMMediaXGrab() override;

    // "Key pressed" relay.
    static ZelMMediaXGrab* GetInstance();
    static const char* KeyPressedMessage();
    void KeyPressed(char key);
    static char GetKeyPressed();

    GrabMode GetGrabMode();
    void SetGrabMode(GrabMode mode);
    void SetCurrentViewer(ZelViewer* viewer);
    // Entries 2 and 3 are the width and height of the fixed area; null frees the coordinates.
    void SetVideoCoordinates(int* coordinates);

    // Grabs: 1 when a new image was captured, 0 otherwise.
    int XGrab(GrabMode mode);
    int XGrabWindow();
    int XGrabActiveWindow();
    int XGrabAreaRectangle();
    int XGrabFullScreen();
    int XGrabFixedAreaRectangle(int* coordinates);
    int XGrabCurrentViewer();

    // Grabs of the last selection, without user interaction.
    int XGrabFromLastSelection();
    int XGrabWindowFromLastSelection();
    int XGrabActiveWindowFromLastSelection();
    int XGrabAreaRectangleFromLastSelection();
    int XGrabFixedAreaRectangleFromLastSelection();
    int XGrabFullScreenFromLastSelection();

    int GetXGrabAreaSize(int& width, int& height);
    ZelPixelImage* GetImageGrabFromLastSelection();
    // A new RGBA image of the last grab owned by the caller, or null.
    ZelPixelImage* GetXGrabPixelImage();

    ZelMMediaDisplayResolution& GetDisplayInfos();
    void SetCursorGrab(int on);

    // The frame around the grabbed area.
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
