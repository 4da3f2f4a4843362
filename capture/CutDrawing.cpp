// A drawing cut into its tiles on a thread of its own (see CutDrawing.h).
#include "capture/CutDrawing.h"

#include "host/ZelPixelImage.h"
#include "host/ZelThreads.h"

#include <new>

namespace ZelMMediaCapture {

// The thread of one cut.
class CutDrawingThread : public ZelThreads {
public:
    explicit CutDrawingThread(CutDrawing& cut)
        : ZelThreads("TileCut", nullptr, -1, 0, 0), _cut(cut) {}
    // Joins while the object is still a CutDrawingThread, as Work may still be running on it.
    ~CutDrawingThread() override { Join(); }
    int Work(void*) override {
        _cut.Cut();
        return 0;
    }

private:
    CutDrawing& _cut;
};

ZelPixelImage* CutDrawingTile(ZelPixelImage* drawing, const TileGrid& grid, int x0, int y0,
                              int column, int row) {
    if (!drawing)
        return nullptr;
    // The tile's output position relative to the drawing's corner: output x 768 in a drawing with
    // x0 = 512 is cut at x = 256.
    const int x = TileOutputX(grid, column) - x0;
    const int y = TileOutputY(grid, row) - y0;
    const int cw = TileOutputWidth(grid, column);
    const int ch = TileOutputHeight(grid, row);
    int width = 0, height = 0;
    drawing->GetSize(width, height);
    // A tile that fills the drawing shares it through one more reference, so the caller releases
    // the result the same way in both cases.
    if (x == 0 && y == 0 && cw == width && ch == height) {
        drawing->AddRef();
        return drawing;
    }
    return drawing->CreateSubImage(x, y, x + cw, y + ch);
}

CutDrawing::~CutDrawing() {
    Clear();
}

void CutDrawing::Start(ZelPixelImage* drawing, const TileGrid& grid, Area area, Tiles tiles) {
    // Must come first: it joins an earlier thread, which still reads the fields overwritten below.
    Clear();
    _grid = grid;
    _area = area;
    _tiles = tiles;
    // Both ends are inclusive: columns 2 to 4 and rows 0 to 1 give 3 * 2 = 6 tiles.
    _count = (tiles.lastColumn - tiles.firstColumn + 1) * (tiles.lastRow - tiles.firstRow + 1);
    _drawing = drawing;
    if (_drawing)
        _drawing->AddRef();
    _cut = _count > 0 ? new (std::nothrow) ZelPixelImage*[_count]() : nullptr;
    if (!_cut)
        return; // Take cuts each tile when it is asked for
    // The thread starts only after every field Cut reads is set; nothing is locked, so the list is
    // the thread's until Finish.
    _thread = new (std::nothrow) CutDrawingThread(*this);
    if (_thread && !_thread->Run(0)) {
        delete _thread;
        _thread = nullptr;
    }
    if (!_thread)
        Cut();
}

void CutDrawing::Finish() {
    if (_thread) {
        _thread->Join();
        delete _thread;
        _thread = nullptr;
    }
}

ZelPixelImage* CutDrawing::Take(int k) {
    if (k < 0 || k >= _count)
        return nullptr;
    // Row by row: with 3 columns, k = 4 is the second column of the second row.
    if (!_cut) {
        // No list: the tile is cut now from the drawing still held.
        const int columns = _tiles.lastColumn - _tiles.firstColumn + 1;
        return CutDrawingTile(_drawing, _grid, _area.x0, _area.y0, _tiles.firstColumn + k % columns,
                              _tiles.firstRow + k / columns);
    }
    ZelPixelImage* tile = _cut[k];
    // The emptied slot keeps Clear from releasing a tile the caller now owns.
    _cut[k] = nullptr;
    return tile;
}

void CutDrawing::Clear() {
    // The thread must have ended before its list and drawing are released.
    Finish();
    if (_cut) {
        for (int k = 0; k < _count; ++k)
            if (_cut[k])
                _cut[k]->Release();
        delete[] _cut;
        _cut = nullptr;
    }
    if (_drawing)
        _drawing->Release();
    _drawing = nullptr;
    _count = 0;
}

void CutDrawing::Cut() {
    const int columns = _tiles.lastColumn - _tiles.firstColumn + 1;
    for (int k = 0; k < _count; ++k)
        _cut[k] = CutDrawingTile(_drawing, _grid, _area.x0, _area.y0,
                                 _tiles.firstColumn + k % columns, _tiles.firstRow + k / columns);
}

} // namespace ZelMMediaCapture
