// The display's size, colour depth and refresh rate as the screen grabber last read them
// (ZelMMediaXGrab::GetDisplayInfos). Plain data: four ints in this order, zero until first read.
#ifndef ZELMMEDIADISPLAYRESOLUTION_H
#define ZELMMEDIADISPLAYRESOLUTION_H

#include "ZelMMediaCaptureExport.h"

struct ZEL_MMEDIA_EXPORT ZelMMediaDisplayResolution {
    int width;        // screen width in pixels (HORZRES)
    int height;       // screen height in pixels (VERTRES)
    int bitsPerPixel; // colour depth (BITSPIXEL)
    int refreshRate;  // vertical refresh rate in hertz (VREFRESH)
};

#endif
