// Memory bound of a capture: the most bytes that a capture of given shape holds at once, and the
// number of tiles it draws. It follows the capture's own buffers step by step, so it is the one
// model of them: the library's estimate (ZelMMediaCaptureViewer::EstimateCapture) is built from
// these functions and callers that check memory before a capture use that estimate.
//
// What is counted, per off-screen drawing of w x h: the RGBA image and the renderer's colour and
// depth buffers (12 bytes a pixel); per resampling to tw x th: the target and the host's work
// (taps and weights per target row and column, a few work rows); per image cut or converted: the
// new image beside the old one.
//
// Caveats:
// - An upper bound, not a promise of the host's allocator: small objects (image records, lists of
//   pointers) are counted at a fixed size per tile.
// - A whole-viewer result that the capture makes only when free memory allows (delivered tiles of
//   several viewpoints) is counted only where the tiles stay in memory as well.
#ifndef CAPTUREMEMORY_H
#define CAPTUREMEMORY_H

#include <cstdint>

namespace ZelMMediaCapture {

// Per tile: an image record kept in the list with its entry; the worker tables' entries; the
// combined list's entry and staging name of a tile file.
inline constexpr std::uint64_t kListedTileBytes = 256;
inline constexpr std::uint64_t kWorkerTableBytes = 16;
inline constexpr std::uint64_t kTileFileBytes = 64;

// Where the tiles of one grab go.
enum class TileDelivery {
    Assembled, // copied into the grab's result image
    Listed,    // kept as images in the image list
    Files,     // written as tile files, one at a time
    Callback   // handed to the pixel callback, one at a time
};

struct MemoryBound {
    std::uint64_t bytes = 0;
    std::int64_t tiles = 0;
};

// An off-screen drawing of width x height: its RGBA image and the renderer's buffers.
std::uint64_t DrawingBytes(std::int64_t width, std::int64_t height);

// Resampling a sourceWidth x sourceHeight image to targetWidth x targetHeight at bytesPerPixel:
// the target image and the host's work beside it.
std::uint64_t ZoomBytes(std::int64_t sourceWidth, std::int64_t sourceHeight,
                        std::int64_t targetWidth, std::int64_t targetHeight, int bytesPerPixel);

// A single-pass grab: the whole graphic area drawn once, converted, cut to the region and
// resampled to the request.
std::uint64_t SinglePassBytes(int graphicWidth, int graphicHeight, int regionWidth,
                              int regionHeight, int width, int height, int bytesPerPixel);

// A tiled grab of columns x rows tiles of tileWidth x tileHeight into a width x height result:
// one tile drawn, converted and fitted, plus what the delivery keeps (the result, every tile of
// the list, the read-back of a tile file), plus the tiles still held by copying workers.
MemoryBound TiledGrabBound(int width, int height, int columns, int rows, int tileWidth,
                           int tileHeight, int bytesPerPixel, TileDelivery delivery, bool workers);

// A drawing of width x height being cut into its tiles while the next one is drawn: its image
// and its tiles of bytesPerPixel.
std::uint64_t CutDrawingBytes(int width, int height, int bytesPerPixel);

// a + b without wrapping.
std::uint64_t AddBytes(std::uint64_t a, std::uint64_t b);

} // namespace ZelMMediaCapture

#endif
