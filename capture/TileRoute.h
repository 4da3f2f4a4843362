// Where the tiles of a capture go: one decision, made from the capture object's receivers and
// modes, that every step of the capture asks (the grab's delivery, its memory bound, the order
// in which it draws, the blocks of a capture viewpoint by viewpoint and their combined list).
//
// A grab either assembles its tiles into one result or delivers them: to the tile sink, then
// either to tile files or to the pixel callback and the image list. Tile files take the place
// of the callback and of the list's entries; the list is still made, its entries empty.
//
// Caveats:
// - A pure decision: it reads no environment and no object. The caller gathers the options,
//   the tile-file switch included, once per capture.
#ifndef TILEROUTE_H
#define TILEROUTE_H

#include "capture/CaptureMemory.h"

namespace ZelMMediaCapture {

// The settings of a capture that decide where its tiles go.
struct TileOptions {
    bool callback = false; // a pixel callback is set
    bool list = false;     // image-list mode
    bool sink = false;     // a tile sink is set
    bool files = false;    // tile files are switched on
    // A capture viewpoint by viewpoint, and in image-list mode whether its combined list is cut
    // from the finished whole-viewer result rather than made of the blocks' own tiles.
    bool blocks = false;
    bool listFromPicture = false;
};

// Where the tiles go, for every grab of the capture and for the capture as a whole.
struct TileRoute {
    // Each grab's tiles, in the order in which one tile reaches them.
    bool assembled = false; // copied into one result, and nowhere else
    bool sink = false;      // handed to the tile sink (the one drawing of a grab drawn once too)
    bool files = false;     // written as tile files, instead of the callback and the list entries
    bool callback = false;  // handed to the pixel callback
    bool list = false;      // a new image list of the grab's tiles (entries empty with files)
    bool inOrder = false;   // the receivers take the tiles row by row, left to right
    bool drawingListed = false; // the one drawing of a block drawn once is its listed tile
    TileDelivery memory = TileDelivery::Assembled; // what a grab's memory bound counts
    // A capture viewpoint by viewpoint.
    bool wholeResult = false;   // the blocks are stitched into a whole-viewer result
    bool combinedList = false;  // the blocks' tiles become one list; the capture gives null
    bool combinedFiles = false; // that list's tiles are tile files
};

// The route of a capture with the given options.
TileRoute ChooseTileRoute(const TileOptions& options);

} // namespace ZelMMediaCapture

#endif
