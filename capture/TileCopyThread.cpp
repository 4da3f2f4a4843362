// Tile copies into the result buffer, on the grab's thread or on a worker.
#include "capture/TileCopyThread.h"

#include "capture/TileGrid.h"
#include "host/ZelPixelImage.h"

#include <cstring>

namespace ZelMMediaCapture {

namespace {

void CopyOverlap(const TileCopyJob& job, const unsigned char* source, int tileWidth,
                 int tileHeight) {
    const int columns = tileWidth < job.copyWidth ? tileWidth : job.copyWidth;
    const int rows = tileHeight < job.copyRows ? tileHeight : job.copyRows;
    if (columns < 1 || rows < 1 || job.rowPixels < columns)
        return;
    const std::uint64_t b = std::uint64_t(job.bytesPerPixel);
    const std::uint64_t rowBytes = std::uint64_t(columns) * b;
    const std::uint64_t sourceStride = std::uint64_t(tileWidth) * b;
    const std::uint64_t destinationStride = std::uint64_t(job.rowPixels) * b;
    for (int r = 0; r < rows; ++r) {
        const std::uint64_t at = job.byteOffset + std::uint64_t(r) * destinationStride;
        if (at > job.destinationBytes || job.destinationBytes - at < rowBytes)
            return;
        std::memcpy(job.destination + at, source + std::uint64_t(r) * sourceStride, rowBytes);
    }
}

} // namespace

void CopyTileRows(TileCopyJob& job) {
    ZelPixelImage* tile = job.tileImage;
    job.tileImage = nullptr;
    if (!tile)
        return;
    const unsigned char* source = tile->GetPixelsToRead();
    int tileWidth = 0;
    int tileHeight = 0;
    tile->GetSize(tileWidth, tileHeight);
    if (job.destination && source && job.copyRows >= 1 &&
        FormatBytesPerPixel(tile->GetFormat()) == job.bytesPerPixel)
        CopyOverlap(job, source, tileWidth, tileHeight);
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
