// GrabRequest: what one off-screen grab of a capture object draws and where its tiles belong,
// handed to the grab as a value. The tiled capture makes one per viewpoint block; a plain
// capture makes one from the object's own fields. The object's fields are not written to steer
// a grab, so a capture leaves them as the caller set them.
#ifndef GRABREQUEST_H
#define GRABREQUEST_H

#include "capture/TileRoute.h"
#include "capture/ZelMMediaCaptureViewer.h"

namespace ZelMMediaCapture {

struct GrabRequest {
    // The region of the viewer, in viewer pixels from the top-left corner of its graphic area,
    // y downward; a far corner of (0, 0) is the whole area.
    int viewport[4] = {0, 0, 0, 0};
    // Multipliers of the tile grid's column and row counts.
    float factorX = 1.0f;
    float factorY = 1.0f;
    // Physical position of the first tile, the first one the pixel callback gets.
    float originX = 0.0f;
    float originY = 0.0f;
    // Viewpoint block number, part of every tile-file name.
    int block = 0;
    // Where the grab's bottom-left tile lies in the tile sink's picture.
    ZelMMediaTilePlace place;
    // Where the grab's tiles go, as the capture decided from its options.
    TileRoute route;
    // The pixels an assembled grab copies its tiles into instead of an image of its own (a
    // capture viewpoint by viewpoint gives its whole-viewer result, at the block's place), with
    // the buffer's size, the byte offset of the grab's bottom-left pixel, the pixels from one row
    // to the next and the bytes per pixel. No pixels: the grab makes its own image.
    unsigned char* target = nullptr;
    unsigned long long targetBytes = 0;
    unsigned long long targetOrigin = 0;
    int targetRowPixels = 0;
    int targetBytesPerPixel = 0;
};

} // namespace ZelMMediaCapture

#endif
