// The public capture entry of ZelMMediaCaptureViewer: a plain off-screen grab, or a viewer
// that shows several viewpoints captured viewpoint block by viewpoint block. Each block is drawn
// with the other viewpoints taken out of the support and its own 3D or 2D viewpoint re-framed
// onto the whole graphic area, and stitched straight into the pixels of the whole-viewer
// result, which is then cut to the first viewport and resampled to the requested size. In
// image-list mode the blocks' tiles become one combined list that is the picture: the blocks'
// own tiles where their cuts line up and the picture is not resampled (the whole-viewer result
// is then not made), else tiles cut from the finished result; GrabTiledViewer then gives null,
// as every capture whose tiles go to the list does.
//
// A block's rectangle in the picture has whole-pixel edges, its viewpoint's rectangle scaled
// by a fractional scale has not: each block is framed at the scale of the whole picture and
// shows what a direct drawing of the whole viewer shows in that rectangle, so blocks stay
// exact at any scale. Where a block's rectangle reaches a fraction of a pixel past its
// viewpoint's, those edge pixels show its own viewpoint's picture continued, where a direct
// drawing may show the neighbour's.
//
// Caveats:
// - Every viewpoint is assigned back from a copy taken before the first block, and put back
//   into the support, after every block, also when the block's grab fails.
// - Without the memory for the whole-viewer result the blocks are still drawn (their tiles
//   still reach the callback, the list or tile files) and the result is null; a combined list
//   that must be cut from the result is then not made.
// - Each block image is released as soon as it is stitched: at most one is held at a time.
// - An entry without a viewpoint, or whose rectangle or share of the capture has no area, is
//   not captured; its area keeps the background.
// - A first viewport of zero width or height gives null: it has no size to scale from.
#include "capture/ZelMMediaCaptureViewer.h"

#include "capture/CaptureMemory.h"
#include "capture/CaptureSettings.h"
#include "capture/CombinedTileList.h"
#include "capture/GrabRequest.h"
#include "capture/HostRef.h"
#include "capture/PixelFormats.h"
#include "capture/TileFiles.h"
#include "capture/ViewerSizing.h"
#include "capture/ViewpointFraming.h"
#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelI3DMultiViewpointViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelRawCollPV.h"
#include "host/ZelSupport.h"
#include "host/ZelSystem.h"
#include "host/ZelUnicodeString.h"
#include "host/ZelViewer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

using ZelMMediaCapture::BlockPlacement;
using ZelMMediaCapture::BlockRect;
using ZelMMediaCapture::CombinedPlan;
using ZelMMediaCapture::HostRef;
using ZelMMediaCapture::TileBlock;

namespace {

// One viewpoint entry of the viewer.
struct ViewpointBlock {
    ZelViewpoint* viewpoint = nullptr; // the entry's, borrowed
    HostRef<ZelViewpoint> clone;       // its state before the capture
    BlockRect rect;                    // its rectangle before the capture
    bool reframed = false;
};

bool Is3D(const ZelViewpoint* viewpoint) {
    return viewpoint && viewpoint->IsAKindOf(Zel3DViewpoint::ClassName());
}

bool Is2D(const ZelViewpoint* viewpoint) {
    return viewpoint && viewpoint->IsAKindOf(Zel2DViewpoint::ClassName());
}

// Assigns the whole state of source to target, with the assignment of their class.
void AssignViewpoint(ZelViewpoint* target, const ZelViewpoint* source) {
    if (Is3D(target) && Is3D(source))
        *static_cast<Zel3DViewpoint*>(target) = *static_cast<const Zel3DViewpoint*>(source);
    else if (Is2D(target) && Is2D(source))
        *static_cast<Zel2DViewpoint*>(target) = *static_cast<const Zel2DViewpoint*>(source);
    else
        *target = *source;
}

void SetPixelRectangle(ZelViewpoint* viewpoint, const BlockRect& rect) {
    viewpoint->_pixelRectangle[0] = rect.x;
    viewpoint->_pixelRectangle[1] = rect.y;
    viewpoint->_pixelRectangle[2] = rect.w;
    viewpoint->_pixelRectangle[3] = rect.h;
}

ZelViewpoint* EntryViewpoint(const ZelRawCollPV& entries, int k) {
    const auto* entry = static_cast<const ZelViewpointListEntry*>(entries[k + 1]);
    return entry ? entry->_viewpoint : nullptr;
}

// The viewer's multi-viewpoint interface, one reference or null when it offers none, and its
// viewpoint entries: its list, or the duplicated list when that is empty.
ZelI3DMultiViewpointViewer* QueryViewpointEntries(ZelViewer* viewer, ZelRawCollPV& entries) {
    void* object = nullptr;
    if (viewer->QueryInterface(IID_ZelI3DMultiViewpointViewer, &object) < 0 || !object)
        return nullptr;
    auto* multiViewpoint = static_cast<ZelI3DMultiViewpointViewer*>(object);
    entries = multiViewpoint->GetViewpointList();
    if (entries.Size() == 0)
        entries = vpListViewerDup;
    return multiViewpoint;
}

// Whether image holds width x height pixels of format with pixels to write.
bool IsWritableImage(ZelPixelImage* image, int width, int height, ZelPixelImageFormat format) {
    if (!image || image->GetFormat() != format)
        return false;
    int imageWidth = 0, imageHeight = 0;
    image->GetSize(imageWidth, imageHeight);
    return imageWidth == width && imageHeight == height && image->GetPixelsToModify();
}

} // namespace

