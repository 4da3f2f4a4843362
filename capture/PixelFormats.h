// The pixel formats of a capture: which host image format the capture object's image format
// setting gives, and how many bytes a pixel of each format takes. Every part of the library that
// makes, converts or copies pixels asks here; FormatBytesPerPixel is the library's one count of
// a pixel's bytes.
//
// Caveats:
// - The setting is the number given to SetImageFormat: 1 is RGBA, 2 is RGB, and every other
//   value gives one byte per pixel.
// - The host's two-channel format (ZelPixelImageLA16) is never made by a capture: it counts as
//   0 bytes per pixel here, so that a tile in it is never copied as if it were one of ours.
#ifndef PIXELFORMATS_H
#define PIXELFORMATS_H

#include "host/ZelPixelImage.h"

namespace ZelMMediaCapture {

// The image format of the result and of the delivered tiles for an image format setting:
// RGBA for 1, RGB for 2, one byte (ZelPixelImageL8) for every other value.
constexpr ZelPixelImageFormat CaptureFormat(int imageFormat) {
    if (imageFormat == 1)
        return ZelPixelImageRGBA32;
    if (imageFormat == 2)
        return ZelPixelImageRGB24;
    return ZelPixelImageL8;
}

// Bytes per pixel of the formats a capture makes (one byte 1, RGB 3, RGBA 4); 0 for any other
// format number.
constexpr int FormatBytesPerPixel(int format) {
    switch (format) {
    case ZelPixelImageL8:
        return 1;
    case ZelPixelImageRGB24:
        return 3;
    case ZelPixelImageRGBA32:
        return 4;
    default:
        return 0;
    }
}

} // namespace ZelMMediaCapture

#endif
