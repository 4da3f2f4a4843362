// The reference host's typed pixel formats and their host format numbers.
#include "refhost/PixelFormat.h"

namespace ZelRefHost {

// Maps host image format numbers to PixelFormat and back, and answers what a pixel of a format
// holds. A number from outside is checked once, in this switch, which refuses whatever it does not
// list; the functions below take the type and so need no failure result.
bool PixelFormatOf(int hostFormat, PixelFormat& format) {
    switch (hostFormat) {
    case ZelPixelImageL8:
        format = PixelFormat::Grey;
        return true;
    case ZelPixelImageLA16:
        format = PixelFormat::GreyAlpha;
        return true;
    case ZelPixelImageRGB24:
        format = PixelFormat::Rgb;
        return true;
    case ZelPixelImageRGBA32:
        format = PixelFormat::Rgba;
        return true;
    default:
        return false;
    }
}

ZelPixelImageFormat HostFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Grey:
        return ZelPixelImageL8;
    case PixelFormat::GreyAlpha:
        return ZelPixelImageLA16;
    case PixelFormat::Rgb:
        return ZelPixelImageRGB24;
    case PixelFormat::Rgba:
        break;
    }
    // Rgba breaks out of the switch to here, so a value outside the enumerators still gets a
    // result.
    return ZelPixelImageRGBA32;
}

int BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Grey:
        return 1;
    case PixelFormat::GreyAlpha:
        return 2;
    case PixelFormat::Rgb:
        return 3;
    case PixelFormat::Rgba:
        break;
    }
    return 4;
}

bool HasAlpha(PixelFormat format) {
    return format == PixelFormat::GreyAlpha || format == PixelFormat::Rgba;
}

bool HasColour(PixelFormat format) {
    return format == PixelFormat::Rgb || format == PixelFormat::Rgba;
}

} // namespace ZelRefHost