// Working values of one multi-viewpoint capture; whatever it still holds is freed with it.
struct ZelMMediaCaptureViewer::TiledCapture {
    int width = 0; // the request
    int height = 0;
    float gw = 0.0f; // graphic size
    float gh = 0.0f;
    int gwi = 0;
    int ghi = 0;
    int W = 0; // whole-viewer capture
    int H = 0;
    int b = 1; // bytes per pixel of the result
    ZelPixelImageFormat f = ZelPixelImageL8;
    std::uint64_t need = 0;
    HostRef<ZelPixelImage> result;   // the whole-viewer result
    unsigned char* pixels = nullptr; // its pixels, where the blocks are stitched; null without it
    HostRef<ZelI3DMultiViewpointViewer> multiViewpoint;
    ZelRawCollPV entries;
    int count = 0;
    ViewpointBlock* blocks = nullptr;
    TileBlock* tileBlocks = nullptr;   // image-list mode: the blocks' tile grids and lists
    CombinedPlan plan;                 // image-list mode: the combined grid
    bool listFromPicture = false;      // the combined tiles are cut from the finished result
    ZelMMediaCapture::TileRoute route; // where the blocks' tiles go
    ZelMMediaTilePlace place;          // with a tile sink: the picture the tiles are placed in

    TiledCapture() = default;
    TiledCapture(const TiledCapture&) = delete;
    TiledCapture& operator=(const TiledCapture&) = delete;
    ~TiledCapture() {
        if (tileBlocks)
            ZelMMediaCapture::ReleaseBlockTiles(tileBlocks, count);
        delete[] blocks;
        delete[] tileBlocks;
    }
};

ZelPixelImage* ZelMMediaCaptureViewer::GrabTiledViewer(int width, int height) {
    _firstViewportPending = 0;
    _imageWidth = width;
    _imageHeight = height;
    _tileFileFailures = 0;
    for (int& field : _tileFileFailure)
        field = 0;
    const ZelMMediaCapture::CaptureSettings settings =
        ZelMMediaCapture::ReadCaptureSettings(ZelMMediaCapture::IsViewportSet(_firstViewport));
    if (UsesPlainCapture(settings)) {
        // The plain capture's tiles lie in the requested picture itself, which starts zero.
        ZelMMediaCapture::GrabRequest request = FieldRequest();
        // A list of an earlier capture is the caller's: one that lists nothing (drawn in one
        // piece, or failing) reports no list rather than that one again.
        if (request.route.list) {
            _imageList = nullptr;
            _tileColumns = 0;
            _tileRows = 0;
        }
        request.place.pictureWidth = width;
        request.place.pictureHeight = height;
        request.place.cut[2] = width;
        request.place.cut[3] = height;
        return GrabbingViewer(request, width, height);
    }
    return GrabViewpointBlocks(width, height, settings.maxPixel);
}

