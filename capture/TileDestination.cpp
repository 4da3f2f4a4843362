// The destinations of a tiled grab's tiles, one kind each: the assembled result, the tile sink,
// tile files, the pixel callback and the image list, and the delivery to several of them.
#include "capture/TileDestination.h"

#include "capture/GrabRequest.h"
#include "capture/HostRef.h"
#include "capture/PixelFormats.h"
#include "capture/TileCopyWorkers.h"
#include "capture/TileFiles.h"
#include "capture/TileGrid.h"
#include "capture/TileRoute.h"
#include "host/ZelPixelImage.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace ZelMMediaCapture {

TileDestination::~TileDestination() = default;

bool TileDestination::TakesDrawings() const {
    return false;
}

void TileDestination::DeliverDrawing(ZelPixelImage*, int, int, int, int) {}

ZelPixelImage* TileDestination::Finish() {
    return nullptr;
}

namespace {

// The tiled grab always draws its tiles in RGBA; the memory check of the result counts that.
constexpr int kBytesPerPixelTiled = FormatBytesPerPixel(ZelPixelImageRGBA32);

// The tiles copied into one result: the pixels the request gives (a capture viewpoint by
// viewpoint gives its whole-viewer result at the block's place) when their depth is the
// capture's, else an image of the grab's own, made only with more free memory than its pixels
// need at 4 bytes each. The tiles are assembled straight in those pixels: a separate buffer
// copied into the image at the end would give the same bytes at twice the memory.
class AssembledTiles : public TileDestination {
public:
    explicit AssembledTiles(const TileReceivers& receivers) : _receivers(receivers) {}
    ~AssembledTiles() override { _workers.JoinAll(); }

