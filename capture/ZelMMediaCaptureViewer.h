// ZelMMediaCaptureViewer: the picture of a 3D or 2D viewer as a ZelPixelImage of any size.
//
// One object is bound to one viewer (or, without a viewer, to one bare ZelSupport). It holds the
// options of a capture and the results of the last one. A caller constructs it, sets options,
// calls GrabTiledViewer, takes the returned image (one reference is the caller's) and, in
// image-list mode, the tile list from GetImageList, and destroys the object.
//
// Caveats:
// - The viewer, the support and the callbacks are borrowed; copies share them and the tile list.
// - The tile list and one reference to each of its images belong to the caller: release the
//   entries and free the array with delete[]. The object never frees a list it handed out.
// - The first accepted viewport (or the first capture) ends the "first viewport" state for good:
//   a viewport meant to size the whole capture must be set before the first capture.
// - While a capture runs it re-frames, detaches and restores the viewer's viewpoints and sets
//   its support's background colour; nothing else may draw or change the viewer meanwhile.
// - A capture runs on the caller's thread and returns only when every worker it started has
//   ended. A capture of a viewer of several viewpoints gives the object's own settings back as
//   the caller left them; the tile counts, the list, the sizes and the pixel sizes of the last
//   tile describe the last capture, and a capture that could not assemble one image switches
//   the multi-thread mode off for good.
#ifndef ZELMMEDIACAPTUREVIEWER_H
#define ZELMMEDIACAPTUREVIEWER_H

#include "ZelMMediaCaptureExport.h"
#include "host/ZelUnicodeString.h"

class ZelViewer;
class ZelSupport;
class ZelPixelImage;
class ZelRawCollPV;
namespace ZelMMediaCapture {
struct BlockPlacement;
struct BlockRect;
struct CaptureSettings;
struct GrabRequest;
struct CombinedPlan;
struct MemoryBound;
struct TileBlock;
class CutDrawing;
class TileDestination;
struct TileFileFailures;
struct TileGrid;
struct TileGridRequest;
struct TileOptions;
struct TileReceivers;
struct TileRoute;
class ViewpointFraming;
} // namespace ZelMMediaCapture

// The drawing support of a capture. A fixed 32-bit type: every int is a valid mode; values
// other than 0 and 1 act as 2.
enum ZelMMediaCaptureMode : int {
    ZelMMediaCaptureOffScreenCopy = 0, // a support made for the capture from the viewer's
    ZelMMediaCaptureViewerSupport = 1, // the viewer's own support, background colour restored
    ZelMMediaCaptureViewerSupportKeepColor = 2 // the viewer's own support, colour left as set
};

// Progress of a capture in percent: before each tile up to 90, then 100 once an assembled
// picture is complete.
typedef void (*ZelMMediaProgressCallback)(int percent);
// One tile of a capture in delivered mode: the tile grid's column and row counts, the tile (one
// reference for the receiver), and the tile's position in the picture in the tiles' physical
// units (their pixel size times pixels), from the bottom-left corner.
typedef void (*ZelMMediaPixelCallback)(int columns, int rows, ZelPixelImage* tile, float x,
                                       float y);

// Where a tile handed to a tile sink lies in the picture that the capture would otherwise
// assemble in memory: the whole viewer at its capture size (enlarged by a first viewport in a
// capture viewpoint by viewpoint), rows counted from the bottom.
struct ZelMMediaTilePlace {
    int x = 0;            // picture column of the tile's left edge; parts outside are dropped
    int y = 0;            // picture row of the tile's bottom edge
    int pictureWidth = 0; // the whole picture
    int pictureHeight = 0;
    int block = 0;             // viewpoint block number, 0 in a plain capture
    int cut[4] = {0, 0, 0, 0}; // the part of the picture the result is cut from: left, bottom,
                               // right, top (the whole picture without a first viewport cut)
    unsigned char background[4] = {0, 0, 0, 0}; // the bytes of a pixel no tile covers
};