int ZelMMediaCaptureViewer::EstimateCapture(int width, int height, unsigned long long* bytes,
                                            long long* tiles) const {
    const ZelMMediaCapture::CaptureSettings settings =
        ZelMMediaCapture::ReadCaptureSettings(ZelMMediaCapture::IsViewportSet(_firstViewport));
    ZelMMediaCapture::MemoryBound bound =
        UsesPlainCapture(settings)
            ? EstimateGrab(width, height, _viewport, _tileFactorX, _tileFactorY,
                           ZelMMediaCapture::ChooseTileRoute(CaptureTileOptions()))
            : EstimateViewpointBlocks(width, height, settings.maxPixel);
    if (bound.tiles < 1)
        bound = ZelMMediaCapture::MemoryBound();
    if (bytes)
        *bytes = bound.bytes;
    if (tiles)
        *tiles = bound.tiles;
    return bound.tiles > 0 ? 1 : 0;
}

// The bound of a capture viewpoint block by viewpoint block, step by step as
// GrabViewpointBlocks takes them: the whole-viewer result, each block's grab (whose tiles stay
// with a list in memory), then the cut and the resampling of the result.
ZelMMediaCapture::MemoryBound ZelMMediaCaptureViewer::EstimateViewpointBlocks(int width, int height,
                                                                              int maxPixel) const {
    ZelMMediaCapture::MemoryBound bound;
    float gw = 0.0f, gh = 0.0f;
    _viewer->GetGraphicSize(&gw, &gh);
    const int gwi = ZelMMediaCapture::CutToInt(gw);
    const int ghi = ZelMMediaCapture::CutToInt(gh);
    if (gwi < 1 || ghi < 1 || ZelMMediaCapture::IsViewportDegenerate(_firstViewport))
        return bound;
    const ZelMMediaCapture::PixelSize size =
        ZelMMediaCapture::WholeViewerSize(width, height, _firstViewport, gw, gh, maxPixel);
    if (size.width < 1 || size.height < 1)
        return bound;
    const int b =
        ZelMMediaCapture::FormatBytesPerPixel(ZelMMediaCapture::CaptureFormat(_imageFormat));
    const std::uint64_t result = ZelMMediaCapture::BufferBytes(b, size.width, size.height);
    ZelRawCollPV entries;
    if (!ViewpointEntries(entries))
        return bound;
    const int count = entries.Size();
    TileBlock* tileBlocks = count > 0 ? new (std::nothrow) TileBlock[count] : nullptr;
    if (count > 0 && !tileBlocks)
        return bound;
    for (int k = 0; k < count; ++k) {
        if (const ZelViewpoint* viewpoint = EntryViewpoint(entries, k))
            PlanBlockTiles({viewpoint->_pixelRectangle[0], viewpoint->_pixelRectangle[1],
                            viewpoint->_pixelRectangle[2], viewpoint->_pixelRectangle[3]},
                           size.width, size.height, gwi, ghi, tileBlocks[k]);
    }
    // In image-list mode the result is made only when the combined tiles are cut from it; the
    // list then holds a second copy of its pixels (tile files: one tile at a time). The blocks'
    // grabs are counted with their tiles listed as they are drawn, which bounds a block drawn
    // into that result as well.
    ZelMMediaCapture::TileOptions options = CaptureTileOptions();
    const ZelMMediaCapture::TileRoute grabs = ZelMMediaCapture::ChooseTileRoute(options);
    if (grabs.combinedList) {
        CombinedPlan plan;
        options.listFromPicture = PlanCombinedList(tileBlocks, count, size.width, size.height, gwi,
                                                   ghi, width, height, plan) &&
                                  !plan.cells;
    }
    const ZelMMediaCapture::TileRoute route = ZelMMediaCapture::ChooseTileRoute(options);
    // Delivered tiles that leave one at a time make the result only when memory allows: it is
    // counted for assembled blocks and for a list cut from it.
    const bool resultNeeded = route.wholeResult && (grabs.assembled || route.combinedList);
    // The blocks' lists, held until the combined list is made of them.
    const bool listed = grabs.list && !grabs.files && !options.listFromPicture;

    std::uint64_t held = resultNeeded ? result : 0, peak = held;
    for (int k = 0; k < count; ++k) {
        const ZelViewpoint* viewpoint = EntryViewpoint(entries, k);
        if (!viewpoint)
            continue;
        const BlockRect rect = {viewpoint->_pixelRectangle[0], viewpoint->_pixelRectangle[1],
                                viewpoint->_pixelRectangle[2], viewpoint->_pixelRectangle[3]};
        const BlockPlacement place =
            ZelMMediaCapture::PlaceBlock(size.width, size.height, gwi, ghi, rect);
        if (rect.w < 1 || rect.h < 1 || place.width < 1 || place.height < 1)
            continue;
        int viewport[4];
        ZelMMediaCapture::BlockViewport(ghi, rect, viewport);
        const ZelMMediaCapture::TileFactors factors =
            ZelMMediaCapture::BlockTileFactors(place.width, place.height, size.width, size.height);
        ZelMMediaCapture::MemoryBound block =
            EstimateGrab(place.width, place.height, viewport, factors.x, factors.y, grabs);
        // An assembled block drawn tile by tile goes straight into the whole-viewer result:
        // it makes no image of its own.
        const bool tiled = tileBlocks[k].columns * static_cast<long long>(tileBlocks[k].rows) > 1;
        if (resultNeeded && grabs.assembled && tiled)
            block.bytes -=
                std::min(block.bytes, ZelMMediaCapture::BufferBytes(b, place.width, place.height));
        bound.tiles += block.tiles;
        peak = std::max(peak, ZelMMediaCapture::AddBytes(held, block.bytes));
        if (listed)
            held = ZelMMediaCapture::AddBytes(held, block.bytes);
    }
    delete[] tileBlocks;
    if (options.listFromPicture && !route.combinedFiles && resultNeeded)
        peak = std::max(
            peak, ZelMMediaCapture::AddBytes(ZelMMediaCapture::BufferBytes(b, width, height),
                                             ZelMMediaCapture::BufferBytes(b, width, height)));
    if (resultNeeded) {
        // The cut replaces the result, the resampled image replaces the cut.
        int cut[4];
        int cutWidth = size.width, cutHeight = size.height;
        std::uint64_t afterCut = held;
        if (ZelMMediaCapture::FirstViewportCut(_firstViewport, gwi, ghi, size.width, size.height,
                                               cut)) {
            cutWidth = cut[2] - cut[0];
            cutHeight = cut[3] - cut[1];
            const std::uint64_t part = ZelMMediaCapture::BufferBytes(b, cutWidth, cutHeight);
            peak = std::max(peak, ZelMMediaCapture::AddBytes(held, part));
            afterCut = ZelMMediaCapture::AddBytes(held - result, part);
        }
        if (cutWidth != width || cutHeight != height)
            peak = std::max(peak, ZelMMediaCapture::AddBytes(
                                      afterCut, ZelMMediaCapture::ZoomBytes(cutWidth, cutHeight,
                                                                            width, height, b)));
    }
    bound.bytes = peak;
    return bound;
}

