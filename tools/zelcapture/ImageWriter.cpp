// Writing a ZelPixelImage as a PNG or BMP file.
#include "ImageWriter.h"

#include "OutputFile.h"
#include "host/ZelPixelImage.h"
#include "refhost/BmpFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <png.h>

namespace ZelCapture {

namespace {

struct PngFailure {
    char message[256] = "";
};

extern "C" void OnPngError(png_structp png, png_const_charp message) {
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure) {
        std::snprintf(failure->message, sizeof failure->message, "%s", message);
    }
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

int PngColorType(ZelPixelImageFormat format) {
    switch (format) {
    case ZelPixelImageL8:
        return PNG_COLOR_TYPE_GRAY;
    case ZelPixelImageRGB24:
        return PNG_COLOR_TYPE_RGB;
    case ZelPixelImageRGBA32:
        return PNG_COLOR_TYPE_RGBA;
    default:
        return -1;
    }
}

// Pixels per metre of a pixel size in millimetres, rounded as the host's BMP writer rounds it;
// 0 when the size gives none.
png_uint_32 PixelsPerMetre(float millimetres) {
    if (!(millimetres > 0.0f))
        return 0;
    const double value = 1000.0 / millimetres + 0.5;
    return value > 2147483647.0 ? 0 : static_cast<png_uint_32>(value);
}

// The libpng calls, kept free of C++ objects with destructors because errors leave by longjmp.
bool WritePngRows(std::FILE* stream, const unsigned char* pixels, int width, int height,
                  int colorType, int bytesPerPixel, png_uint_32 xPerMetre, png_uint_32 yPerMetre,
                  PngFailure* failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, stream);
    // Large captures are written often; a fast deflate level with one cheap filter keeps the
    // encoder from dominating the run at a modest cost in file size.
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (xPerMetre > 0 && yPerMetre > 0)
        png_set_pHYs(png, info, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    for (long long row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + static_cast<std::size_t>(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool FormatHolds(OutputKind kind, PixelSize size, int bytesPerPixel, std::string& why) {
    if (kind == OutputKind::Png) {
        if (size.width <= PNG_USER_WIDTH_MAX && size.height <= PNG_USER_HEIGHT_MAX)
            return true;
        why = "a PNG file holds at most " + std::to_string(PNG_USER_WIDTH_MAX) + " x " +
              std::to_string(PNG_USER_HEIGHT_MAX) + " pixels";
        return false;
    }
    if (kind == OutputKind::Bmp) {
        // Rows padded to 4 bytes, the headers (at most 1 KiB with a palette) before them.
        const std::uint64_t rowBytes =
            (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(bytesPerPixel) +
             3) /
            4 * 4;
        if (rowBytes * static_cast<std::uint64_t>(size.height) + 2048 <= 0xFFFFFFFFull)
            return true;
        why = "a BMP file holds at most 4 GiB";
        return false;
    }
    return true;
}

bool WritePng(const ZelPixelImage* image, std::FILE* stream, std::string& error) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    const int colorType = PngColorType(image->GetFormat());
    const unsigned char* pixels = image->GetPixelsToRead();
    if (colorType < 0 || !pixels || width <= 0 || height <= 0) {
        error = "the picture has no pixels to write";
        return false;
    }
    PngFailure failure;
    const int bytesPerPixel = static_cast<int>(image->GetFormat()) + 1;
    if (!WritePngRows(stream, pixels, width, height, colorType, bytesPerPixel,
                      PixelsPerMetre(image->GetXPixelSize()),
                      PixelsPerMetre(image->GetYPixelSize()), &failure)) {
        error = failure.message[0] ? failure.message : "the PNG encoder failed";
        return false;
    }
    return true;
}

bool WriteImage(const ZelPixelImage* image, OutputFile& file, OutputKind kind, std::string& error) {
    const std::string path = file.FinalPath();
    if (kind == OutputKind::Png) {
        std::string why;
        if (!WritePng(image, file.Stream(), why)) {
            error = "cannot write " + path + ": " + why;
            file.Abandon();
            return false;
        }
    } else {
        // Through the temporary file's own stream: never reopened by its name.
        if (!RefWriteBmpStream(image, file.Stream())) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            file.Abandon();
            return false;
        }
    }
    return file.Commit(error);
}

bool WriteImageFile(const ZelPixelImage* image, const std::string& path, OutputKind kind,
                    std::string& error) {
    OutputFile file;
    if (!file.Open(path, error))
        return false;
    return WriteImage(image, file, kind, error);
}

} // namespace ZelCapture