// What a capture of a given size would draw and hold with the present options, viewer,
// environment and host limits, found without drawing (ZelMMediaCaptureViewer::PlanCapture).
// Sizes in pixels; a cut counts rows from the bottom like ZelMMediaTilePlace.
struct ZelMMediaCapturePlan {
    int plainCapture = 0; // 1: one off-screen grab of the region, not viewpoint block by block
    int blocks = 0;       // the grabs drawn (each reports progress from 0 to 100), 0: none
    int wholeWidth = 0;   // the whole viewer at the capture's size: the request, or enlarged by
    int wholeHeight = 0;  // a first viewport and bounded by maxPixel on its larger side
    int cut[4] = {0, 0, 0, 0}; // the first viewport's part of the whole viewer: left, bottom,
                               // right, top (the whole viewer without a first viewport)
    int pictureWidth = 0;      // the picture the tiles are placed in (ZelMMediaTilePlace): the
    int pictureHeight = 0;     // whole viewer viewpoint by viewpoint, the request in a plain one
    int maxPixel = 0;          // the bound of the whole-viewer size in force
    long long tiles = 0;       // tiles drawn
    unsigned long long memoryBytes = 0; // upper bound of the memory held at once
};

// Receives each drawn tile, borrowed for the call, with its place; context is the sink's own.
// Tiles that overlap come in the order in which the later one covers the earlier.
typedef void (*ZelMMediaTileSink)(void* context, ZelPixelImage* tile,
                                  const ZelMMediaTilePlace& place);

class ZEL_MMEDIA_EXPORT ZelMMediaCaptureViewer {
public:
    // Bound to viewer, or without one to support, or without either to the host's current
    // viewer (which may be none: every capture then gives null). mode chooses the drawing
    // support, progress receives the progress when SetProgessIndicator switches it on.
    explicit ZelMMediaCaptureViewer(ZelViewer* viewer = nullptr,
                                    ZelMMediaCaptureMode mode = ZelMMediaCaptureOffScreenCopy,
                                    ZelMMediaProgressCallback progress = nullptr,
                                    ZelSupport* support = nullptr);
    // Copies share the viewer, the support, the callbacks and the tile list; nothing is freed.
    ZelMMediaCaptureViewer(const ZelMMediaCaptureViewer& other);
    ZelMMediaCaptureViewer& operator=(const ZelMMediaCaptureViewer& other);
    virtual ~ZelMMediaCaptureViewer();

    // The picture of the viewer at width x height pixels (both at least 1), with one reference
    // for the caller, or null: when the capture fails, and in delivered mode (a pixel callback
    // or the image list), where the tiles go to the receivers instead. With a first viewport the
    // size is that of the first viewport's region, and the whole viewer is drawn larger.
    ZelPixelImage* GrabTiledViewer(int width, int height);

    // The tile list of the last capture in image-list mode (null when there is none, as after a
    // plain capture drawn in one piece, which returns its picture instead), with its grid's
    // column and row counts and the picture's size in pixels; any pointer may be null.
    // The tiles are listed bottom-left first, row after row upward; with tile files switched on
    // ("CAPTURE_VIEWER_WITH_FILES") the entries are null and the tiles are BMP files instead,
    // named from their column and row (both from 1) as "image_0_" column "_" row ".bmp".
    // The list and one reference to each tile are the caller's.
    //
    // The tiles are the picture, each pixel in exactly one tile: the tiles of one column are
    // equally wide and those of one row equally high, so tile (c, r), both from 0, lies at
    // x = the widths of tiles (0, r) ... (c - 1, r) together and y = the heights of tiles
    // (c, 0) ... (c, r - 1) together, y from the bottom. This holds for a viewer of several
    // viewpoints too (at any scale, with a first viewport: then the list covers the picture
    // of the first viewport's region); its list's picture is the one a capture without the
    // list gives. The last column and row may be narrower than the others.
    ZelPixelImage** GetImageList(int* columns, int* rows, int* width, int* height) const;
    // Non-zero: image-list mode, the tiles of later captures are kept in a list for the caller.
    void SetImageList(int on);
    // A receiver of every tile of later captures (delivered mode); null switches it off.
    void SetCallbackPixel(ZelMMediaPixelCallback callback);
    // Hands every tile to sink with its place in the picture instead of assembling the
    // picture: the capture holds no whole result (GrabTiledViewer then returns null, or the
    // one drawing of a capture drawn in one piece, which the sink also received). The tiles
    // still go to the pixel callback and the image list as set. Null switches it off.
    void SetTileSink(ZelMMediaTileSink sink, void* context);
    // Non-zero: the tile copies of an assembled capture run on worker threads.
    void SetMultiThreadMode(int mode);
    // Non-zero: progress goes to the progress callback given at construction.
    void SetProgessIndicator(int on);
    // The region of the viewer to capture, in viewer pixels from the top-left corner of its
    // graphic area, y downward; (0, 0, 0, 0) is the whole area. Ignored when xmin > xmax or
    // ymin > ymax. The first one accepted before the first capture is the first viewport: the
    // requested size is then that region's, and the whole viewer is captured at the size this
    // implies, bounded by "CAPTURE_MAX_PIXEL" (30000 pixels a side by default).
    void SetCaptureViewerViewport(int xmin, int ymin, int xmax, int ymax);
    // The background of later captures, each component from 0 to 1 (not clamped).
    void SetBackgroundColor(float red, float green, float blue);
    // The pixel format of later results and tiles: 1 (the default) RGBA, 4 bytes a pixel; 2 RGB,
    // 3 bytes; any other value one byte a pixel. These are the host's formats 3, 2 and 0.
    void SetImageFormat(int format);
    // Non-zero: labels are drawn over opaque boxes in the capture.
    void SetTextBlankingMode(int on);
    // Tile files of later captures: on 1 writes the tiles of callback and image-list captures
    // as BMP files instead of handing them over, 0 keeps them in memory, and a negative value
    // (the default) leaves that to "CAPTURE_VIEWER_WITH_FILES". directory is the text put in
    // front of every file name, as it stands (end it with a separator); null leaves it to
    // "TILING_TEMP_DIRECTORY" or the host's temporary directory.
    void SetTileFiles(int on, const char* directory);

