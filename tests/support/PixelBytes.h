// The bytes of one pixel of a host image format, as the tests' own pixel loops step through
// images, taken from the reference host's typed formats.
#ifndef TESTS_SUPPORT_PIXELBYTES_H
#define TESTS_SUPPORT_PIXELBYTES_H

#include "host/ZelPixelImage.h"
#include "refhost/PixelFormat.h"

// Bytes per pixel of a host image format number; 0 for one that names no format (an image that
// was not made).
inline int PixelBytes(int hostFormat) {
    ZelRefHost::PixelFormat format;
    return ZelRefHost::PixelFormatOf(hostFormat, format) ? ZelRefHost::BytesPerPixel(format) : 0;
}

// Bytes per pixel of image's format.
inline int PixelBytes(const ZelPixelImage& image) {
    return PixelBytes(image.GetFormat());
}

#endif