bool ZelMMediaCaptureViewer::UsesPlainCapture(
    const ZelMMediaCapture::CaptureSettings& settings) const {
    if (settings.withoutTiling || !_viewer)
        return true;
    const Zel3DViewpoint* main = _viewer->GetMain3DViewpoint();
    return !main || main->_pixelRectangle[2] < 1 || main->_pixelRectangle[3] < 1;
}

ZelPixelImage* ZelMMediaCaptureViewer::GrabViewpointBlocks(int width, int height, int maxPixel) {
    TiledCapture capture;
    capture.width = width;
    capture.height = height;
    _viewer->GetGraphicSize(&capture.gw, &capture.gh);
    capture.gwi = ZelMMediaCapture::CutToInt(capture.gw);
    capture.ghi = ZelMMediaCapture::CutToInt(capture.gh);
    if (capture.gwi < 1 || capture.ghi < 1)
        return nullptr; // no graphic area to place blocks in
    if (ZelMMediaCapture::IsViewportDegenerate(_firstViewport))
        return nullptr;
    const ZelMMediaCapture::PixelSize size = ZelMMediaCapture::WholeViewerSize(
        width, height, _firstViewport, capture.gw, capture.gh, maxPixel);
    if (size.width < 1 || size.height < 1)
        return nullptr;
    capture.W = size.width;
    capture.H = size.height;

    if (!PrepareViewpointBlocks(capture))
        return nullptr;
    // In image-list mode the combined grid is known before the first block: whether the blocks'
    // own tiles will be its cells, or the cells are cut from the result, which is then made.
    // Where the tiles go follows from it, once for every block.
    ZelMMediaCapture::TileOptions options = CaptureTileOptions();
    options.blocks = true;
    if (options.list)
        options.listFromPicture =
            PlanCombinedList(capture.tileBlocks, capture.count, capture.W, capture.H, capture.gwi,
                             capture.ghi, width, height, capture.plan) &&
            !capture.plan.cells;
    capture.listFromPicture = options.listFromPicture;
    capture.route = ZelMMediaCapture::ChooseTileRoute(options);
    if (capture.route.sink)
        PrepareBlockPlace(capture);
    else if (capture.route.wholeResult)
        PrepareBlockBuffer(capture);
    // Each block hands its grab a request of its own: the object's fields stay the caller's.
    for (int k = 0; k < capture.count; ++k)
        CaptureViewpointBlock(capture, k);
    capture.multiViewpoint.reset();
    FinishResult(capture);
    if (!capture.route.combinedList)
        return capture.result.release();
    BuildCombinedList(capture);
    return nullptr; // the tiles are the picture
}