    bool Prepare(const TileGrid& grid) override;
    bool TakesDrawings() const override { return true; }
    void Deliver(ZelPixelImage* tile, int column, int row) override;
    void DeliverDrawing(ZelPixelImage* drawing, int column, int row, int width,
                        int height) override;
    ZelPixelImage* Finish() override;

private:
    TileReceivers _receivers;
    TileGrid _grid;
    HostRef<ZelPixelImage> _image;    // the grab's own result, when it makes one
    unsigned char* _buffer = nullptr; // the pixels the tiles are copied into
    std::uint64_t _bufferBytes = 0;
    int _rowPixels = 0;        // pixels from one row of the buffer to the next
    std::uint64_t _origin = 0; // byte offset of the grab's bottom-left pixel in the buffer
    int _bytesPerPixel = 4;
    TileCopyWorkers _workers;
};

bool AssembledTiles::Prepare(const TileGrid& grid) {
    _grid = grid;
    const int width = _receivers.width, height = _receivers.height;
    const ZelPixelImageFormat format = CaptureFormat(_receivers.imageFormat);
    const GrabRequest& request = *_receivers.request;
    _rowPixels = width;
    if (request.target && request.targetBytesPerPixel == FormatBytesPerPixel(format)) {
        _buffer = request.target;
        _bufferBytes = request.targetBytes;
        _rowPixels = request.targetRowPixels;
        _origin = request.targetOrigin;
        _bytesPerPixel = request.targetBytesPerPixel;
    } else {
        const std::uint64_t need =
            std::uint64_t(kBytesPerPixelTiled) * std::uint64_t(width) * std::uint64_t(height);
        unsigned long amount = 0;
        if (ZelMMediaCaptureViewer::GetFreeMemory(&amount) == 0 && amount > need)
            _image.reset(NewPixelImage(width, height, format));
        if (_image)
            _buffer = _image->GetPixelsToModify();
        if (!_buffer)
            _image.reset();
        // Every byte of the result is written once by the copy of its tile, zero where the tile
        // has no pixels, so the result needs no clearing beforehand.
        if (_image) {
            _bytesPerPixel = FormatBytesPerPixel(_image->GetFormat());
            _bufferBytes =
                std::uint64_t(_bytesPerPixel) * std::uint64_t(width) * std::uint64_t(height);
        }
    }
    if (!_buffer)
        return false;
    // Worker tables; without them the copies are made on this thread. Tiles are copied
    // straight from the tile image into the result, so no staging buffers are needed.
    if (_receivers.threads)
        _workers.Reserve(std::size_t(grid.columns) * std::size_t(grid.rows));
    return true;
}

void AssembledTiles::Deliver(ZelPixelImage* tile, int column, int row) {
    DeliverDrawing(tile, column, row, TileOutputWidth(_grid, column), TileOutputHeight(_grid, row));
}

// Copied on a worker or here; without a drawing its area of the result becomes zero.
void AssembledTiles::DeliverDrawing(ZelPixelImage* drawing, int column, int row, int width,
                                    int height) {
    TileCopyJob job;
    job.copyWidth = width;
    job.copyRows = height;
    job.byteOffset =
        TileByteOffset(column, row, _grid.tileWidth, _grid.tileHeight, _rowPixels, _bytesPerPixel) +
        _origin;
    job.rowPixels = _rowPixels;
    job.destination = _buffer;
    job.bytesPerPixel = _bytesPerPixel;
    job.destinationBytes = _bufferBytes;
    if (drawing)
        drawing->AddRef(); // the copy's, which it gives up
    job.tileImage = drawing;
    if (drawing && _workers.IsReserved())
        _workers.Start(std::size_t(TileIndex(column, row, _grid.columns)), job);
    else
        CopyTileRows(job);
}

// Every worker joined before the result image is handed on.
ZelPixelImage* AssembledTiles::Finish() {
    _workers.JoinAll();
    _buffer = nullptr;
    return _image.release();
}

// Each tile handed to the tile sink with its place in the sink's picture.
class SinkTiles {
public:
    explicit SinkTiles(const TileReceivers& receivers) : _receivers(receivers) {}
    void Prepare(const TileGrid& grid) {
        _tileWidth = grid.tileWidth;
        _tileHeight = grid.tileHeight;
    }
    void Deliver(ZelPixelImage* tile, int column, int row) {
        ZelMMediaTilePlace place = _receivers.request->place;
        place.x += (column - 1) * _tileWidth;
        place.y += (row - 1) * _tileHeight;
        _receivers.sink(_receivers.sinkContext, tile, place);
    }

private:
    const TileReceivers& _receivers;
    int _tileWidth = 0;
    int _tileHeight = 0;
};

// Each tile written as the tile file of the request's block, a failure recorded.
class FileTiles {
public:
    explicit FileTiles(const TileReceivers& receivers) : _receivers(receivers) {}
    void Deliver(ZelPixelImage* tile, int column, int row) {
        int error = 0;
        const int block = _receivers.request->block;
        if (!WriteTileFile(tile, _receivers.directory, block, column, row, &error))
            _receivers.failures->Record(block, column, row, error);
    }

private:
    const TileReceivers& _receivers;
};

// Each tile handed to the pixel callback with its physical position: along a row each tile
// lies one tile's physical width after the last one handed over, each row one tile's physical
// height above the last, from the request's origin.
class CallbackTiles {
public:
    explicit CallbackTiles(const TileReceivers& receivers)
        : _receivers(receivers), _x(receivers.request->originX), _y(receivers.request->originY) {}
    void Prepare(const TileGrid& grid) {
        _columns = grid.columns;
        _rows = grid.rows;
    }
    void Deliver(ZelPixelImage* tile, int row);

private:
    const TileReceivers& _receivers;
    int _columns = 0;
    int _rows = 0;
    int _row = 0;     // the row of the last position
    float _x, _y;     // the position of the next tile
    float _pw = 0.0f; // physical size of the last tile handed over
    float _ph = 0.0f;
};

void CallbackTiles::Deliver(ZelPixelImage* tile, int row) {
    if (row != _row) {
        if (_row != 0) {
            _x = _receivers.request->originX;
            _y += _ph;
        }
        _row = row;
    }
    if (tile) {
        tile->AddRef(); // the callback's
        _receivers.callback(_columns, _rows, tile, _x, _y);
        int tw = 0, th = 0;
        tile->GetSize(tw, th);
        _pw = tile->GetXPixelSize() * float(tw);
        _ph = tile->GetYPixelSize() * float(th);
        *_receivers.xPixelSize = tile->GetXPixelSize();
        *_receivers.yPixelSize = tile->GetYPixelSize();
    }
    _x += _pw;
}

// A new image list of the grid's tiles, put where the receivers say (null when it cannot be
// made), holding one reference to each tile; with tile files its entries stay empty.
class ListTiles {
public:
    ListTiles(const TileReceivers& receivers, bool keepsTiles)
        : _receivers(receivers), _keepsTiles(keepsTiles) {}
    void Prepare(const TileGrid& grid) {
        _columns = grid.columns;
        ZelPixelImage**& list = *_receivers.list;
        list =
            new (std::nothrow) ZelPixelImage*[std::size_t(grid.columns) * std::size_t(grid.rows)]();
    }
    void Deliver(ZelPixelImage* tile, int column, int row) {
        ZelPixelImage** list = *_receivers.list;
        if (!_keepsTiles || !list)
            return;
        tile->AddRef(); // the list's
        list[TileIndex(column, row, _columns)] = tile;
    }

private:
    const TileReceivers& _receivers;
    bool _keepsTiles;
    int _columns = 0;
};

// The delivered tiles: each one to the tile sink, then to tile files or to the pixel callback
// and the image list, as the route says. A tile that could not be made goes nowhere (the
// callback's position still moves past it).
class DeliveredTiles : public TileDestination {
public:
    DeliveredTiles(const TileRoute& route, const TileReceivers& receivers)
        : _route(route), _receivers(receivers), _sink(_receivers), _files(_receivers),
          _callback(_receivers), _list(_receivers, !route.files) {}

    bool Prepare(const TileGrid& grid) override;
    void Deliver(ZelPixelImage* tile, int column, int row) override;

private:
    TileRoute _route;
    TileReceivers _receivers;
    SinkTiles _sink;
    FileTiles _files;
    CallbackTiles _callback;
    ListTiles _list;
};

bool DeliveredTiles::Prepare(const TileGrid& grid) {
    if (_route.sink)
        _sink.Prepare(grid);
    if (_route.callback)
        _callback.Prepare(grid);
    if (_route.list)
        _list.Prepare(grid); // when it cannot be made the tiles go only to the callback
    return true;
}

void DeliveredTiles::Deliver(ZelPixelImage* tile, int column, int row) {
    if (tile && _route.sink)
        _sink.Deliver(tile, column, row);
    if (tile && _route.files)
        _files.Deliver(tile, column, row);
    if (_route.callback)
        _callback.Deliver(tile, row); // its position moves on past a missing tile too
    if (tile && _route.list)
        _list.Deliver(tile, column, row);
}

} // namespace

TileDestination* MakeTileDestination(const TileRoute& route, const TileReceivers& receivers) {
    if (route.assembled)
        return new (std::nothrow) AssembledTiles(receivers);
    return new (std::nothrow) DeliveredTiles(route, receivers);
}

} // namespace ZelMMediaCapture
