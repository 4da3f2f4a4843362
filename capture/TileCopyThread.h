// Tile copies of the assembled tiled grab: the job of one tile and the worker thread that
// copies it into the result buffer.
//
// A job describes the tile's rectangle in the result buffer (copyWidth x copyRows pixels from
// byteOffset, rows of rowPixels pixels at bytesPerPixel) and carries one reference to the fitted
// tile image, which the copy releases. The copy writes every byte of the rectangle once, so the
// buffer needs no clearing beforehand. Jobs of different tiles write disjoint rectangles, so
// workers need no lock; the buffer may be read only after every worker has been joined.
//
// Caveats:
// - The copy never reads or writes outside a buffer: a tile of another size gives only the
//   overlap of the two rectangles (read with the tile's own row length), a tile whose bytes
//   per pixel differ from the job's gives nothing; the rest of the rectangle is cleared to
//   zero. Rows that would leave the buffer are not written.
#ifndef TILECOPYTHREAD_H
#define TILECOPYTHREAD_H

#include "host/ZelThreads.h"

#include <cstdint>

class ZelPixelImage;

namespace ZelMMediaCapture {

struct TileCopyJob {
    int copyWidth = 0;                  // tile width in pixels
    int copyRows = 0;                   // tile height in pixels
    std::uint64_t byteOffset = 0;       // offset in the buffer of the tile's bottom-left pixel
    int rowPixels = 0;                  // buffer width in pixels
    ZelPixelImage* tileImage = nullptr; // one reference, released by the copy
    unsigned char* destination = nullptr;
    int bytesPerPixel = 0;              // the b that byteOffset was computed with
    std::uint64_t destinationBytes = 0; // size of the buffer
};

// Copies the tile's rows into its rectangle of the buffer, clears what the tile does not cover
// (all of it without a tile) and releases the tile (tileImage becomes null).
void CopyTileRows(TileCopyJob& job);

} // namespace ZelMMediaCapture

// A worker that runs CopyTileRows on its job; named "MyThread " and the tile's table index.
class TileCopyThread : public ZelThreads {
public:
    TileCopyThread(const char* name, ZelMMediaCapture::TileCopyJob* job);
    ~TileCopyThread() override;

    int Work(void* data) override;
};

#endif