// The combined grid of a capture in image-list mode over blocks planned in a W x H
// whole-viewer picture whose result is width x height: the cut of a first viewport, or all.
bool ZelMMediaCaptureViewer::PlanCombinedList(const TileBlock* blocks, int count, int W, int H,
                                              int gwi, int ghi, int width, int height,
                                              CombinedPlan& plan) const {
    int cut[4] = {0, 0, W, H};
    ZelMMediaCapture::FirstViewportCut(_firstViewport, gwi, ghi, W, H, cut);
    return ZelMMediaCapture::PlanCombinedGrid(blocks, count, W, H, cut, width, height, plan);
}

// The place of a block in the W x H whole-viewer picture and the tile grid its grab draws
// there: the grid of the tiled grab, or one tile of the block's size when it draws once.
void ZelMMediaCaptureViewer::PlanBlockTiles(const BlockRect& rect, int W, int H, int gwi, int ghi,
                                            TileBlock& tiles) const {
    tiles = TileBlock();
    if (rect.w < 1 || rect.h < 1)
        return;
    const BlockPlacement place = ZelMMediaCapture::PlaceBlock(W, H, gwi, ghi, rect);
    if (place.width < 1 || place.height < 1)
        return;
    tiles.left = place.originX;
    tiles.bottom = H - place.fromTop - place.height;
    tiles.width = place.width;
    tiles.height = place.height;
    int viewport[4];
    ZelMMediaCapture::BlockViewport(ghi, rect, viewport);
    const ZelMMediaCapture::TileFactors factors =
        ZelMMediaCapture::BlockTileFactors(place.width, place.height, W, H);
    PlanGrabTiles(place.width, place.height, viewport, factors.x, factors.y, tiles.columns,
                  tiles.rows, tiles.tileWidth, tiles.tileHeight);
}

// The viewer's viewpoint entries: its multi-viewpoint list, or the duplicated list when that
// is empty. False when the viewer offers no multi-viewpoint interface.
bool ZelMMediaCaptureViewer::ViewpointEntries(ZelRawCollPV& entries) const {
    const HostRef<ZelI3DMultiViewpointViewer> multiViewpoint(
        QueryViewpointEntries(_viewer, entries));
    return static_cast<bool>(multiViewpoint);
}

// The whole-viewer result, made only with more free memory than its pixels need, and filled
// with the background. The blocks are stitched straight into its pixels: a separate buffer
// copied into it at the end would give the same bytes at twice the memory and one more pass.
void ZelMMediaCaptureViewer::PrepareBlockBuffer(TiledCapture& capture) {
    capture.b =
        ZelMMediaCapture::FormatBytesPerPixel(ZelMMediaCapture::CaptureFormat(_imageFormat));
    capture.f = ZelMMediaCapture::CaptureFormat(_imageFormat);
    capture.need = ZelMMediaCapture::BufferBytes(capture.b, capture.W, capture.H);
    unsigned long amount = 0;
    if (GetFreeMemory(&amount) == 0 && static_cast<std::uint64_t>(amount) > capture.need &&
        capture.need <= static_cast<std::uint64_t>(SIZE_MAX))
        capture.result.reset(new (std::nothrow) ZelPixelImage(capture.W, capture.H, capture.f));
    if (!IsWritableImage(capture.result.get(), capture.W, capture.H, capture.f)) {
        capture.result.reset();
        return;
    }
    capture.pixels = capture.result->GetPixelsToModify();
    unsigned char pixel[4];
    ZelMMediaCapture::BackgroundPixel(capture.b, _backgroundColor, pixel);
    ZelMMediaCapture::FillWithPixel(capture.pixels, capture.need, capture.b, pixel);
}

