// Off-screen rendering of the capture region of ZelMMediaCaptureViewer: entry checks, the parent
// support chosen by the capture mode, the background colour, the single-pass grab, and the
// tiled grab (tile grid, viewpoint framing per tile, the tiles handed to the destination the
// request's route gives: one assembled image, or the tile sink, tile files, the pixel callback
// and the image list).
//
// Caveats:
// - Every viewpoint of the parent support that the tiled grab re-frames is assigned back from a
//   copy taken before the first tile, also when the grab stops early.
// - A request below 1 x 1 pixel or a region without area gives no image.
// - Image formats other than 1 (RGBA) and 2 (RGB) give one byte per pixel in both ways.
#include "capture/ZelMMediaCaptureViewer.h"

#include "capture/CaptureMemory.h"
#include "capture/CaptureSettings.h"
#include "capture/CutDrawing.h"
#include "capture/GrabRequest.h"
#include "capture/HostRef.h"
#include "capture/NonGenericAllowed.h"
#include "capture/PixelFormats.h"
#include "capture/TileDestination.h"
#include "capture/TileFiles.h"
#include "capture/TileGrid.h"
#include "capture/TileRoute.h"
#include "capture/ViewpointFraming.h"
#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "host/ZelSystem.h"
#include "host/ZelViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

using ZelMMediaCapture::HostRef;
using ZelMMediaCapture::TileGrid;

struct ZelMMediaCaptureViewer::GrabArea {
    float graphicWidth = 0.0f; // graphic size of the viewer (or the bare support)
    float graphicHeight = 0.0f;
    int graphicWidthInt = 0; // the same, cut to whole pixels
    int graphicHeightInt = 0;
    float x0 = 0.0f; // capture region, viewer pixels, y downward
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    ZelPixelImageFormat drawFormat = ZelPixelImageRGBA32; // of full-size drawings
    ZelMMediaCapture::TileSettings tileSettings;          // of the tile grid
    bool fails = false;                                   // the grab gives nothing
    bool singlePass = false;                              // drawn once, else tile by tile
    ZelMMediaCapture::GrabRequest request;                // what the grab was asked for
};

namespace {

// size / region, infinite for a region without extent (no division by zero).
float ScaleFactor(int size, float region) {
    if (region == 0.0f)
        return std::numeric_limits<float>::infinity();
    return float(size) / region;
}

} // namespace

// The plan of a grab of width x height over a viewport: the graphic size, the capture region,
// the pixel depth, and whether the grab fails, draws once or draws tiles. False when there is
// nothing to draw from (no viewer or support, no graphic area).
bool ZelMMediaCaptureViewer::PlanGrab(int width, int height, const int viewport[4],
                                      GrabArea& area) const {
    // Something to draw from, and its graphic size.
    if (!_viewer && !_support)
        return false;
    if (_viewer) {
        _viewer->GetGraphicSize(&area.graphicWidth, &area.graphicHeight);
    } else {
        area.graphicWidth = _support->_width;
        area.graphicHeight = _support->_height;
    }
    if (area.graphicWidth == 0.0f && area.graphicHeight == 0.0f)
        return false;
    area.graphicWidthInt = static_cast<int>(area.graphicWidth);
    area.graphicHeightInt = static_cast<int>(area.graphicHeight);

    // The capture region; a far corner of (0, 0) means the whole graphic area.
    area.x0 = float(viewport[0]);
    area.y0 = float(viewport[1]);
    area.x1 = float(viewport[2]);
    area.y1 = float(viewport[3]);
    if (viewport[2] == 0 && viewport[3] == 0) {
        area.x1 = area.graphicWidth;
        area.y1 = area.graphicHeight;
    }

    // This grab's settings, read once: the pixel depth (RGB drawings without tiling, RGBA
    // otherwise) and the tile grid's remainder handling and corner marks.
    const ZelMMediaCapture::CaptureSettings settings = ZelMMediaCapture::ReadCaptureSettings(false);
    const bool withoutTiling = settings.withoutTiling;
    area.tileSettings = settings.tiles;
    area.drawFormat = withoutTiling ? ZelPixelImageRGB24 : ZelPixelImageRGBA32;

    // The way. A region without area or a request below one pixel gives nothing. Without
    // tiling the grab draws once. Of a viewer, a region that starts left of the graphic area
    // gives nothing, and one reaching outside it or a request no larger than the region in
    // either direction is drawn once. Anything else is drawn tile by tile.
    const float regionWidth = area.x1 - area.x0;
    const float regionHeight = area.y1 - area.y0;
    const float scaleX = ScaleFactor(width, regionWidth);
    const float scaleY = ScaleFactor(height, regionHeight);
    area.fails = !(regionWidth > 0.0f && regionHeight > 0.0f) || width < 1 || height < 1;
    area.singlePass = withoutTiling;
    if (_viewer) {
        const float wi = float(area.graphicWidthInt);
        const float hi = float(area.graphicHeightInt);
        if (area.x0 < 0.0f)
            area.fails = true;
        else if (wi < area.x0 || area.x1 < 0.0f || area.x1 > wi || area.y0 < 0.0f || hi < area.y0 ||
                 area.y1 < 0.0f || area.y1 > hi || scaleX <= 1.0f || scaleY <= 1.0f)
            area.singlePass = true;
    }
    return true;
}

