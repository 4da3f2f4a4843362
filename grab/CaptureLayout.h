// Pure arithmetic of the screen capture: clipping a rectangle to the screen, the bit count and
// row sizes of packed device-independent bitmaps, colour-table sizes, and the byte counts of the
// RGB / RGBA conversions of a grab record. Sizes are 64-bit so that huge widths or heights fail
// cleanly instead of wrapping.
#ifndef CAPTURELAYOUT_H
#define CAPTURELAYOUT_H

#include <cstdint>

namespace ZelMMediaGrab {

// A screen area clipped to (0, 0) - (screenWidth, screenHeight).
struct ClippedArea {
    int left;
    int top;
    int width;
    int height;
};

// False when the rectangle is empty or lies wholly off the screen.
bool ClipToScreen(int left, int top, int right, int bottom, int screenWidth, int screenHeight,
                  ClippedArea& area);

// Bit count of the packed bitmap made from a bitmap with planes x bits per pixel = `depth`
// (taken as a 16-bit value): 1, 4, 8, else 24.
int PackedDibBitCount(unsigned int depth);

// Bytes of one row of a packed bitmap: (width x bitCount + 31) / 32 x 4; 0 for a negative width.
std::uint64_t DibRowBytes(long long width, int bitCount);

// Colour-table bytes: the low 16 bits of a non-zero colours-used value x 4, else 8, 64 or 1024
// bytes for 1, 4 or 8 bits and nothing otherwise.
std::uint32_t ColorTableBytes(std::uint32_t colorsUsed, int bitCount);

// Pixel count of a record: width x height, or 0 when either is not positive.
std::uint64_t RecordPixels(int width, int height);

// Bytes that a record of the type must hold for its size: width x height for colour-mapped
// records; for true colour, the padded rows except the last row's padding.
std::uint64_t RecordBytesNeeded(bool colorMapped, int width, int height);

} // namespace ZelMMediaGrab

#endif