    // Tile files of the last capture that could not be written or moved: their number, and of
    // the first one its block, column and row (as in its file name) and the C library's error
    // number its failed call left (0 when none). Any pointer may be null.
    int GetTileFileFailures(int* block, int* column, int* row, int* error) const;

    // An upper bound of the memory that GrabTiledViewer(width, height) holds at once with the
    // present options, viewer and host limits (the images, one tile drawing, the resampling
    // work), and the number of tiles it draws. Returns 1, or 0 when that capture gives nothing
    // (then both are 0). Either pointer may be null.
    int EstimateCapture(int width, int height, unsigned long long* bytes, long long* tiles) const;
    // The plan of GrabTiledViewer(width, height) as the capture itself would make it: its way,
    // its grabs, the whole viewer's size and cut, the picture its tiles are placed in, its tiles
    // and its memory bound. Returns 1, or 0 when that capture gives nothing (tiles and memory
    // are then 0; the sizes are still filled in) or plan is null.
    int PlanCapture(int width, int height, ZelMMediaCapturePlan* plan) const;
    // The bound of the whole-viewer size that a first viewport enlarges a capture to:
    // "CAPTURE_MAX_PIXEL", or 30000 pixels a side without it.
    static int GetMaxPixel();

    // Bytes that can still be reserved, from the host. Returns 0 on success, 0x80004005 when
    // freeBytes is null. The capture makes an assembled picture only with more than it needs.
    static int GetFreeMemory(unsigned long* freeBytes);

private:
    // Off-screen rendering of the capture region (GrabbingViewer.cpp and the tiled grab): as
    // request says, or as the object's own region, factors, origin and block number say.
    ZelPixelImage* GrabbingViewer(const ZelMMediaCapture::GrabRequest& request, int width,
                                  int height);
    ZelPixelImage* GrabbingViewer(int width, int height);
    ZelMMediaCapture::GrabRequest FieldRequest() const;
    struct GrabArea;
    bool PlanGrab(int width, int height, const int viewport[4], GrabArea& area) const;
    ZelMMediaCapture::MemoryBound EstimateGrab(int width, int height, const int viewport[4],
                                               float factorX, float factorY,
                                               const ZelMMediaCapture::TileRoute& route) const;
    void PlanGrabTiles(int width, int height, const int viewport[4], float factorX, float factorY,
                       int& columns, int& rows, int& tileWidth, int& tileHeight) const;
    ZelMMediaCapture::TileGridRequest TileRequest(const GrabArea& area, int width, int height,
                                                  float factorX, float factorY) const;
    void DrawIntoImage(ZelSupport* parent, ZelPixelImage* image);
    ZelPixelImage* GrabSinglePass(ZelSupport* parent, const GrabArea& area, int width, int height);
    bool DeliverDrawnOnce(const ZelMMediaCapture::GrabRequest& request, ZelPixelImage* image,
                          int width, int height);
    ZelPixelImage* GrabTiles(ZelSupport* parent, const GrabArea& area, int width, int height);
    ZelMMediaCapture::TileReceivers Receivers(const ZelMMediaCapture::GrabRequest& request,
                                              int width, int height,
                                              ZelMMediaCapture::TileFileFailures& failures);
    ZelPixelImage* DrawTile(ZelSupport* parent, const ZelMMediaCapture::TileGrid& grid, int column,
                            int row);
    static bool DrawsInGroups(const ZelMMediaCapture::TileGrid& grid);
    void DrawTileGroups(ZelSupport* parent, const ZelMMediaCapture::TileGrid& grid,
                        ZelMMediaCapture::TileDestination& destination, bool ordered,
                        ZelMMediaCapture::ViewpointFraming& framing);
    ZelPixelImage* DrawArea(ZelSupport* parent, int width, int height);
    void DeliverCutDrawing(ZelMMediaCapture::CutDrawing& cut,
                           ZelMMediaCapture::TileDestination& destination,
                           ZelMMediaCapture::ViewpointFraming& framing);
    void ReportProgress(int percent) const;
    void RecordTileFileFailure(int block, int column, int row, int error);
    void RecordTileFileFailures(const ZelMMediaCapture::TileFileFailures& failures);
    // The options that decide where the tiles of a capture go (TileRoute.h), read now.
    ZelMMediaCapture::TileOptions CaptureTileOptions() const;
    // Whether tiles go to files, and the directory text of their names (TileFiles.h).
    bool TileFilesOn() const;
    ZelUnicodeString TileDirectory() const;

