// Construction, copying, options and the free-memory query of ZelMMediaCaptureViewer.
#include "capture/ZelMMediaCaptureViewer.h"

#include "capture/NonGenericAllowed.h"
#include "capture/TileFiles.h"
#include "capture/TileRoute.h"
#include "host/ZelSystem.h"
#include "host/ZelViewer.h"

namespace {

// The value lies above the largest int, so the cast turns it negative, -2147467259, while success
// is 0.
const int kFailure = static_cast<int>(0x80004005);

} // namespace

ZelMMediaCaptureViewer::ZelMMediaCaptureViewer(ZelViewer* viewer, ZelMMediaCaptureMode mode,
                                               ZelMMediaProgressCallback progress,
                                               ZelSupport* support)
    : _viewer(nullptr), _firstViewport{0, 0, 0, 0}, _viewport{0, 0, 0, 0}, _firstViewportPending(1),
      _progressIndicator(0), _multiThreadMode(0), _imageFormat(1), _textBlankingMode(1),
      _captureMode(mode), _backgroundColor{1.0f, 1.0f, 1.0f}, _progressCallback(progress),
      _imageListMode(0), _callbackPixel(nullptr), _imageList(nullptr), _tileColumns(0),
      _tileRows(0), _imageWidth(0), _imageHeight(0), _originX(0.0f), _originY(0.0f),
      _xPixelSize(0.278f), _yPixelSize(0.278f), _tileFactorX(1.0f), _tileFactorY(1.0f),
      _viewpointIndex(0), _support(nullptr), _tileFileFailures(0), _tileFileFailure{0, 0, 0, 0},
      _tileSink(nullptr), _tileSinkContext(nullptr), _tileFilesMode(-1),
      _tileFileDirectory(nullptr) {
    // The options below are stored without a check, so the constructor cannot report a bad
    // argument; a caller sees it only in a later capture.
    ZelMMediaCapture::ReadNonGenericAllowedOnce();
    // At most one source is bound. With both arguments given, the viewer wins and _support stays
    // null, and the current viewer is looked up once, here, so a later change of it does not
    // rebind the object.
    if (viewer)
        _viewer = viewer;
    else if (support)
        _support = support;
    else
        _viewer = ZelViewer::GetCurrentViewer();
}

// Copying member by member is enough because the destructor deletes none of the raw pointers. A
// member that owned its memory would need a written copy constructor and assignment.
ZelMMediaCaptureViewer::ZelMMediaCaptureViewer(const ZelMMediaCaptureViewer& other) = default;

ZelMMediaCaptureViewer&
ZelMMediaCaptureViewer::operator=(const ZelMMediaCaptureViewer& other) = default;

ZelMMediaCaptureViewer::~ZelMMediaCaptureViewer() {
    // Borrowed: the viewer, the support and the tile list handed to the caller.
    _viewer = nullptr;
    _support = nullptr;
    _imageList = nullptr;
}

// The mode is reduced to three values: -5 becomes -1, 7 becomes 1. Each call also replaces the
// directory, so a caller changing only the mode must pass the directory again.
void ZelMMediaCaptureViewer::SetTileFiles(int on, const char* directory) {
    _tileFilesMode = on < 0 ? -1 : (on != 0 ? 1 : 0);
    _tileFileDirectory = ZelUnicodeString(directory);
}

bool ZelMMediaCaptureViewer::TileFilesOn() const {
    // A negative mode is resolved at each call, not when it is set.
    return _tileFilesMode < 0 ? ZelMMediaCapture::TileFilesEnabled() : _tileFilesMode != 0;
}

ZelUnicodeString ZelMMediaCaptureViewer::TileDirectory() const {
    return _tileFileDirectory.IsNull() ? ZelMMediaCapture::TileFileDirectory() : _tileFileDirectory;
}

ZelPixelImage** ZelMMediaCaptureViewer::GetImageList(int* columns, int* rows, int* width,
                                                     int* height) const {
    if (columns)
        *columns = _tileColumns;
    if (rows)
        *rows = _tileRows;
    if (width)
        *width = _imageWidth;
    if (height)
        *height = _imageHeight;
    // Repeated calls return the same array, so it must be released only once however often it was
    // fetched.
    return _imageList;
}

