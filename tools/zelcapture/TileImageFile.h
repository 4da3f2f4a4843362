// TileImageFile: one small picture file (PNG or JPEG) written from rows in memory, as a
// deep-zoom pyramid's tiles are.
//
// Caveats:
// - Rows are taken top row first, a stride apart, so a tile can be a window into a wider band.
// - JPEG holds grey or RGB: the alpha of RGBA pixels is left out.
// - The file is written in place (the pyramid's staging folder is private to the run); a failed
//   write removes it.
// - PNG goes through the command's PNG writer (PngBands), on the calling thread; libjpeg
//   reports errors by longjmp, and no C++ object lives across it.
#ifndef ZELCAPTURE_TILEIMAGEFILE_H
#define ZELCAPTURE_TILEIMAGEFILE_H

#include <cstddef>
#include <string>

namespace ZelCapture {

enum class TileFormat { Png, Jpeg };

// The file name extension of a tile format ("png" or "jpg").
const char* TileFormatExtension(TileFormat format);

// The pixels of one tile: width x height pixels of bytesPerPixel (1 grey, 3 RGB, 4 RGBA), top
// row first, rows stride bytes apart.
struct TilePixels {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    int bytesPerPixel = 4;
};

// Writes tile as a file of format at path; quality (1 to 100) is JPEG's. On failure, error
// says why (without the name) and no file is left.
bool WriteTileImage(const std::string& path, TileFormat format, int quality, const TilePixels& tile,
                    std::string& error);

} // namespace ZelCapture

#endif
