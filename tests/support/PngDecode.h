// A strict PNG decoding for the tests that compare an encoder's file with the pixels it was
// given: libpng's warnings (a bad checksum, which libpng only warns about) fail it, and the rows
// come bottom row first, as the host's images hold them.
#ifndef TESTS_SUPPORT_PNGDECODE_H
#define TESTS_SUPPORT_PNGDECODE_H

#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

// A libpng warning ends the decoding as an error would.
extern "C" inline void PngWarningIsError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Decodes the PNG file at path into rows bottom row first, with its size and channel count;
// false when libpng refuses it or warns.
inline bool DecodePng(const std::string& path, int& width, int& height, int& channels,
                      std::vector<unsigned char>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarningIsError);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_set_benign_errors(png, 0);
    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    pixels.assign(rowBytes * static_cast<std::size_t>(height), 0);
    for (int row = height - 1; row >= 0; --row)
        png_read_row(png, &pixels[static_cast<std::size_t>(row) * rowBytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

#endif
