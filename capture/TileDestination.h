// TileDestination: where the tiles of one tiled grab go, made once from the capture's route
// (TileRoute.h) and asked for every tile. One kind assembles the tiles into a result (the grab's
// own image, or the pixels its request gives), the others deliver them: to the tile sink, to
// tile files, to the pixel callback, to the image list, several of them one after the other as
// the route says.
//
// The grab draws the tiles and hands each one over with its column and row; the destination
// places, writes, lists or copies it. A destination that takes drawings of several neighbouring
// tiles in one piece (the assembled result) gets them whole; the others get the drawings cut
// into their tiles.
//
// Caveats:
// - Tiles are borrowed for the call; a destination that keeps one takes a reference of its own.
// - The pixel callback's positions follow the tiles as they come: its tiles must come row by
//   row, left to right (the route's inOrder), each position once, null tiles included.
// - The assembled result may be copied into on worker threads: Finish (or the destructor)
//   joins them before its pixels are read.
#ifndef TILEDESTINATION_H
#define TILEDESTINATION_H

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelUnicodeString.h"

class ZelPixelImage;

namespace ZelMMediaCapture {

struct GrabRequest;
struct TileFileFailures;
struct TileGrid;
struct TileRoute;

// What a grab's destination hands its tiles to: the grab's result and request, the capture
// object's receivers and the fields a delivery fills in. Everything is borrowed.
struct TileReceivers {
    int width = 0; // the grab's result, pixels
    int height = 0;
    int imageFormat = 1;  // the capture object's image format setting
    bool threads = false; // the assembled copies may run on worker threads
    const GrabRequest* request = nullptr;
    ZelMMediaTileSink sink = nullptr;
    void* sinkContext = nullptr;
    ZelMMediaPixelCallback callback = nullptr;
    float* xPixelSize = nullptr; // set to the pixel size of each tile handed to the callback
    float* yPixelSize = nullptr;
    ZelPixelImage*** list = nullptr; // where a new image list is put
    ZelUnicodeString directory;      // the directory text of tile files
    TileFileFailures* failures = nullptr;
};

class TileDestination {
public:
    TileDestination() = default;
    TileDestination(const TileDestination&) = delete;
    TileDestination& operator=(const TileDestination&) = delete;
    virtual ~TileDestination();

    // Before the first tile, with the grab's grid. False when no tile can be taken (no memory
    // for the assembled result): nothing is drawn then.
    virtual bool Prepare(const TileGrid& grid) = 0;
    // Whether a drawing of neighbouring tiles is taken in one piece by DeliverDrawing rather
    // than cut into its tiles for Deliver.
    virtual bool TakesDrawings() const;
    // Tile (column, row), both from 1, fitted to its output size in the capture's format;
    // null when it could not be made.
    virtual void Deliver(ZelPixelImage* tile, int column, int row) = 0;
    // A drawing of width x height whose bottom-left pixel is that of tile (column, row); only
    // where TakesDrawings.
    virtual void DeliverDrawing(ZelPixelImage* drawing, int column, int row, int width, int height);
    // After the last tile: the assembled result with one reference, or null.
    virtual ZelPixelImage* Finish();
};

// The destination of a grab whose tiles go as route says, allocated with new (std::nothrow)
// for the caller to delete; null when memory is short.
TileDestination* MakeTileDestination(const TileRoute& route, const TileReceivers& receivers);

} // namespace ZelMMediaCapture

#endif
