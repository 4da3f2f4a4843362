// Tile grid arithmetic of the tiled off-screen grab: settings, grid counts, tile sizes and
// positions, viewer tile size and zoom factor, progress values, byte offsets and corner marks.
//
// Pure functions: no host calls, so the grid can be checked on its own. Columns are counted
// from the left and rows from the bottom, both from 1. Integer divisions cut toward zero.
//
// Caveats:
// - A request or region without area (width or height below 1, region width or height not
//   above 0, graphic height not above 0, values that are not finite) has no grid:
//   ComputeTileGrid answers false and the grab gives no image.
// - Counts are clamped to [1, requested size], so a nominal tile is never smaller than one
//   output pixel, and a grid of more than INT_MAX tiles is refused.
// - Byte offsets are 64-bit; tile indexes and progress are computed in 64 bits too.
#ifndef TILEGRID_H
#define TILEGRID_H

#include <cstdint>

namespace ZelMMediaCapture {

// The most a band of drawings as wide as the picture and as high as a drawing may hold at 4
// bytes per pixel: receivers that take tiles row by row (the pixel callback, a tile sink) get the
// tiles of rows drawn together through such a band. Wider pictures draw their rows one by one.
const unsigned long long kDrawingBandBytes = 32ull << 20;

// The pixels a drawing of neighbouring tiles may reach before its size stops growing along the
// row, and the share of the picture it may take at most (1 / kDrawingShare): each drawing has a
// fixed cost on the renderer (its set-up, the waits for the rasterizer and the multisample
// resolve) that a large picture of many tiles otherwise pays once per tile, while a small
// picture keeps the memory of drawings about a tile's size.
const long long kDrawingPixels = 4ll << 20;
const long long kDrawingShare = 16;

// The drawing sizes of a grid whose one-tile limits are drawingWidth x drawingHeight (rows one
// by one when drawingHeight is the tile height): the width grows toward pixels / drawingHeight,
// and where one drawing then spans the picture's width the height grows too, held to what a
// band of drawings in row order may hold (bandRows); both within the largest off-screen
// drawing (0: none) and never below what they were.
void GrowDrawings(int width, int height, long long pixels, int maxWidth, int maxHeight,
                  int bandRows, int& drawingWidth, int& drawingHeight);

// Remainder handling and corner marks, from "ZelPrintShiftCorrect".
struct TileSettings {
    bool shiftCorrect = true;
    bool debugMarks = false;
};

// value: the variable's text, or null when it is absent. Compared exactly, case included.
TileSettings TileSettingsFromValue(const char* value);

// What the grid is computed from.
struct TileGridRequest {
    int width = 0; // requested output size
    int height = 0;
    float regionWidth = 0.0f; // capture region in viewer pixels
    float regionHeight = 0.0f;
    float graphicHeight = 0.0f; // graphic height of the source in viewer pixels
    float graphicWidth = 0.0f;  // its width, for the size of drawings of several tiles
    int maxWidth = 0;           // largest off-screen drawing; 0 in either means no limit
    int maxHeight = 0;
    float factorX = 1.0f; // multipliers of the counts set per viewpoint block
    float factorY = 1.0f;
    TileSettings settings{};
};

struct TileGrid {
    bool shiftCorrect = true;
    bool debugMarks = false;
    int columns = 0;
    int rows = 0;
    int tileWidth = 0; // nominal tile size in output pixels
    int tileHeight = 0;
    int remainderX = 0; // output pixels not covered by whole nominal tiles
    int remainderY = 0;
    float viewerTileWidth = 0.0f; // nominal tile size in viewer pixels
    float viewerTileHeight = 0.0f;
    // Viewer pixels from the region's left edge to the picture's left edge: 0 when the output
    // pixels are square, else half the difference between the region's width and the width
    // the picture shows, which is centred on the region as a direct drawing centres it.
    float viewerLeft = 0.0f;
    float zoomFactor = 0.0f; // graphic height / viewerTileHeight, applied to every 3D zoom
    // The largest drawing that neighbouring tiles are drawn together in, output pixels: a
    // quarter more than the graphic area or than a tile of the grid without the block's factors,
    // whichever is larger (so that a remainder row or column of a few pixels joins its
    // neighbours' drawing), within the largest off-screen drawing. A drawing's fixed cost then
    // comes about as often as in a capture of one viewpoint over the whole area, whatever the
    // factors and the region. Grown along the row toward kDrawingPixels (GrowDrawings), so that
    // a large picture of many tiles pays the fixed cost of a drawing less often. 0 when every
    // tile is drawn on its own (no shift correction, or corner marks); the tile height when rows
    // are drawn one by one (kDrawingBandBytes).
    int drawingWidth = 0;
    int drawingHeight = 0;
};

// The count for one direction: the ceiling of the scale factor (taken in double, stored as
// float, cut toward zero), clamped to [1, limit].
int ScaleCount(float scale, int limit);

// The multiplier of both counts that keeps tiles under the largest off-screen drawing: 1 when
// there is no limit or the region fits, else
// max(int(regionWidth / maxWidth), int(regionHeight / maxHeight)) + 1.
int BufferLimitMultiplier(float regionWidth, float regionHeight, int maxWidth, int maxHeight);

// int(count * factor) (float product), clamped to [1, limit].
int FactorCount(std::int64_t count, float factor, int limit);

// The whole grid: counts (the scale's ceiling, times the buffer-limit multiplier, times the
// block's factors), tile sizes with or without shift correction, remainders, viewer tile size
// and zoom factor. False when the request has no grid.
//
// A tile is drawn with square pixels, its height showing viewerTileHeight viewer pixels, so
// its width shows that many times its width over its height. With shift correction the tiles
// step by exactly that much: where the output pixels are not square (the output's width over
// the region's differs from its height over the region's, as 6000 x 4000 from 1000 x 667), a
// step of the region's width shared out over the output's width would put each tile's picture
// a little off its neighbour's, up to pixels across the picture. The picture then shows the
// region's height exactly and, centred on the region, a little more or less than its width,
// as a direct drawing of that size does. Square output keeps the region's width shared out.
bool ComputeTileGrid(const TileGridRequest& request, TileGrid& grid);

// The last column (across) or row of the tiles drawn together with the tile first (both from 1):
// the following tiles join while their output sizes together stay within the grid's drawing
// size; first alone when the grid draws every tile on its own.
int DrawingGroupEnd(const TileGrid& grid, bool across, int first);

// How many drawings the columns (across) or rows take, each group as DrawingGroupEnd gives it.
int DrawingGroupCount(const TileGrid& grid, bool across);

// Whether some drawing of the grid holds more than one tile.
bool JoinsTiles(const TileGrid& grid);

// Lowers the grid's drawing size across or along to the smallest that still draws the columns
// or rows in as few drawings, so that those drawings are as even as the tiles allow (20 tiles
// in two drawings of 10 rather than one of 13 and one of 7): less memory for the largest
// drawing, and fewer sizes for the renderer to set up. Left as it is where every tile is drawn
// on its own.
void BalanceDrawings(TileGrid& grid, bool across);

// Output size of the tile in the given column and row.
int TileOutputWidth(const TileGrid& grid, int column);
int TileOutputHeight(const TileGrid& grid, int row);

// First output column and row (from the bottom) covered by the tile.
int TileOutputX(const TileGrid& grid, int column);
int TileOutputY(const TileGrid& grid, int row);

// The output column (across) or row just past the tile last: the far edge of a drawing of tiles
// that ends with it.
int TileOutputEnd(const TileGrid& grid, bool across, int last);

// Index of the tile at (column, row) in the tables and the image list:
// (row - 1) * columns + column - 1.
std::int64_t TileIndex(int column, int row, int columns);

// Progress reported before the tile at (column, row) is drawn:
// ((row - 1) * columns + column) * 90 / (columns * rows).
int TileProgress(int column, int row, int columns, int rows);

// Byte offset in the result buffer of the tile's bottom-left pixel:
// ((row - 1) * tileHeight * rowPixels + (column - 1) * tileWidth) * bytesPerPixel.
std::uint64_t TileByteOffset(int column, int row, int tileWidth, int tileHeight, int rowPixels,
                             int bytesPerPixel);

// Writes the corner marks into pixels of width x height at bytesPerPixel (1 to 4): black at
// the bottom left, red at the bottom right, green at the top left, blue at the top right, each
// as the first bytes of its RGBA pattern; with one byte per pixel every corner becomes 0.
void WriteDebugMarks(unsigned char* pixels, int width, int height, int bytesPerPixel);

} // namespace ZelMMediaCapture

#endif