int ZelMMediaCaptureViewer::GetTileFileFailures(int* block, int* column, int* row,
                                                int* error) const {
    // The order must match that of _tileFileFailure: block, column, row, error.
    int* const out[4] = {block, column, row, error};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = _tileFileFailure[i];
    return _tileFileFailures;
}

void ZelMMediaCaptureViewer::RecordTileFileFailure(int block, int column, int row, int error) {
    // The old count is compared, so every call counts but only the first stores its place: a
    // second failure finds 1, raises it to 2 and returns.
    if (_tileFileFailures++ > 0)
        return;
    _tileFileFailure[0] = block;
    _tileFileFailure[1] = column;
    _tileFileFailure[2] = row;
    _tileFileFailure[3] = error;
}

void ZelMMediaCaptureViewer::RecordTileFileFailures(
    const ZelMMediaCapture::TileFileFailures& failures) {
    // An empty batch must stop here, or its place would be stored as a failure although the count
    // went up by one and down again.
    if (failures.count < 1)
        return;
    // This call counts one failure and the next line adds the others: from 0, a batch of 3 gives
    // 1, then 3. If failures were already recorded, only the count changes.
    RecordTileFileFailure(failures.block, failures.column, failures.row, failures.error);
    _tileFileFailures += failures.count - 1;
}

ZelMMediaCapture::TileOptions ZelMMediaCaptureViewer::CaptureTileOptions() const {
    ZelMMediaCapture::TileOptions options;
    options.callback = _callbackPixel != nullptr;
    options.list = _imageListMode != 0;
    options.sink = _tileSink != nullptr;
    // Takes the resolved answer, so users of the options need not know the negative mode.
    options.files = TileFilesOn();
    return options;
}

void ZelMMediaCaptureViewer::SetImageList(int on) {
    _imageListMode = on;
}

void ZelMMediaCaptureViewer::SetCallbackPixel(ZelMMediaPixelCallback callback) {
    _callbackPixel = callback;
}

void ZelMMediaCaptureViewer::SetTileSink(ZelMMediaTileSink sink, void* context) {
    _tileSink = sink;
    // Without a sink the context is dropped, so no stale pointer stays behind.
    _tileSinkContext = sink ? context : nullptr;
}

void ZelMMediaCaptureViewer::SetMultiThreadMode(int mode) {
    _multiThreadMode = mode;
}

void ZelMMediaCaptureViewer::SetProgessIndicator(int on) {
    _progressIndicator = on;
}

void ZelMMediaCaptureViewer::SetCaptureViewerViewport(int xmin, int ymin, int xmax, int ymax) {
    // Equal edges pass, which the whole-area value (0, 0, 0, 0) needs. A refused rectangle leaves
    // the pending flag set, so the next accepted one can still be the first.
    if (xmin > xmax || ymin > ymax)
        return;
    // After (0, 0, 100, 50) and then (10, 10, 20, 20), _firstViewport keeps the former and
    // _viewport holds the latter.
    if (_firstViewportPending) {
        _firstViewport[0] = xmin;
        _firstViewport[1] = ymin;
        _firstViewport[2] = xmax;
        _firstViewport[3] = ymax;
        _firstViewportPending = 0;
    }
    _viewport[0] = xmin;
    _viewport[1] = ymin;
    _viewport[2] = xmax;
    _viewport[3] = ymax;
}

void ZelMMediaCaptureViewer::SetBackgroundColor(float red, float green, float blue) {
    _backgroundColor[0] = red;
    _backgroundColor[1] = green;
    _backgroundColor[2] = blue;
}

void ZelMMediaCaptureViewer::SetImageFormat(int format) {
    _imageFormat = format;
}

void ZelMMediaCaptureViewer::SetTextBlankingMode(int on) {
    _textBlankingMode = on ? 1 : 0;
}

int ZelMMediaCaptureViewer::GetFreeMemory(unsigned long* freeBytes) {
    if (!freeBytes)
        return kFailure;
    // The host call takes all eight counters, though only the second is returned. Where unsigned
    // long has 32 bits, as on Windows, the result cannot exceed 4294967295 bytes.
    unsigned long counters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float fragmentation = 0.0f;
    ZelSysFragmentationControl(&counters[0], &counters[1], &counters[2], &counters[3], &counters[4],
                               &counters[5], &counters[6], &counters[7], &fragmentation);
    *freeBytes = counters[1];
    return 0;
}