ZelMMediaCapture::GrabRequest ZelMMediaCaptureViewer::FieldRequest() const {
    ZelMMediaCapture::GrabRequest request;
    std::memcpy(request.viewport, _viewport, sizeof(request.viewport));
    request.factorX = _tileFactorX;
    request.factorY = _tileFactorY;
    request.originX = _originX;
    request.originY = _originY;
    request.block = _viewpointIndex;
    request.route = ZelMMediaCapture::ChooseTileRoute(CaptureTileOptions());
    return request;
}

ZelPixelImage* ZelMMediaCaptureViewer::GrabbingViewer(int width, int height) {
    return GrabbingViewer(FieldRequest(), width, height);
}

ZelPixelImage* ZelMMediaCaptureViewer::GrabbingViewer(const ZelMMediaCapture::GrabRequest& request,
                                                      int width, int height) {
    GrabArea area;
    if (!PlanGrab(width, height, request.viewport, area))
        return nullptr;
    area.request = request;

    // The parent support, by capture mode: an off-screen copy of the viewer's support drawn
    // once, or the viewer's own support.
    ZelSupport* source = _viewer ? _viewer->GetSupport() : _support;
    ZelSupport* parent = source;
    HostRef<ZelSupport> copy; // the off-screen copy, released when the grab ends
    if (_captureMode == ZelMMediaCaptureOffScreenCopy) {
        HostRef<ZelPixelImage> full(ZelMMediaCapture::NewPixelImage(
            area.graphicWidthInt, area.graphicHeightInt, area.drawFormat));
        if (!full)
            return nullptr;
        if (source)
            copy.reset(
                createSupport(source, full.get(), nullptr, ZelMMediaCapture::NonGenericAllowed()));
        if (copy) {
            copy->_drawingScale = source->_drawingScale;
            copy->Draw();
        }
        parent = copy.get();
    }
    if (!parent)
        return nullptr;

    // The capture's background colour, the support's own saved to be put back.
    float saved[3] = {0.0f, 0.0f, 0.0f};
    if (_captureMode == ZelMMediaCaptureViewerSupport)
        parent->GetBackgroundColor(&saved[0], &saved[1], &saved[2]);
    parent->SetBackgroundColor(_backgroundColor[0], _backgroundColor[1], _backgroundColor[2]);

    // The way chosen by the plan.
    ZelPixelImage* image = nullptr;
    if (!area.fails) {
        image = area.singlePass ? GrabSinglePass(parent, area, width, height)
                                : GrabTiles(parent, area, width, height);
        if (area.singlePass && image && !DeliverDrawnOnce(request, image, width, height)) {
            image->Release();
            image = nullptr;
        }
    }

    // The support's colour back (the off-screen copy goes with its holder).
    if (_captureMode == ZelMMediaCaptureViewerSupport)
        parent->SetBackgroundColor(saved[0], saved[1], saved[2]);
    return image;
}

