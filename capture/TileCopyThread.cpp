// Tile copies into the result buffer, on the grab's thread or on a worker.
#include "capture/TileCopyThread.h"

#include "capture/PixelFormats.h"
#include "capture/TileGrid.h"
#include "host/ZelPixelImage.h"

#include <cstring>

namespace ZelMMediaCapture {

namespace {

// Fills the job's rectangle of the buffer row by row: the overlap with the tile's pixels (none
// without source) is copied, the rest cleared to zero.
void FillRectangle(const TileCopyJob& job, const unsigned char* source, int tileWidth,
                   int tileHeight) {
    if (!job.destination || job.copyWidth < 1 || job.copyRows < 1 || job.bytesPerPixel < 1 ||
        job.rowPixels < job.copyWidth)
        return;
    const int columns = !source ? 0 : tileWidth < job.copyWidth ? tileWidth : job.copyWidth;
    const int rows = !source ? 0 : tileHeight < job.copyRows ? tileHeight : job.copyRows;
    const std::uint64_t b = std::uint64_t(job.bytesPerPixel);
    const std::uint64_t rowBytes = std::uint64_t(job.copyWidth) * b;
    const std::uint64_t copyBytes = columns > 0 ? std::uint64_t(columns) * b : 0;
    const std::uint64_t sourceStride = std::uint64_t(tileWidth) * b;
    const std::uint64_t destinationStride = std::uint64_t(job.rowPixels) * b;
    for (int r = 0; r < job.copyRows; ++r) {
        const std::uint64_t at = job.byteOffset + std::uint64_t(r) * destinationStride;
        if (at > job.destinationBytes || job.destinationBytes - at < rowBytes)
            return;
        unsigned char* row = job.destination + at;
        std::uint64_t copied = 0;
        if (r < rows) {
            std::memcpy(row, source + std::uint64_t(r) * sourceStride,
                        static_cast<std::size_t>(copyBytes));
            copied = copyBytes;
        }
        std::memset(row + copied, 0, static_cast<std::size_t>(rowBytes - copied));
    }
}

} // namespace

void CopyTileRows(TileCopyJob& job) {
    ZelPixelImage* tile = job.tileImage;
    job.tileImage = nullptr;
    const unsigned char* source = nullptr;
    int tileWidth = 0;
    int tileHeight = 0;
    if (tile && FormatBytesPerPixel(tile->GetFormat()) == job.bytesPerPixel) {
        source = tile->GetPixelsToRead();
        tile->GetSize(tileWidth, tileHeight);
    }
    FillRectangle(job, source, tileWidth, tileHeight);
    if (tile)
        tile->Release();
}

} // namespace ZelMMediaCapture

TileCopyThread::TileCopyThread(const char* name, ZelMMediaCapture::TileCopyJob* job)
    : ZelThreads(name, job, -1, 0, 0) {}

TileCopyThread::~TileCopyThread() {
    // The worker calls Work on this object: it must have ended before the object goes.
    Join();
}

int TileCopyThread::Work(void* data) {
    if (data)
        ZelMMediaCapture::CopyTileRows(*static_cast<ZelMMediaCapture::TileCopyJob*>(data));
    return 0;
}