// With a tile sink the blocks' tiles are placed in the whole-viewer picture instead of being
// stitched into it: the picture's size, its background, and the part the result is cut from.
void ZelMMediaCaptureViewer::PrepareBlockPlace(TiledCapture& capture) const {
    ZelMMediaTilePlace& place = capture.place;
    place = ZelMMediaTilePlace();
    place.pictureWidth = capture.W;
    place.pictureHeight = capture.H;
    ZelMMediaCapture::BackgroundPixel(
        ZelMMediaCapture::FormatBytesPerPixel(ZelMMediaCapture::CaptureFormat(_imageFormat)),
        _backgroundColor, place.background);
    if (!ZelMMediaCapture::FirstViewportCut(_firstViewport, capture.gwi, capture.ghi, capture.W,
                                            capture.H, place.cut)) {
        place.cut[0] = 0;
        place.cut[1] = 0;
        place.cut[2] = capture.W;
        place.cut[3] = capture.H;
    }
}

bool ZelMMediaCaptureViewer::PrepareViewpointBlocks(TiledCapture& capture) {
    capture.multiViewpoint.reset(QueryViewpointEntries(_viewer, capture.entries));
    if (!capture.multiViewpoint)
        return false;
    const int count = capture.entries.Size();
    if (count < 1)
        return true;
    capture.blocks = new (std::nothrow) ViewpointBlock[count];
    capture.tileBlocks = new (std::nothrow) TileBlock[count];
    if (!capture.blocks || !capture.tileBlocks)
        return false;
    capture.count = count;
    for (int k = 0; k < count; ++k) {
        ZelViewpoint* viewpoint = EntryViewpoint(capture.entries, k);
        if (!viewpoint)
            continue;
        ViewpointBlock& block = capture.blocks[k];
        block.rect = {viewpoint->_pixelRectangle[0], viewpoint->_pixelRectangle[1],
                      viewpoint->_pixelRectangle[2], viewpoint->_pixelRectangle[3]};
        block.clone.reset(viewpoint->FullClone());
        if (!block.clone)
            return false; // a viewpoint that cannot be restored is never changed
        SetPixelRectangle(block.clone.get(), block.rect);
        block.viewpoint = viewpoint;
        PlanBlockTiles(block.rect, capture.W, capture.H, capture.gwi, capture.ghi,
                       capture.tileBlocks[k]);
    }
    return true;
}

