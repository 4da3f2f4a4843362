// PixelFormat: the pixel formats of the reference host's images as a type, with the bytes of a
// pixel and the order of its channels. The host's declared interface carries formats as numbers
// (ZelPixelImageFormat); the reference host and its commands turn such a number into a
// PixelFormat once, where it comes in, and work with the type from there on.
//
// Caveats:
// - Every channel is one byte, so a format's bytes per pixel are also its channel count.
// - ZelPixelImageNotCreated (an image that was not made) and numbers that name no format have
//   no PixelFormat: PixelFormatOf refuses them.
// - Rgb and Rgba hold red first; files that store blue first (BMP) swap on the way.
#ifndef REFHOST_PIXELFORMAT_H
#define REFHOST_PIXELFORMAT_H

#include "host/ZelPixelImage.h"

namespace ZelRefHost {

// A pixel's channels in the order of its bytes.
enum class PixelFormat {
    Grey,      // one byte of luminance
    GreyAlpha, // luminance, then alpha
    Rgb,       // red, green, blue
    Rgba       // red, green, blue, then alpha
};

// The typed format of a host image format number; false, with format untouched, for
// ZelPixelImageNotCreated and every number that names no format.
bool PixelFormatOf(int hostFormat, PixelFormat& format);

// The host image format number of a typed format.
ZelPixelImageFormat HostFormat(PixelFormat format);

// The bytes of one pixel, one per channel: 1, 2, 3 or 4.
int BytesPerPixel(PixelFormat format);

// Whether the last channel is alpha (GreyAlpha and Rgba).
bool HasAlpha(PixelFormat format);

// Whether the colour comes in three channels (Rgb and Rgba) rather than one of grey.
bool HasColour(PixelFormat format);

} // namespace ZelRefHost

#endif