// The one drawing of a grab drawn once as its one tile: to the tile sink, and for a block of a
// capture in image-list mode into the block's list of one tile or its one tile file. The pixel
// callback gets no drawing of a grab drawn once. False when the destination cannot be made (no
// memory): the drawing then reached none of its receivers, so the grab fails as a tiled one
// does.
bool ZelMMediaCaptureViewer::DeliverDrawnOnce(const ZelMMediaCapture::GrabRequest& request,
                                              ZelPixelImage* image, int width, int height) {
    ZelMMediaCapture::TileRoute once;
    once.sink = request.route.sink;
    once.files = request.route.drawingListed && request.route.files;
    once.list = request.route.drawingListed && !request.route.files;
    if (!once.sink && !request.route.drawingListed)
        return true;
    ZelMMediaCapture::TileFileFailures failures;
    const std::unique_ptr<ZelMMediaCapture::TileDestination> destination(
        ZelMMediaCapture::MakeTileDestination(once, Receivers(request, width, height, failures)));
    if (!destination)
        return false;
    TileGrid grid;
    grid.columns = grid.rows = 1;
    grid.tileWidth = width;
    grid.tileHeight = height;
    destination->Prepare(grid);
    destination->Deliver(image, 1, 1);
    if (request.route.drawingListed)
        _tileColumns = _tileRows = 1;
    RecordTileFileFailures(failures);
    return true;
}

// The single-pass grab: the whole graphic area drawn once, the region cut out and resampled.
ZelPixelImage* ZelMMediaCaptureViewer::GrabSinglePass(ZelSupport* parent, const GrabArea& area,
                                                      int width, int height) {
    // The region must lie inside the graphic area, bounds included.
    const float wi = float(area.graphicWidthInt);
    const float hi = float(area.graphicHeightInt);
    if (!(0.0f <= area.x0 && area.x0 <= wi && 0.0f <= area.x1 && area.x1 <= wi && 0.0f <= area.y0 &&
          area.y0 <= hi && 0.0f <= area.y1 && area.y1 <= hi))
        return nullptr;

    // The whole graphic area, drawn.
    HostRef<ZelPixelImage> image(ZelMMediaCapture::NewPixelImage(
        area.graphicWidthInt, area.graphicHeightInt, area.drawFormat));
    if (!image)
        return nullptr;
    DrawIntoImage(parent, image.get());

    // The image format: for the setting 1 the drawing stays as drawn (RGBA, or RGB without
    // tiling).
    if (_imageFormat != 1)
        image->ChangeFormat(ZelMMediaCapture::CaptureFormat(_imageFormat));

    // The region cut out (image rows count from the bottom).
    const float H = area.graphicHeight;
    image.ReplaceWith(
        image->CreateSubImage(int(area.x0), int(H - area.y1), int(area.x1), int(H - area.y0)));

    // Resampled to the requested size.
    image.ReplaceWith(image->CreateZoomedImage(width, height, 1));
    return image.release();
}

// The scene of the parent drawn into image through a short-lived drawing support.
void ZelMMediaCaptureViewer::DrawIntoImage(ZelSupport* parent, ZelPixelImage* image) {
    HostRef<ZelSupport> drawing(
        createSupport(parent, image, nullptr, ZelMMediaCapture::NonGenericAllowed()));
    if (!drawing)
        return; // the image keeps the content it was created with
    drawing->_clearedOnCapture = 0;
    drawing->SetBlankingPolygonMode(_textBlankingMode);
    drawing->_drawingScale = parent->_drawingScale;
    drawing->Draw();
}

void ZelMMediaCaptureViewer::ReportProgress(int percent) const {
    if (_progressIndicator && _progressCallback)
        _progressCallback(percent);
}

