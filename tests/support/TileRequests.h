// Tile grid requests for tests: a picture of a region of a viewer, with the default settings,
// no off-screen size limit and no per-block factors.
#ifndef TILEREQUESTS_H
#define TILEREQUESTS_H

#include "capture/TileGrid.h"

// A request for width x height output pixels of a region of regionWidth x regionHeight viewer
// pixels, in a graphic graphicHeight pixels high.
inline ZelMMediaCapture::TileGridRequest RegionRequest(int width, int height, float regionWidth,
                                                       float regionHeight, float graphicHeight) {
    return {.width = width,
            .height = height,
            .regionWidth = regionWidth,
            .regionHeight = regionHeight,
            .graphicHeight = graphicHeight};
}

#endif