// One viewpoint block: placed in the whole picture, drawn alone with its viewpoint re-framed
// onto the whole graphic area, stitched into the result, and the viewpoints put back.
void ZelMMediaCaptureViewer::CaptureViewpointBlock(TiledCapture& capture, int k) {
    ViewpointBlock& block = capture.blocks[k];
    if (!block.viewpoint || block.rect.w < 1 || block.rect.h < 1)
        return;
    // The block's size and origin in the whole-viewer picture.
    const BlockPlacement place =
        ZelMMediaCapture::PlaceBlock(capture.W, capture.H, capture.gwi, capture.ghi, block.rect);
    if (place.width < 1 || place.height < 1)
        return;

    // Take the other viewpoints out of the support.
    for (int j = 0; j < capture.count; ++j) {
        ZelViewpoint* other = capture.blocks[j].viewpoint;
        if (j == k || !other || other == block.viewpoint)
            continue;
        other->BeginModification();
        if (ZelSupport* support = _viewer->GetSupport())
            support->DetachViewpoint(other);
        other->EndModification(0);
    }
    ReframeBlockViewpoint(capture, k, place);

    // The block's grab: its region, its origin, its share of the tiles, its number for the
    // tile files, and where its tiles lie in the picture where its image would be stitched.
    ZelMMediaCapture::GrabRequest request;
    ZelMMediaCapture::BlockViewport(capture.ghi, block.rect, request.viewport);
    request.originX = static_cast<float>(place.originX) * _xPixelSize;
    request.originY = static_cast<float>(place.originY) * _yPixelSize;
    const ZelMMediaCapture::TileFactors factors =
        ZelMMediaCapture::BlockTileFactors(place.width, place.height, capture.W, capture.H);
    request.factorX = factors.x;
    request.factorY = factors.y;
    request.block = k;
    request.place = capture.place;
    request.place.x = place.originX;
    request.place.y = capture.H - place.fromTop - place.height;
    request.place.block = k;
    // Where its tiles go: when the combined tiles are cut from the result, the block is drawn
    // as one image for it (its tiles still go to a pixel callback, and are then stitched from
    // the block's list).
    request.route = capture.route;
    if (request.route.list) {
        // Whatever the grab leaves in the list is this block's; an earlier list is
        // the caller's.
        _imageList = nullptr;
        _tileColumns = 0;
        _tileRows = 0;
    }
    // Assembled blocks are drawn straight into the whole-viewer result where they lie.
    if (capture.pixels && request.route.assembled) {
        request.target = capture.pixels;
        request.targetBytes = capture.need;
        request.targetRowPixels = capture.W;
        request.targetBytesPerPixel = capture.b;
        request.targetOrigin =
            (std::uint64_t(capture.H - place.fromTop - place.height) * std::uint64_t(capture.W) +
             std::uint64_t(place.originX)) *
            std::uint64_t(capture.b);
    }
    HostRef<ZelPixelImage> image(GrabbingViewer(request, place.width, place.height));
    if (request.route.list) {
        TileBlock& tiles = capture.tileBlocks[k];
        ZelMMediaCapture::TakeOverTileList(_imageList, _tileColumns, _tileRows, tiles);
        if (capture.listFromPicture)
            StitchBlockTiles(capture, k);
    }

    // The block image stitched into the whole-viewer result.
    if (image && capture.pixels) {
        int imageWidth = 0, imageHeight = 0;
        image->GetSize(imageWidth, imageHeight);
        ZelMMediaCapture::StitchBlockImage(
            capture.pixels, capture.W, capture.H, capture.b, image->GetPixelsToRead(), imageWidth,
            imageHeight, ZelMMediaCapture::FormatBytesPerPixel(image->GetFormat()), place.originX,
            place.fromTop, place.width, place.height);
    }
    image.reset(); // stitched: only one block image is held at a time
    RestoreViewpoints(capture, k);
}

// The block's 3D viewpoint over the whole graphic area, framed so that the block's region
// shows at the scale of the whole picture what a direct drawing shows in the block's place.
void ZelMMediaCaptureViewer::ReframeBlockViewpoint(TiledCapture& capture, int k,
                                                   const BlockPlacement& place) {
    ViewpointBlock& block = capture.blocks[k];
    const bool is3D = Is3D(block.viewpoint);
    if (!is3D && !Is2D(block.viewpoint))
        return;
    const ZelMMediaCapture::Reframing framing = ZelMMediaCapture::ComputeReframing(
        capture.gw, capture.gh, capture.W, capture.H, block.rect, place);
    const ZelSupport* support = _viewer->GetSupport();
    ZelMMediaCapture::GraphicMapping area;
    area.width = static_cast<float>(capture.gwi);
    area.height = static_cast<float>(capture.ghi);
    area.mappingParameter = support ? support->_mappingParameter : 0.0f;
    area.drawingScale = support ? support->_drawingScale : 1.0f;
    block.reframed = true;
    if (is3D) {
        auto* viewpoint = static_cast<Zel3DViewpoint*>(block.viewpoint);
        SetPixelRectangle(viewpoint, BlockRect{});
        ZelMMediaCapture::AimAndZoom(viewpoint, framing.px, framing.py, framing.zoomScale, area);
    } else {
        // A 2D viewpoint is read in its own rectangle before it moves onto the whole area.
        ZelMMediaCapture::FrameOverArea2D(static_cast<Zel2DViewpoint*>(block.viewpoint),
                                          framing.centreX, framing.centreY, framing.heightScale,
                                          area);
    }
}

