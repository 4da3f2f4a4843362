// DeepZoomPyramid: the levels of a deep-zoom image, made from the full-resolution picture's rows
// as they arrive, each lower level by halving the one above as its rows complete. A level's
// tiles go to a PyramidTileOutput as soon as the rows they cover (with their overlap) are
// there, so memory holds one tile row per level whatever the picture's height.
//
// Levels are numbered as the format numbers them: level 0 is one pixel, the last is the
// picture; level n is ceil(side / 2) of level n + 1 on each side. Tile (column, row) of a level
// covers [i * size - overlap, (i + 1) * size + overlap) on each axis, clipped to the level.
//
// Caveats:
// - Rows come from the bottom of the picture upward, the order in which the capture draws its
//   tiles; AddRow refuses more rows than the picture has.
// - With more than one worker, a finished tile row is copied and its tiles are written by
//   worker threads while rows keep coming (at most about one full-level tile row waits), each
//   tile by one call: the output must take calls for different tiles at once. Finish waits for
//   them; a failed tile shows at the next AddRow or at Finish.
#ifndef ZELCAPTURE_DEEPZOOMPYRAMID_H
#define ZELCAPTURE_DEEPZOOMPYRAMID_H

#include "CaptureSizes.h"
#include "TileImageFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZelCapture {

// Number of levels of a picture of size: 1 + ceil(log2(larger side)).
int PyramidLevelCount(PixelSize size);
// The size of level of a picture of size.
PixelSize PyramidLevelSize(PixelSize size, int level);
// Tiles along a side of length pixels.
int PyramidTileCount(int length, int tileSize);

// The pixels [begin, end) along a side of length that tile index covers.
struct PixelSpan {
    int begin = 0;
    int end = 0;
};
PixelSpan PyramidTileSpan(int index, int length, int tileSize, int overlap);

// One row of the level below from two rows of a level: each pixel the rounded mean of the 2 x 2
// pixels above it (of 2 or 1 at a right edge of odd width, or with lower null at a bottom edge
// of odd height). width is the upper rows'.
void HalveRows(const unsigned char* upper, const unsigned char* lower, int width, int bytesPerPixel,
               unsigned char* out);

// Receives the finished tiles of a pyramid, row is counted from the top.
class PyramidTileOutput {
public:
    virtual ~PyramidTileOutput() = default;
    // Stores one tile; false, with error set, fails the pyramid.
    virtual bool WriteTile(int level, int column, int row, const TilePixels& tile,
                           std::string& error) = 0;
};

class DeepZoomPyramid {
public:
    DeepZoomPyramid();
    ~DeepZoomPyramid();
    DeepZoomPyramid(const DeepZoomPyramid&) = delete;
    DeepZoomPyramid& operator=(const DeepZoomPyramid&) = delete;

    // Bytes the rows of a pyramid of a picture of size hold while it is made, the tile rows
    // waiting for the workers included.
    static std::uint64_t BandBytes(PixelSize size, int bytesPerPixel, int tileSize, int overlap);

    // Starts the pyramid of a picture of size with bytesPerPixel (1, 3 or 4), tiles of
    // tileSize plus overlap, written by up to workers threads at once into output. On failure,
    // error says why.
    bool Begin(PixelSize size, int bytesPerPixel, int tileSize, int overlap, int workers,
               PyramidTileOutput* output, std::string& error);
    // Adds the next picture row (the bottom row first), width * bytesPerPixel bytes. On
    // failure (a tile not written, a row too many), error says why.
    bool AddRow(const unsigned char* pixels, std::string& error);
    // Rows still to come.
    int RowsLeft() const;
    // Waits until every tile handed out is written and stops the workers. False, with error
    // set, when a tile could not be written.
    bool Finish(std::string& error);

private:
    struct Level {
        PixelSize size;
        int next = 0;                      // the row expected next, counted from the top
        int tileRow = 0;                   // the tile row being filled
        PixelSpan rows;                    // its rows
        std::vector<unsigned char> band;   // rows.begin at the start, top row first
        std::vector<unsigned char> lower;  // the row below the next, for the halving
        std::vector<unsigned char> halved; // the row made from it for the level below
    };

    class Writers;

    bool Push(int level, const unsigned char* pixels, std::string& error);
    bool WriteTileRow(int level, std::string& error);
    void NextTileRow(Level& level);

    std::vector<Level> _levels;
    int _bytesPerPixel = 4;
    int _tileSize = 254;
    int _overlap = 1;
    int _workers = 1;
    PyramidTileOutput* _output = nullptr;
    std::unique_ptr<Writers> _writers; // the worker threads, with more than one worker
};

} // namespace ZelCapture

#endif