// The memory bound and tile count of one grab of width x height over viewport with the given
// tile factors, the tiles going as route says.
ZelMMediaCapture::MemoryBound
ZelMMediaCaptureViewer::EstimateGrab(int width, int height, const int viewport[4], float factorX,
                                     float factorY,
                                     const ZelMMediaCapture::TileRoute& route) const {
    ZelMMediaCapture::MemoryBound bound;
    GrabArea area;
    if (!PlanGrab(width, height, viewport, area) || area.fails)
        return bound;
    const int b =
        ZelMMediaCapture::FormatBytesPerPixel(ZelMMediaCapture::CaptureFormat(_imageFormat));
    if (area.singlePass) {
        bound.bytes = ZelMMediaCapture::SinglePassBytes(
            area.graphicWidthInt, area.graphicHeightInt, static_cast<int>(area.x1 - area.x0),
            static_cast<int>(area.y1 - area.y0), width, height, b);
        bound.tiles = 1;
    } else {
        TileGrid grid;
        if (!ZelMMediaCapture::ComputeTileGrid(TileRequest(area, width, height, factorX, factorY),
                                               grid))
            return bound;
        // The last column and row may be wider and higher than the others; tiles drawn together
        // are drawn up to the grid's drawing size (a whole band of them for the pixel callback,
        // which gets its tiles in their order).
        int tileWidth = grid.tileWidth + (grid.shiftCorrect ? 0 : grid.remainderX);
        int tileHeight = grid.tileHeight + (grid.shiftCorrect ? 0 : grid.remainderY);
        if (DrawsInGroups(grid)) {
            const bool band = route.inOrder && grid.drawingHeight > grid.tileHeight;
            tileWidth = std::max(tileWidth, band ? width : grid.drawingWidth);
            tileHeight = std::max(tileHeight, grid.drawingHeight);
        }
        bound =
            ZelMMediaCapture::TiledGrabBound(width, height, grid.columns, grid.rows, tileWidth,
                                             tileHeight, b, route.memory, _multiThreadMode != 0);
        // Tiles delivered from drawings of several: the drawing before is still being cut (its
        // image and its tiles) while the next one is drawn.
        if (ZelMMediaCapture::JoinsTiles(grid) && !route.assembled)
            bound.bytes = ZelMMediaCapture::AddBytes(
                bound.bytes,
                ZelMMediaCapture::CutDrawingBytes(grid.drawingWidth, grid.drawingHeight, b));
    }
    if (_captureMode == ZelMMediaCaptureOffScreenCopy)
        bound.bytes = ZelMMediaCapture::AddBytes(
            bound.bytes,
            ZelMMediaCapture::DrawingBytes(area.graphicWidthInt, area.graphicHeightInt));
    return bound;
}

// The tiles a grab of width x height over viewport with the given tile factors draws: the tiled
// grab's counts and nominal tile size, or one tile of the whole size when it draws once; no
// tiles when it draws nothing.
void ZelMMediaCaptureViewer::PlanGrabTiles(int width, int height, const int viewport[4],
                                           float factorX, float factorY, int& columns, int& rows,
                                           int& tileWidth, int& tileHeight) const {
    columns = rows = tileWidth = tileHeight = 0;
    GrabArea area;
    if (!PlanGrab(width, height, viewport, area) || area.fails)
        return;
    if (area.singlePass) {
        columns = rows = 1;
        tileWidth = width;
        tileHeight = height;
        return;
    }
    TileGrid grid;
    if (!ZelMMediaCapture::ComputeTileGrid(TileRequest(area, width, height, factorX, factorY),
                                           grid))
        return;
    columns = grid.columns;
    rows = grid.rows;
    tileWidth = grid.tileWidth;
    tileHeight = grid.tileHeight;
}

