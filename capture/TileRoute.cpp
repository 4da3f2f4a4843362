// The one decision of where a capture's tiles go.
#include "capture/TileRoute.h"

namespace ZelMMediaCapture {

TileRoute ChooseTileRoute(const TileOptions& options) {
    TileRoute route;
    // A block whose combined tiles are cut from the result is drawn as one image for it, unless
    // its tiles also go to a pixel callback: then they are listed and stitched from the list.
    const bool listed = options.list && !(options.listFromPicture && !options.callback);
    const bool delivered = options.callback || listed || options.sink;
    route.assembled = !delivered;
    route.sink = options.sink;
    route.files = delivered && options.files;
    route.callback = options.callback && !options.files;
    route.list = listed;
    route.inOrder = options.callback || options.sink;
    route.drawingListed = options.blocks && listed;
    if (!delivered)
        route.memory = TileDelivery::Assembled;
    else if (options.files)
        route.memory = TileDelivery::Files;
    else
        route.memory = listed ? TileDelivery::Listed : TileDelivery::Callback;

    // Without a sink the blocks are stitched into the whole-viewer result, in image-list mode
    // only when the combined tiles are cut from it.
    route.wholeResult = !options.sink && (!options.list || options.listFromPicture);
    route.combinedList = options.list;
    route.combinedFiles = options.list && options.files;
    return route;
}

} // namespace ZelMMediaCapture
