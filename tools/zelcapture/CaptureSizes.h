// The sizes zelcapture works with and the arithmetic on them: bytes per pixel of each format,
// the bytes of images, of the command's own direct drawing and resampling, print sizes in
// pixels, and byte counts for messages. What a capture draws (the whole viewer behind a first
// viewport, its cut, its grabs, tiles and memory) is the library's plan of it
// (ZelMMediaCaptureViewer::PlanCapture).
//
// Caveats:
// - Byte counts are 64-bit; they do not wrap for any pair of int sides.
// - The memory a tiled capture needs is the library's own estimate (EstimateCapture), asked by
//   the command; only the direct drawing, which the command makes itself, is counted here.
#ifndef ZELCAPTURE_CAPTURESIZES_H
#define ZELCAPTURE_CAPTURESIZES_H

#include "tools/common/OutputKind.h"

#include <cstdint>
#include <string>

namespace ZelCapture {

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct Viewport {
    int xmin = 0;
    int ymin = 0;
    int xmax = 0;
    int ymax = 0;
};

// A physical size of the picture, in the units of the capture size dialog.
struct PrintSize {
    float width = 0.0f;
    float height = 0.0f;
    int cmUnit = 1; // 1 centimetres, 0 inches
};

enum class PixelFormat { Rgba, Rgb, Grey };
// The picture formats, named by the output file's ending: the commands' shared set.
using ZelTools::OutputKind;
// How the strips of a TIFF file are stored: as they are, or deflated or zstd-compressed.
enum class TiffCompression { None, Deflate, Zstd };

// The library's image-format setting (1 RGBA, 2 RGB, 0 one byte), and its bytes per pixel
// from the library's own table of pixel formats.
int LibraryImageFormat(PixelFormat format);
int BytesPerPixel(PixelFormat format);

std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bytesPerPixel);

// Bytes of resampling a cut of one size to another in memory: both images (the host's taps are
// small beside them).
std::uint64_t ResampleBytes(PixelSize cut, PixelSize size, int bytesPerPixel);

// Bytes of one direct drawing of width x height with samples per pixel (1: no antialiasing): the
// renderer's colour and depth buffers of every sample, the single-sample colour buffer they are
// resolved into, the RGBA image read back and its conversion.
std::uint64_t DirectDrawingBytes(PixelSize size, PixelFormat format, int samples = 1);

// The pixels of a print size at dpi, each side turned into pixels as the capture size dialog
// turns a width or height entry into pixels (truncated, so 10 in at 300 dpi give 2999); a side
// below one pixel gives 0.
PixelSize PrintSizePixels(const PrintSize& size, float dpi);
// Physical size of one pixel in millimetres at dpi pixels per inch, as pixel images carry it.
float PixelSizeMillimetres(float dpi);

// Bytes of the output file of a picture of size at bytesPerPixel, as far as they are known
// before it is encoded: a BMP's or an uncompressed TIFF's headers and pixels; 0 for a PNG, whose
// deflated size only its encoding tells.
std::uint64_t OutputFileBytes(OutputKind kind, PixelSize size, int bytesPerPixel);

// "1.5 GiB", "730 MiB", "12 KiB", "512 bytes".
std::string FormatBytes(std::uint64_t bytes);

} // namespace ZelCapture

#endif