    // Tiled capture driver: viewpoint blocks, stitching, combined tile list
    // (GrabTiledViewer.cpp).
    struct TiledCapture;
    bool UsesPlainCapture(const ZelMMediaCapture::CaptureSettings& settings) const;
    bool ViewpointEntries(ZelRawCollPV& entries) const;
    ZelMMediaCapture::MemoryBound EstimateViewpointBlocks(int width, int height,
                                                          int maxPixel) const;
    ZelPixelImage* GrabViewpointBlocks(int width, int height, int maxPixel);
    void PlanBlockTiles(const ZelMMediaCapture::BlockRect& rect, int W, int H, int gwi, int ghi,
                        ZelMMediaCapture::TileBlock& tiles) const;
    bool PlanCombinedList(const ZelMMediaCapture::TileBlock* blocks, int count, int W, int H,
                          int gwi, int ghi, int width, int height,
                          ZelMMediaCapture::CombinedPlan& plan) const;
    void PrepareBlockBuffer(TiledCapture& capture);
    void PrepareBlockPlace(TiledCapture& capture) const;
    bool PrepareViewpointBlocks(TiledCapture& capture);
    void CaptureViewpointBlock(TiledCapture& capture, int k);
    void ReframeBlockViewpoint(TiledCapture& capture, int k,
                               const ZelMMediaCapture::BlockPlacement& place);
    void RestoreViewpoints(TiledCapture& capture, int k);
    void FinishResult(TiledCapture& capture);
    void StitchBlockTiles(TiledCapture& capture, int k);
    void BuildCombinedList(TiledCapture& capture);

    ZelViewer* _viewer;
    int _firstViewport[4];
    int _viewport[4];
    int _firstViewportPending;
    int _progressIndicator;
    int _multiThreadMode;
    int _imageFormat;
    int _textBlankingMode;
    ZelMMediaCaptureMode _captureMode;
    float _backgroundColor[3];
    ZelMMediaProgressCallback _progressCallback;
    int _imageListMode;
    ZelMMediaPixelCallback _callbackPixel;
    ZelPixelImage** _imageList;
    int _tileColumns;
    int _tileRows;
    int _imageWidth;
    int _imageHeight;
    float _originX;
    float _originY;
    float _xPixelSize;
    float _yPixelSize;
    float _tileFactorX;
    float _tileFactorY;
    int _viewpointIndex;
    ZelSupport* _support;
    int _tileFileFailures;
    int _tileFileFailure[4]; // block, column, row, error number of the first
    ZelMMediaTileSink _tileSink;
    void* _tileSinkContext;
    int _tileFilesMode;                  // 1 files, 0 none, negative: the environment decides
    ZelUnicodeString _tileFileDirectory; // null: the environment's or the host's directory

    friend class ZelMMediaCaptureViewerTest; // test access to fields
};

#endif
