// A picture file written band by band: PNG through libpng, BMP through the reference host's
// encoder, TIFF through libtiff.
#include "PictureEncoder.h"

#include "refhost/BmpFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// The last message of libpng or libtiff for the run (one encoder at a time writes).
char g_codecMessage[256] = "";

extern "C" void OnPngError(png_structp png, png_const_charp message) {
    std::snprintf(g_codecMessage, sizeof g_codecMessage, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

extern "C" void OnTiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(g_codecMessage, sizeof g_codecMessage, format, arguments);
}

extern "C" void OnTiffWarning(const char*, const char*, va_list) {}

int PngColorType(int format) {
    if (format == 0)
        return PNG_COLOR_TYPE_GRAY;
    if (format == 2)
        return PNG_COLOR_TYPE_RGB;
    return PNG_COLOR_TYPE_RGBA;
}

// Pixels per metre of a pixel size in millimetres, rounded as the host's BMP writer rounds it;
// 0 when the size gives none.
png_uint_32 PixelsPerMetre(float millimetres) {
    if (!(millimetres > 0.0f))
        return 0;
    const double value = 1000.0 / millimetres + 0.5;
    return value > 2147483647.0 ? 0 : static_cast<png_uint_32>(value);
}

} // namespace

struct PictureEncoder::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

namespace {

// The libpng calls, each behind its own setjmp and free of C++ objects with destructors.
bool PngStart(png_structp png, png_infop info, std::FILE* stream, int width, int height,
              int colorType, png_uint_32 xPerMetre, png_uint_32 yPerMetre) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, stream);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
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
    return true;
}

// Rows of a band top row first, as PNG stores them.
bool PngRows(png_structp png, const unsigned char* pixels, int rows, std::size_t rowBytes) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (long long row = rows - 1; row >= 0; --row)
        png_write_row(png, pixels + static_cast<std::size_t>(row) * rowBytes);
    return true;
}

bool PngEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, info);
    return true;
}

} // namespace

PictureEncoder::~PictureEncoder() {
    if (_png) {
        png_destroy_write_struct(&_png->png, &_png->info);
        delete _png;
    }
    if (_tiff)
        TIFFClose(static_cast<TIFF*>(_tiff));
}

bool PictureEncoder::Fail(std::string& error, const char* fallback) {
    error = g_codecMessage[0] ? g_codecMessage : (errno ? std::strerror(errno) : fallback);
    return false;
}

bool PictureEncoder::Begin(OutputKind kind, std::FILE* stream, int width, int height, int format,
                           const PictureResolution& resolution, std::string& error) {
    g_codecMessage[0] = '\0';
    errno = 0;
    _kind = kind;
    _stream = stream;
    _width = width;
    _format = format;
    const int bytesPerPixel = format + 1;
    _rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    if (width < 1 || height < 1 || (format != 0 && format != 2 && format != 3)) {
        error = "the picture has no pixels to write";
        return false;
    }
    if (kind == OutputKind::Bmp) {
        if (!RefWriteBmpHeaders(stream, width, height, format, resolution.xMillimetres,
                                resolution.yMillimetres))
            return Fail(error, "the BMP encoder failed");
        return true;
    }
    if (kind == OutputKind::Png) {
        _png = new Png;
        _png->png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (_png->png)
            _png->info = png_create_info_struct(_png->png);
        if (!_png->info || !PngStart(_png->png, _png->info, stream, width, height,
                                     PngColorType(format), PixelsPerMetre(resolution.xMillimetres),
                                     PixelsPerMetre(resolution.yMillimetres)))
            return Fail(error, "the PNG encoder failed");
        return true;
    }
    // TIFF, through a descriptor of its own on the same open file: closing it leaves the
    // output's stream to the caller.
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(OnTiffWarning);
    std::fflush(stream);
    const int descriptor = dup(fileno(stream));
    if (descriptor < 0)
        return Fail(error, "cannot open the TIFF encoder");
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(_rowBytes) * height;
    const bool big = pixelBytes > 0xFFFFFFFFull - (1u << 20);
    TIFF* tiff = TIFFFdOpen(descriptor, "output.tif", big ? "w8" : "w");
    if (!tiff) {
        close(descriptor);
        return Fail(error, "the TIFF encoder failed");
    }
    _tiff = tiff;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, bytesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, format == 0 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (format == 3) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Strips of about 1 MiB.
    const std::size_t stripRows = _rowBytes >= (1u << 20) ? 1 : (1u << 20) / _rowBytes;
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(stripRows));
    if (resolution.dpi > 0.0f) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution.dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution.dpi);
    } else if (resolution.xMillimetres > 0.0f && resolution.yMillimetres > 0.0f) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 10.0f / resolution.xMillimetres);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 10.0f / resolution.yMillimetres);
    }
    return true;
}

bool PictureEncoder::WriteBand(const unsigned char* pixels, int rows, std::string& error) {
    if (rows < 1)
        return true;
    if (_kind == OutputKind::Bmp) {
        if (!RefWriteBmpRows(_stream, pixels, _width, rows, _format))
            return Fail(error, "the BMP encoder failed");
        return true;
    }
    if (_kind == OutputKind::Png) {
        if (!PngRows(_png->png, pixels, rows, _rowBytes))
            return Fail(error, "the PNG encoder failed");
        return true;
    }
    TIFF* tiff = static_cast<TIFF*>(_tiff);
    for (long long row = rows - 1; row >= 0; --row) {
        void* line = const_cast<unsigned char*>(pixels + static_cast<std::size_t>(row) * _rowBytes);
        if (TIFFWriteScanline(tiff, line, _tiffRow++, 0) != 1)
            return Fail(error, "the TIFF encoder failed");
    }
    return true;
}

bool PictureEncoder::Finish(std::string& error) {
    if (_kind == OutputKind::Png && !PngEnd(_png->png, _png->info))
        return Fail(error, "the PNG encoder failed");
    if (_kind == OutputKind::Tiff) {
        TIFF* tiff = static_cast<TIFF*>(_tiff);
        _tiff = nullptr;
        const bool flushed = TIFFFlush(tiff) == 1;
        TIFFClose(tiff);
        if (!flushed)
            return Fail(error, "the TIFF encoder failed");
        // The stream shares the file's offset with the closed descriptor; its position is
        // the caller's no more.
    }
    return true;
}

} // namespace ZelCapture
