// The capture layer of the screen grabber: copies a screen rectangle or a window's rectangle into
// a device-dependent bitmap (optionally with the mouse cursor drawn in), keeps the last bitmap for
// the module, turns it into a packed device-independent bitmap and from that into a grab record,
// reads the display's properties, and converts records to RGBA / RGB bytes.
//
// Caveats: everything runs on the calling (user-interface) thread; the module state they use
// (grab/GrabState.h) is shared by every grabber and not locked. Only the primary display from (0,
// 0) to (HORZRES, VERTRES) can be captured. The grabber class wraps these functions.
#ifndef SCREENCAPTURE_H
#define SCREENCAPTURE_H

#include "grab/ZelMMediaDisplayResolution.h"
#include "grab/ZelPlatform.h"

class ZelMMediaXGrabImage;
class ZelPixelImage;

namespace ZelMMediaGrab {

// A new bitmap of the screen rectangle (left, top, right, bottom; right and bottom exclusive),
// clipped to the screen, owned by the caller; null when empty, wholly off screen or on failure.
HBITMAP CaptureScreenRect(const RECT& rect);
// The capture of the window's full rectangle (GetWindowRect); null for a null window.
HBITMAP CaptureWindow(HWND window);
// Keeps a non-null bitmap as the last bitmap (deleting the previous one) and returns 1; a null
// bitmap leaves the last bitmap as it is and returns 0.
int StoreLastBitmap(HBITMAP bitmap);
// The cursor that the window under the pointer shows, or null when its thread cannot be reached.
HCURSOR GetCursorUnderPointer();
// A movable global block holding header, colour table and bottom-up pixel rows of the bitmap
// (24 bits per pixel for screens of more than 8 bits); owned by the caller, or null.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap);
// Byte size of the colour table that follows the header.
DWORD DibColorTableSize(const BITMAPINFOHEADER& header);
// Makes a new record in `image` (null without memory) and fills it from the last bitmap;
// 1 on success, 0 on failure. The record is the caller's in both cases.
int MakeGrabImageFromLastBitmap(ZelMMediaXGrabImage*& image);
// Reads the screen's HORZRES, VERTRES, BITSPIXEL and VREFRESH into the module state's display
// record and returns it.
ZelMMediaDisplayResolution& GetDisplayInfos();
// Captures draw the mouse cursor from now on for a non-zero argument; not for 0.
void SetCursorGrab(int on);
// Sets the display record to zero (grab-state initialisation).
void ResetDisplayResolution();

// Replace the record's data with 4 (RGBA) or 3 (RGB) bytes per pixel, rows in source order and
// unpadded, and return the record's new data pointer. Null when no memory can be had or when the
// record's buffer is shorter than its type and size call for (the record is then unchanged). A
// record without pixels keeps its data and its pointer is returned.
unsigned char* ConvertToRGBA(ZelMMediaXGrabImage& image);
unsigned char* ConvertToRGB(ZelMMediaXGrabImage& image);

// A new RGBA pixel image (one reference, the caller's) of the last bitmap, or null. The grabber's
// GetXGrabPixelImage uses this when it holds no stored viewer image.
ZelPixelImage* MakePixelImageFromLastBitmap();

} // namespace ZelMMediaGrab

#endif