// What the tile grid of a grab of width x height over the area is computed from.
ZelMMediaCapture::TileGridRequest ZelMMediaCaptureViewer::TileRequest(const GrabArea& area,
                                                                      int width, int height,
                                                                      float factorX,
                                                                      float factorY) const {
    ZelMMediaCapture::TileGridRequest request;
    request.settings = area.tileSettings;
    request.width = width;
    request.height = height;
    request.regionWidth = area.x1 - area.x0;
    request.regionHeight = area.y1 - area.y0;
    request.graphicHeight = area.graphicHeight;
    request.graphicWidth = area.graphicWidth;
    GetMaxPBufferSize(request.maxWidth, request.maxHeight);
    request.factorX = factorX;
    request.factorY = factorY;
    return request;
}

// The tiled grab: grid, destination, framing set-up, the tiles row by row from the bottom,
// then the result (assembled only).
ZelPixelImage* ZelMMediaCaptureViewer::GrabTiles(ZelSupport* parent, const GrabArea& area,
                                                 int width, int height) {
    // Settings, grid counts under the largest off-screen drawing, tile sizes.
    TileGrid grid;
    const bool hasGrid = ZelMMediaCapture::ComputeTileGrid(
        TileRequest(area, width, height, area.request.factorX, area.request.factorY), grid);
    _tileColumns = grid.columns;
    _tileRows = grid.rows;
    if (!hasGrid)
        return nullptr;

    // Where the tiles go, as the request's route says.
    const ZelMMediaCapture::TileRoute& route = area.request.route;
    ZelMMediaCapture::TileFileFailures failures;
    const std::unique_ptr<ZelMMediaCapture::TileDestination> destination(
        ZelMMediaCapture::MakeTileDestination(route,
                                              Receivers(area.request, width, height, failures)));
    if (!destination)
        return nullptr;

    // Lists of viewpoints, their copies and the 2D rectangles, before the first tile.
    ZelMMediaCapture::ViewpointFraming framing(parent, area.graphicWidth, area.graphicHeight,
                                               area.x0, area.y0, area.x1, area.y1, grid);
    if (!framing.Build())
        return nullptr; // copies could not be made: no viewpoint has been changed

    // Without an assembled result (delivered tiles, or memory short) the copies stay on this
    // thread from now on; without a result nor delivery no tile is drawn.
    const bool takesTiles = destination->Prepare(grid);
    if (!route.assembled || !takesTiles)
        _multiThreadMode = 0;
    if (takesTiles && DrawsInGroups(grid)) {
        DrawTileGroups(parent, grid, *destination, route.inOrder, framing);
    } else if (takesTiles) {
        for (int row = 1; row <= grid.rows; ++row) {
            for (int column = 1; column <= grid.columns; ++column) {
                ReportProgress(
                    ZelMMediaCapture::TileProgress(column, row, grid.columns, grid.rows));
                framing.Frame();
                const HostRef<ZelPixelImage> tile(DrawTile(parent, grid, column, row));
                destination->Deliver(tile.get(), column, row);
                framing.AfterTile();
            }
            framing.AfterRow();
        }
    }

    ZelPixelImage* image = destination->Finish();
    framing.RestoreAll();
    RecordTileFileFailures(failures);
    if (route.assembled)
        ReportProgress(100);
    return image;
}

// What the destination of a grab of width x height as request says hands its tiles to.
ZelMMediaCapture::TileReceivers
ZelMMediaCaptureViewer::Receivers(const ZelMMediaCapture::GrabRequest& request, int width,
                                  int height, ZelMMediaCapture::TileFileFailures& failures) {
    ZelMMediaCapture::TileReceivers receivers;
    receivers.width = width;
    receivers.height = height;
    receivers.imageFormat = _imageFormat;
    receivers.threads = _multiThreadMode != 0;
    receivers.request = &request;
    receivers.sink = _tileSink;
    receivers.sinkContext = _tileSinkContext;
    receivers.callback = _callbackPixel;
    receivers.xPixelSize = &_xPixelSize;
    receivers.yPixelSize = &_yPixelSize;
    receivers.list = &_imageList;
    if (request.route.files)
        receivers.directory = TileDirectory();
    receivers.failures = &failures;
    return receivers;
}

