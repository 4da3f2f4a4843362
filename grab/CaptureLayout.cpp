// Pure arithmetic of the screen capture.
#include "grab/CaptureLayout.h"

#include <algorithm>

namespace ZelMMediaGrab {

bool ClipToScreen(int left, int top, int right, int bottom, int screenWidth, int screenHeight,
                  ClippedArea& area) {
    if (right <= left || bottom <= top) {
        return false;
    }
    // A span from -10 to 50 becomes left 0 and width 50; one that starts at 2000 on a screen 1920
    // wide gives r - l = -80 and is refused below, with area left unwritten.
    long long l = std::max(left, 0);
    long long t = std::max(top, 0);
    long long r = std::min(right, screenWidth);
    long long b = std::min(bottom, screenHeight);
    if (r - l <= 0 || b - t <= 0) {
        return false;
    }
    area.left = static_cast<int>(l);
    area.top = static_cast<int>(t);
    area.width = static_cast<int>(r - l);
    area.height = static_cast<int>(b - t);
    return true;
}

int PackedDibBitCount(unsigned int depth) {
    unsigned int product = depth & 0xFFFFu;
    if (product <= 1) {
        return 1;
    }
    if (product <= 4) {
        return 4;
    }
    if (product <= 8) {
        return 8;
    }
    // Depths of 16 and 32 end here too, so the packed form holds either palette indexes or 3-byte
    // pixels.
    return 24;
}

std::uint64_t DibRowBytes(long long width, int bitCount) {
    if (width < 0 || bitCount <= 0) {
        return 0;
    }
    // Rows round up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32) *
           4;
}

std::uint32_t ColorTableBytes(std::uint32_t colorsUsed, int bitCount) {
    if (colorsUsed != 0) {
        return (colorsUsed & 0xFFFFu) * 4;
    }
    switch (bitCount) {
    case 1:
        return 8;
    case 4:
        return 64;
    case 8:
        return 1024;
    default:
        return 0;
    }
}

std::uint64_t RecordPixels(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

std::uint64_t RecordBytesNeeded(bool colorMapped, int width, int height) {
    std::uint64_t pixels = RecordPixels(width, height);
    if (pixels == 0) {
        return 0;
    }
    if (colorMapped) {
        return pixels;
    }
    // Conversion stops at the last pixel, so that row's padding is not required: 5 x 2 pixels need
    // 16 x 1 + 15 = 31 bytes.
    return DibRowBytes(width, 24) * static_cast<std::uint64_t>(height - 1) +
           3 * static_cast<std::uint64_t>(width);
}

} // namespace ZelMMediaGrab
