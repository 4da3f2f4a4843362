// PictureCanvas: a picture too large for memory, held as raw pixels in a file while its tiles
// are drawn, then read back band by band for the encoder.
//
// The file holds the picture's rows bottom row first, each width x bytes-per-pixel bytes with
// no gap, as a pixel image holds them in memory. It starts filled with the background (a
// picture whose background is zero is left sparse). Tiles are written where they lie, the
// parts outside the picture dropped; a later tile covers an earlier one.
//
// Caveats:
// - The file is created exclusively (never through a link) and its name removed at once: the
//   canvas holds it by its descriptor, and the system frees it when the canvas goes or the
//   process ends in any way. Put it in a staging folder, whose clean-up takes the name should
//   the process end between the two steps.
// - Reads and writes go through the page cache: the process holds only the band asked for.
#ifndef ZELCAPTURE_PICTURECANVAS_H
#define ZELCAPTURE_PICTURECANVAS_H

#include <atomic>
#include <cstdint>
#include <string>

namespace ZelCapture {

// The part of a tile of tileWidth x tileHeight at (x, y) that lies inside a width x height
// picture: its first column and row in the tile and its extent (none when empty).
struct TileClip {
    int firstColumn = 0;
    int firstRow = 0;
    int columns = 0;
    int rows = 0;
};
TileClip ClipTile(int x, int y, int tileWidth, int tileHeight, int width, int height);

class PictureCanvas {
public:
    PictureCanvas() = default;
    ~PictureCanvas();
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;

    // Creates the file at path for width x height pixels of bytesPerPixel bytes, filled with
    // background. On failure, error says why.
    bool Create(const std::string& path, int width, int height, int bytesPerPixel,
                const unsigned char background[4], std::string& error);
    bool IsOpen() const { return _fd >= 0; }
    int Width() const { return _width; }
    int Height() const { return _height; }
    int BytesPerPixel() const { return _bytesPerPixel; }

    // Writes a tile's pixels (bottom row first) at picture column x and row y.
    bool Place(const unsigned char* pixels, int tileWidth, int tileHeight, int x, int y);
    // Reads rows [firstRow, firstRow + rows) of columns [left, right) into buffer, bottom row
    // first, (right - left) pixels per row.
    bool Read(int firstRow, int rows, int left, int right, unsigned char* buffer);
    // The C library's error number of the first failed write or read; 0 when none failed.
    int Error() const { return _error.load(); }

private:
    bool Fill(const unsigned char background[4]);

    int _fd = -1;
    std::string _path;
    int _width = 0;
    int _height = 0;
    int _bytesPerPixel = 0;
    std::atomic<int> _error{0}; // reads run on several threads at once
};

} // namespace ZelCapture

#endif