// Whether neighbouring tiles are drawn together: with a drawing size larger than a tile.
bool ZelMMediaCaptureViewer::DrawsInGroups(const TileGrid& grid) {
    return grid.drawingWidth > 0 && grid.drawingHeight > 0 &&
           (grid.drawingWidth > grid.tileWidth || grid.drawingHeight > grid.tileHeight);
}

// The tiles drawn in groups: bands of rows from the bottom, in each band groups of columns from
// the left, each group one drawing of exactly its tiles' output size at their scale, which the
// destination then takes in one piece or cut into its tiles. Receivers that take their tiles in
// their order (ordered), row by row, get the drawings of a band of several rows held until the
// band is delivered. Every destination sees the same drawings, so the tiles delivered are the
// assembled picture.
void ZelMMediaCaptureViewer::DrawTileGroups(ZelSupport* parent, const TileGrid& grid,
                                            ZelMMediaCapture::TileDestination& destination,
                                            bool ordered,
                                            ZelMMediaCapture::ViewpointFraming& framing) {
    const long long tiles = static_cast<long long>(grid.columns) * grid.rows;
    ZelPixelImage** band =
        ordered ? new (std::nothrow) ZelPixelImage*[std::size_t(grid.columns) + 1]() : nullptr;
    if (ordered && !band)
        return; // nothing is drawn without the memory to deliver it
    long long done = 0;
    ZelMMediaCapture::CutDrawing pending;
    for (int row = 1; row <= grid.rows;) {
        const int lastRow = ZelMMediaCapture::DrawingGroupEnd(grid, false, row);
        const bool inOrder = ordered && lastRow > row;
        const int y0 = ZelMMediaCapture::TileOutputY(grid, row);
        const int y1 = ZelMMediaCapture::TileOutputEnd(grid, false, lastRow);
        for (int column = 1; column <= grid.columns;) {
            const int lastColumn = ZelMMediaCapture::DrawingGroupEnd(grid, true, column);
            const int x0 = ZelMMediaCapture::TileOutputX(grid, column);
            const int x1 = ZelMMediaCapture::TileOutputEnd(grid, true, lastColumn);
            const long long count =
                static_cast<long long>(lastRow - row + 1) * (lastColumn - column + 1);
            for (long long t = 0; t < count; ++t)
                ReportProgress(static_cast<int>((done + t + 1) * 90 / tiles));
            done += count;
            // The tiles are delivered with the viewpoints framed as they were drawn.
            framing.FrameArea(x0, y0, x1, y1);
            HostRef<ZelPixelImage> drawing(DrawArea(parent, x1 - x0, y1 - y0));
            if (destination.TakesDrawings()) {
                destination.DeliverDrawing(drawing.get(), column, row, x1 - x0, y1 - y0);
            } else if (inOrder) {
                band[column] = drawing.release();
            } else {
                // The drawing before is delivered now that this one is drawn. A drawing of
                // several tiles is cut while the next is drawn; one of a single tile is that tile.
                framing.AfterArea();
                DeliverCutDrawing(pending, destination, framing);
                if (count > 1) {
                    pending.Start(drawing.get(), grid, {x0, y0, x1, y1},
                                  {column, lastColumn, row, lastRow});
                    column = lastColumn + 1;
                    continue;
                }
                framing.FrameArea(x0, y0, x1, y1);
                destination.Deliver(drawing.get(), column, row);
            }
            framing.AfterArea();
            column = lastColumn + 1;
        }
        if (inOrder) {
            DeliverCutDrawing(pending, destination, framing);
            for (int j = row; j <= lastRow; ++j) {
                int first = 1, last = 1;
                for (int i = 1; i <= grid.columns; ++i) {
                    if (i == 1 || last < i) {
                        first = i;
                        last = ZelMMediaCapture::DrawingGroupEnd(grid, true, first);
                    }
                    const int x0 = ZelMMediaCapture::TileOutputX(grid, first);
                    framing.FrameArea(x0, y0, ZelMMediaCapture::TileOutputEnd(grid, true, last),
                                      y1);
                    const HostRef<ZelPixelImage> tile(
                        ZelMMediaCapture::CutDrawingTile(band[first], grid, x0, y0, i, j));
                    destination.Deliver(tile.get(), i, j);
                    framing.AfterArea();
                }
            }
            for (int i = 1; i <= grid.columns; ++i) {
                if (band[i])
                    band[i]->Release();
                band[i] = nullptr;
            }
        }
        row = lastRow + 1;
    }
    DeliverCutDrawing(pending, destination, framing);
    delete[] band;
}

