// Tile grid requests for tests: a picture of a region of a viewer, with the default settings,
// no off-screen size limit and no per-block factors.
#ifndef TILEREQUESTS_H
#define TILEREQUESTS_H

#include "capture/TileGrid.h"

// A request for width x height output pixels of a region of regionWidth x regionHeight viewer
// pixels, in a graphic graphicHeight pixels high.
inline ZelMMediaCapture::TileGridRequest RegionRequest(int width, int height, float regionWidth,
                                                       float regionHeight, float graphicHeight) {
    ZelMMediaCapture::TileGridRequest request;
    request.width = width;
    request.height = height;
    request.regionWidth = regionWidth;
    request.regionHeight = regionHeight;
    request.graphicHeight = graphicHeight;
    return request;
}

#endif
