// TileImageFile: a tile written as a PNG or JPEG file.
#include "TileImageFile.h"

#include "PngBands.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// libjpeg's error manager with a way back out of a failed call.
struct JpegError {
    // Stays the first member: info.err points at it, and JpegExit casts that pointer back to the
    // whole JpegError to reach back and message.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which would end the process. libjpeg expects this handler
// not to return, so it formats the text first and then jumps to the setjmp in EncodeJpeg.
extern "C" void JpegExit(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

// The PNG encoding, on the calling thread (tiles are written on several at once).
bool EncodePng(std::FILE* file, const TilePixels& tile, char* message) {
    PngLayout layout;
    layout.width = tile.width;
    layout.height = tile.height;
    layout.channels = tile.bytesPerPixel;
    // Hands out pointers straight into the tile's own rows, so the buffer argument stays unused
    // and nothing is copied. With a stride of 1024, top 3 gives pixels + 3072.
    const PngRowSource rows = [&tile](int top, int, std::vector<unsigned char>&,
                                      std::ptrdiff_t& stride) {
        stride = static_cast<std::ptrdiff_t>(tile.stride);
        return tile.pixels + static_cast<std::size_t>(top) * tile.stride;
    };
    std::string error;
    if (WritePng(file, layout, 1, rows, nullptr, error))
        return true;
    std::snprintf(message, 200, "%s", error.c_str());
    return false;
}

J_COLOR_SPACE JpegInputSpace(int bytesPerPixel) {
    if (bytesPerPixel == 1)
        return JCS_GRAYSCALE;
    return bytesPerPixel == 3 ? JCS_RGB : JCS_EXT_RGBX; // the alpha byte is skipped
}

// The JPEG encoding; false with message set when libjpeg fails.
bool EncodeJpeg(std::FILE* file, const TilePixels& tile, int quality, char* message) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegExit;
    // Set before the first call that can fail, since an error in any later libjpeg call lands here
    // with the message already formatted.
    if (setjmp(error.back)) {
        std::snprintf(message, 200, "%s", error.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(tile.width);
    info.image_height = static_cast<JDIMENSION>(tile.height);
    info.input_components = tile.bytesPerPixel;
    info.in_color_space = JpegInputSpace(tile.bytesPerPixel);
    // The defaults depend on in_color_space, so that is set before this call, and the quality
    // after it, or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which both ends the loop and picks the
    // next row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(tile.pixels + info.next_scanline * tile.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

const char* TileFormatExtension(TileFormat format) {
    return format == TileFormat::Jpeg ? "jpg" : "png";
}

bool WriteTileImage(const std::string& path, TileFormat format, int quality, const TilePixels& tile,
                    std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char message[200] = "";
    bool ok = format == TileFormat::Jpeg ? EncodeJpeg(file, tile, quality, message)
                                         : EncodePng(file, tile, message);
    // Kept before fclose, which may change errno, so that a failed encoding reports its own cause.
    const int saved = errno;
    // A short write (a full disk) shows at the flush.
    const bool closed = std::fclose(file) == 0;
    // The encoder's own message wins. errno fills in only when the encoding succeeded but the
    // close failed, or when the encoder failed without a text.
    if (ok && !closed)
        std::snprintf(message, sizeof message, "%s", std::strerror(errno));
    else if (!ok && message[0] == '\0')
        std::snprintf(message, sizeof message, "%s", std::strerror(saved));
    if (ok && closed)
        return true;
    // Reached after a failed encoding or a failed close; either way the file may be incomplete, so
    // it goes.
    unlink(path.c_str());
    error = message;
    return false;
}

} // namespace ZelCapture
