// Memory bound of a capture.
#include "capture/CaptureMemory.h"

#include "capture/TileCopyWorkers.h"

#include <algorithm>
#include <cstdint>

namespace ZelMMediaCapture {

namespace {

// The renderer's colour and depth buffers per drawn pixel, beside the RGBA image read back.
const std::uint64_t kRendererBytesPerPixel = 8;
// The host's resampling: taps and weights per target row and column.
const std::uint64_t kZoomBytesPerTargetLine = 16;

// A zero or negative side counts as no pixels. The test comes before the casts, since a negative
// side cast to unsigned would turn into a huge count.
std::uint64_t Pixels(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Saturates at UINT64_MAX instead of wrapping, so a size too large to express stays large and
// cannot pass for a small one. The division finds the overflow before the product is formed, and
// the zero test keeps it from dividing by zero.
std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

} // namespace

std::uint64_t AddBytes(std::uint64_t a, std::uint64_t b) {
    // The subtraction cannot underflow, whereas a test on a + b itself would come after the wrap.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t DrawingBytes(std::int64_t width, std::int64_t height) {
    return Multiply(Pixels(width, height), 4 + kRendererBytesPerPixel);
}

std::uint64_t ZoomBytes(std::int64_t sourceWidth, std::int64_t sourceHeight,
                        std::int64_t targetWidth, std::int64_t targetHeight, int bytesPerPixel) {
    // Without a target nothing is resampled, so the work memory is dropped too; an empty source
    // still counts the target.
    if (targetWidth <= 0 || targetHeight <= 0)
        return 0;
    const std::uint64_t b = static_cast<std::uint64_t>(bytesPerPixel);
    std::uint64_t bytes = Multiply(Pixels(targetWidth, targetHeight), b);
    const std::uint64_t lines = static_cast<std::uint64_t>(targetWidth) +
                                static_cast<std::uint64_t>(targetHeight) +
                                static_cast<std::uint64_t>(std::max<std::int64_t>(sourceWidth, 0)) +
                                static_cast<std::uint64_t>(std::max<std::int64_t>(sourceHeight, 0));
    bytes = AddBytes(bytes, Multiply(lines, kZoomBytesPerTargetLine));
    // Work rows: a few rows of the wider of source and target, at up to 4 bytes a value.
    const std::uint64_t widest = static_cast<std::uint64_t>(
        std::max<std::int64_t>(std::max<std::int64_t>(sourceWidth, 0), targetWidth));
    return AddBytes(bytes, Multiply(Multiply(widest, b), 8));
}

std::uint64_t SinglePassBytes(int graphicWidth, int graphicHeight, int regionWidth,
                              int regionHeight, int width, int height, int bytesPerPixel) {
    const std::uint64_t b = static_cast<std::uint64_t>(bytesPerPixel);
    // The steps are summed as if all their buffers were held together, which keeps the figure an
    // upper bound whatever is released in between.
    std::uint64_t bytes = DrawingBytes(graphicWidth, graphicHeight);
    bytes = AddBytes(bytes, Multiply(Pixels(graphicWidth, graphicHeight), b)); // conversion
    bytes = AddBytes(bytes, Multiply(Pixels(regionWidth, regionHeight), b));   // the cut
    return AddBytes(bytes, ZoomBytes(regionWidth, regionHeight, width, height, bytesPerPixel));
}

std::uint64_t CutDrawingBytes(int width, int height, int bytesPerPixel) {
    return Multiply(Pixels(width, height), 4 + static_cast<std::uint64_t>(bytesPerPixel));
}

MemoryBound TiledGrabBound(int width, int height, int columns, int rows, int tileWidth,
                           int tileHeight, int bytesPerPixel, TileDelivery delivery, bool workers) {
    MemoryBound bound;
    if (columns < 1 || rows < 1)
        return bound;
    // Widened before multiplying, so a large grid does not overflow int.
    bound.tiles = static_cast<std::int64_t>(columns) * rows;
    const std::uint64_t b = static_cast<std::uint64_t>(bytesPerPixel);
    const std::uint64_t tilePixels = Pixels(tileWidth, tileHeight);
    // One tile: drawn, converted, fitted (cut or resampled) to its output size.
    std::uint64_t bytes = DrawingBytes(tileWidth, tileHeight);
    bytes = AddBytes(bytes, Multiply(tilePixels, b));
    bytes = AddBytes(bytes, ZoomBytes(tileWidth, tileHeight, tileWidth, tileHeight, bytesPerPixel));
    const std::uint64_t tiles = static_cast<std::uint64_t>(bound.tiles);
    switch (delivery) {
    case TileDelivery::Assembled:
        // For 4000 x 3000 in 4 x 3 tiles of 1000 x 1000 at 4 bytes, one tile takes 20,096,000
        // bytes and the result 48,000,000, so 68,096,000 without workers.
        bytes = AddBytes(bytes, Multiply(Pixels(width, height), b));
        if (workers) {
            // Each live worker may still hold a converted tile while the next one is drawn.
            const std::uint64_t live = Multiply(tilePixels, b);
            bytes = AddBytes(bytes, Multiply(live, TileCopyWorkers::kMaxLiveWorkers));
            bytes = AddBytes(bytes, Multiply(tiles, kWorkerTableBytes));
        }
        break;
    case TileDelivery::Listed:
        // The listed tiles together are counted as the result's area, not as tiles times the full
        // tile size.
        bytes = AddBytes(bytes, Multiply(Pixels(width, height), b));
        bytes = AddBytes(bytes, Multiply(tiles, kListedTileBytes));
        break;
    case TileDelivery::Files:
        // The tile file read back by the combined list: the file's bytes and the image.
        bytes = AddBytes(bytes, Multiply(tilePixels, 6));
        bytes = AddBytes(bytes, Multiply(tiles, kTileFileBytes));
        break;
    case TileDelivery::Callback:
        // Nothing accumulates here, so the bytes do not depend on the number of tiles.
        break;
    }
    bound.bytes = bytes;
    return bound;
}

} // namespace ZelMMediaCapture