void ZelMMediaCaptureViewer::RestoreViewpoints(TiledCapture& capture, int k) {
    ViewpointBlock& block = capture.blocks[k];
    if (block.reframed) {
        block.viewpoint->BeginModification();
        AssignViewpoint(block.viewpoint, block.clone.get());
        block.viewpoint->EndModification(0);
        SetPixelRectangle(block.viewpoint, block.rect);
        block.reframed = false;
    }
    for (int j = 0; j < capture.count; ++j) {
        ViewpointBlock& other = capture.blocks[j];
        if (!other.viewpoint)
            continue;
        other.viewpoint->BeginModification();
        AssignViewpoint(other.viewpoint, other.clone.get());
        other.viewpoint->EndModification(0);
        if (j == k || other.viewpoint == block.viewpoint)
            continue;
        other.viewpoint->BeginModification();
        if (ZelSupport* support = _viewer->GetSupport())
            support->AttachViewpoint(other.viewpoint, 1);
        other.viewpoint->EndModification(0);
    }
}

void ZelMMediaCaptureViewer::FinishResult(TiledCapture& capture) {
    if (!capture.result)
        return;
    capture.pixels = nullptr; // the cut and the resampling may replace the result
    int cut[4];
    if (ZelMMediaCapture::FirstViewportCut(_firstViewport, capture.gwi, capture.ghi, capture.W,
                                           capture.H, cut))
        capture.result.ReplaceWith(capture.result->CreateSubImage(cut[0], cut[1], cut[2], cut[3]));
    int resultWidth = 0, resultHeight = 0;
    capture.result->GetSize(resultWidth, resultHeight);
    if (resultWidth != capture.width || resultHeight != capture.height)
        capture.result.ReplaceWith(
            capture.result->CreateZoomedImage(capture.width, capture.height, 1));
}

// The tiles of block k's list copied into the whole-viewer result where they lie, then given up:
// the combined tiles are cut from the result.
void ZelMMediaCaptureViewer::StitchBlockTiles(TiledCapture& capture, int k) {
    TileBlock& tiles = capture.tileBlocks[k];
    for (int row = 0; tiles.tiles && capture.pixels && row < tiles.rows; ++row) {
        for (int column = 0; column < tiles.columns; ++column) {
            const ZelPixelImage* tile =
                tiles.tiles[static_cast<long long>(row) * tiles.columns + column];
            if (!tile)
                continue;
            int tw = 0, th = 0;
            tile->GetSize(tw, th);
            const int x = tiles.left + column * tiles.tileWidth;
            const int top = tiles.bottom + row * tiles.tileHeight + th;
            ZelMMediaCapture::StitchBlockImage(
                capture.pixels, capture.W, capture.H, capture.b, tile->GetPixelsToRead(), tw, th,
                ZelMMediaCapture::FormatBytesPerPixel(tile->GetFormat()), x, capture.H - top, tw,
                th);
        }
    }
    ZelMMediaCapture::ReleaseBlockTiles(&tiles, 1);
}

void ZelMMediaCaptureViewer::BuildCombinedList(TiledCapture& capture) {
    const CombinedPlan& plan = capture.plan;
    _imageList = nullptr;
    _tileColumns = 0;
    _tileRows = 0;
    _imageWidth = capture.width;
    _imageHeight = capture.height;
    if (plan.columns < 1 || plan.rows < 1 || (!plan.cells && !capture.result))
        return; // no grid, or neither block tiles nor a result to cut it from
    ZelMMediaCapture::TileFileFailures failures;
    if (capture.route.combinedFiles) {
        // The entries stay empty: the counts describe the grid of files.
        _imageList = new (std::nothrow) ZelPixelImage*[std::size_t(plan.columns) * plan.rows]();
        if (plan.cells)
            ZelMMediaCapture::MoveBlockTileFiles(TileDirectory(), capture.tileBlocks, capture.count,
                                                 plan, failures);
        else
            ZelMMediaCapture::WritePictureTileFiles(capture.result.get(), TileDirectory(), plan,
                                                    failures);
        if (!_imageList)
            failures.Record(0, 0, 0, ENOMEM);
    } else {
        _imageList = plan.cells ? ZelMMediaCapture::ListFromBlockTiles(capture.tileBlocks, plan)
                                : ZelMMediaCapture::ListFromPicture(capture.result.get(), plan);
    }
    capture.result.reset();
    RecordTileFileFailures(failures);
    _tileColumns = _imageList ? plan.columns : 0;
    _tileRows = _imageList ? plan.rows : 0;
}