// The tiles of the drawing cut last, delivered in their order with the viewpoints framed as it
// was drawn; nothing without one.
void ZelMMediaCaptureViewer::DeliverCutDrawing(ZelMMediaCapture::CutDrawing& cut,
                                               ZelMMediaCapture::TileDestination& destination,
                                               ZelMMediaCapture::ViewpointFraming& framing) {
    if (!cut.IsPending())
        return;
    const ZelMMediaCapture::CutDrawing::Area& area = cut.GetArea();
    const ZelMMediaCapture::CutDrawing::Tiles& tiles = cut.GetTiles();
    framing.FrameArea(area.x0, area.y0, area.x1, area.y1);
    cut.Finish();
    for (int j = tiles.firstRow, k = 0; j <= tiles.lastRow; ++j)
        for (int i = tiles.firstColumn; i <= tiles.lastColumn; ++i, ++k) {
            const HostRef<ZelPixelImage> tile(cut.Take(k));
            destination.Deliver(tile.get(), i, j);
        }
    framing.AfterArea();
    cut.Clear();
}

// A drawing of width x height of the viewpoints as they are framed, converted to the capture's
// format: one reference, or null when its image cannot be made.
ZelPixelImage* ZelMMediaCaptureViewer::DrawArea(ZelSupport* parent, int width, int height) {
    HostRef<ZelPixelImage> drawing(
        ZelMMediaCapture::NewPixelImage(width, height, ZelPixelImageRGBA32));
    if (drawing) {
        DrawIntoImage(parent, drawing.get());
        if (_imageFormat != 1)
            drawing->ChangeFormat(ZelMMediaCapture::CaptureFormat(_imageFormat));
    }
    return drawing.release();
}

// One tile: drawn, converted, fitted to its output size and marked. Null when its image cannot
// be made.
ZelPixelImage* ZelMMediaCaptureViewer::DrawTile(ZelSupport* parent, const TileGrid& grid,
                                                int column, int row) {
    // The tile drawn at the nominal tile size, in the capture's format.
    HostRef<ZelPixelImage> tile(DrawArea(parent, grid.tileWidth, grid.tileHeight));
    if (!tile)
        return nullptr; // nothing is delivered; its part of the result stays zero

    // Fitted: with shift correction the partial last column and row keep the left and bottom
    // part of their drawing; without it the last column and row are stretched.
    const int cw = ZelMMediaCapture::TileOutputWidth(grid, column);
    const int ch = ZelMMediaCapture::TileOutputHeight(grid, row);
    if (grid.shiftCorrect) {
        if (cw != grid.tileWidth || ch != grid.tileHeight)
            tile.ReplaceWith(tile->CreateSubImage(0, 0, cw, ch));
    } else {
        tile.ReplaceWith(tile->CreateZoomedImage(cw, ch, 1));
    }

    // Corner marks, on the tile as it is (its own size and depth).
    if (grid.debugMarks) {
        int tw = 0, th = 0;
        tile->GetSize(tw, th);
        ZelMMediaCapture::WriteDebugMarks(tile->GetPixelsToModify(), tw, th,
                                          ZelMMediaCapture::FormatBytesPerPixel(tile->GetFormat()));
    }
    return tile.release();
}
