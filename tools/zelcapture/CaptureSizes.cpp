// Size arithmetic of zelcapture: bytes per pixel, the memory of its own drawing, print sizes.
#include "CaptureSizes.h"

#include "capture/PixelFormats.h"
#include "dialog/CaptureSizeModel.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace ZelCapture {

int LibraryImageFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgb:
        return 2;
    case PixelFormat::Grey:
        return 0;
    case PixelFormat::Rgba:
        break;
    }
    // Rgba breaks out of the switch to here, as would a value outside the enum.
    return 1;
}

int BytesPerPixel(PixelFormat format) {
    return ZelMMediaCapture::FormatBytesPerPixel(
        ZelMMediaCapture::CaptureFormat(LibraryImageFormat(format)));
}

std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bytesPerPixel) {
    // A negative side has to be caught before the casts, which would turn it into a huge unsigned
    // factor.
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
           static_cast<std::uint64_t>(bytesPerPixel);
}

std::uint64_t ResampleBytes(PixelSize cut, PixelSize size, int bytesPerPixel) {
    return ImageBytes(cut.width, cut.height, bytesPerPixel) +
           ImageBytes(size.width, size.height, bytesPerPixel);
}

// A picture of 1000 x 1000 in Rgba with 4 samples takes 36 bytes per pixel for the buffers and 4
// for the image read back, 40,000,000 bytes; with 1 sample it is 12,000,000.
std::uint64_t DirectDrawingBytes(PixelSize size, PixelFormat format, int samples) {
    // Colour and depth buffers of the drawing, the RGBA image read back, its conversion.
    const int perPixel = samples > 1 ? 8 * samples + 4 : 8;
    std::uint64_t bytes =
        ImageBytes(size.width, size.height, perPixel) + ImageBytes(size.width, size.height, 4);
    if (format != PixelFormat::Rgba)
        bytes += ImageBytes(size.width, size.height, BytesPerPixel(format));
    return bytes;
}

PixelSize PrintSizePixels(const PrintSize& size, float dpi) {
    using namespace ZelMMediaDialog;
    PixelSize pixels;
    pixels.width = LengthToPixels(LengthFromEditor(size.width, size.cmUnit), dpi, INT_MAX, 0);
    pixels.height = LengthToPixels(LengthFromEditor(size.height, size.cmUnit), dpi, INT_MAX, 0);
    return pixels;
}

float PixelSizeMillimetres(float dpi) {
    // The factor 10 turns centimetres into millimetres: 300 dpi gives about 0.085. dpi must not be
    // 0.
    return static_cast<float>(10.0 * ZelMMediaDialog::CmPerInch / dpi);
}

std::uint64_t OutputFileBytes(OutputKind kind, PixelSize size, int bytesPerPixel) {
    const std::uint64_t pixels = ImageBytes(size.width, size.height, bytesPerPixel);
    // A row of 5 pixels at 3 bytes is 15 bytes and counts as 16.
    if (kind == OutputKind::Bmp) {
        // Rows padded to 4 bytes; the headers with a palette at most 1146 bytes.
        const std::uint64_t row = (ImageBytes(size.width, 1, bytesPerPixel) + 3) / 4 * 4;
        return row * static_cast<std::uint64_t>(size.height) + 1146;
    }
    if (kind == OutputKind::Tiff) {
        // The directory, and two 8-byte entries per strip of at least one row.
        return pixels + 4096 + 16 * static_cast<std::uint64_t>(size.height > 0 ? size.height : 0);
    }
    // 0 means not known, for a deep-zoom pyramid and None as well as for a PNG.
    return 0;
}

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes);
    int unit = -1;
    // 1024 bytes or more pass through the loop at least once, which lifts unit from -1 to a valid
    // index. The limit of 5 stops at EiB, enough for the largest 64-bit count, about 16 EiB.
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // One decimal is kept below ten: 1536 bytes give 1.5 KiB, 20480 give 20 KiB.
    std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

} // namespace ZelCapture
