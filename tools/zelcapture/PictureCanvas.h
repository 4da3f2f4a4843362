// PictureCanvas: a picture too large for memory, held as raw pixels in a file while its tiles
// are drawn, then read back band by band for the encoder.
//
// The file holds the picture's rows bottom row first, each width x bytes-per-pixel bytes with
// no gap, as a pixel image holds them in memory. Tiles are placed where they lie, the parts
// outside the picture dropped; a later tile covers an earlier one. Tiles side by side on the
// same rows (a row of tiles) are gathered in memory and written together, whole rows in one
// write. Where no tile lay the file gets the background once the tiles are done (Finish): a
// picture whose background is zero is left sparse there, as the file system reads it as zeros.
//
// Caveats:
// - The file is created exclusively (never through a link) and its name removed at once: the
//   canvas holds it by its descriptor, and the system frees it when the canvas goes or the
//   process ends in any way. Put it in a staging folder, whose clean-up takes the name should
//   the process end between the two steps.
// - Reads and writes go through the page cache: the process holds the gathered band and the
//   tiles waiting for it (each at most the bytes SetGatherBytes allows) and the band asked for.
// - Tiles handed to PlaceLater are gathered and written on a thread of the canvas's own, so
//   that the caller draws the next tile meanwhile; call nothing else but PlaceLater until
//   Finish.
#ifndef ZELCAPTURE_PICTURECANVAS_H
#define ZELCAPTURE_PICTURECANVAS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Pixels of a picture: columns [left, right), rows [bottom, top).
struct CanvasRect {
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
};

// The parts of a width x height picture that none of covered covers, as rectangles that do not
// overlap: in each slab between the rectangles' row edges, the gaps between their columns.
std::vector<CanvasRect> UncoveredRects(const std::vector<CanvasRect>& covered, int width,
                                       int height);

class PictureCanvas {
public:
    PictureCanvas();
    ~PictureCanvas();
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;

    // Creates the file at path for width x height pixels of bytesPerPixel bytes whose pixels
    // no tile covers are background. On failure, error says why.
    bool Create(const std::string& path, int width, int height, int bytesPerPixel,
                const unsigned char background[4], std::string& error);
    bool IsOpen() const { return _fd >= 0; }
    int Width() const { return _width; }
    int Height() const { return _height; }
    int BytesPerPixel() const { return _bytesPerPixel; }

    // The most bytes of tiles gathered before they are written, at most 64 MiB whatever is
    // asked (0: each tile written at once).
    void SetGatherBytes(std::uint64_t bytes) { _gatherBytes = std::min(bytes, kMostGathered); }
    // Places a tile's pixels (bottom row first) at picture column x and row y.
    bool Place(const unsigned char* pixels, int tileWidth, int tileHeight, int x, int y);
    // Places them as Place does, later, on the canvas's thread, and then calls release(context);
    // the pixels must stay as they are until then. False once a placing has failed (release is
    // called at once then).
    bool PlaceLater(const unsigned char* pixels, int tileWidth, int tileHeight, int x, int y,
                    void (*release)(void*), void* context);
    // Places the tiles handed over, writes the gathered band and the background where no tile
    // lay; before the first Read. False when a write failed.
    bool Finish();
    // Reads rows [firstRow, firstRow + rows) of columns [left, right) into buffer, bottom row
    // first, (right - left) pixels per row.
    bool Read(int firstRow, int rows, int left, int right, unsigned char* buffer);
    // The C library's error number of the first failed write or read; 0 when none failed.
    int Error() const { return _error.load(); }

private:
    struct Placer;
    bool Gather(const unsigned char* pixels, std::size_t tileRowBytes, const CanvasRect& rect);
    bool WriteBand();
    bool WriteRect(const unsigned char* rows, std::size_t rowStride, const CanvasRect& rect);
    bool FillRect(const CanvasRect& rect);
    bool Failed(int error = 0);

    int _fd = -1;
    std::string _path;
    int _width = 0;
    int _height = 0;
    int _bytesPerPixel = 0;
    std::atomic<int> _error{0}; // reads run on several threads at once
    unsigned char _background[4] = {0, 0, 0, 0};
    static constexpr std::uint64_t kMostGathered = 64u << 20;
    std::uint64_t _gatherBytes = kMostGathered;
    std::vector<unsigned char> _band; // gathered tiles' rows, bottom first, _bandColumns wide
    int _bandColumns = 0;
    std::unique_ptr<Placer> _placer;  // the thread of PlaceLater, once started
    CanvasRect _bandRect;             // what the band holds; empty when nothing is gathered
    std::vector<CanvasRect> _covered; // everything written so far
};

} // namespace ZelCapture

#endif
