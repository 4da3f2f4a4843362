// A drawing of several tiles being cut into its tiles on a thread of its own while the grab's
// thread draws the next drawing: the cut is a pass over the drawing's pixels that the renderer
// would otherwise wait for. The grab's thread then takes the tiles and delivers them itself, so
// receivers get them on that thread and in their order.
//
// Caveats:
// - A cut holds one reference to its drawing and one per tile until Take or Clear.
// - Without a thread the tiles are cut on the calling thread at Start, and without memory for
//   the tile list each as it is taken: the same tiles, only not overlapped with the next
//   drawing.
// - A tile that cannot be made is null (its receivers get nothing for it, as for a tile whose
//   drawing could not be made).
#ifndef CUTDRAWING_H
#define CUTDRAWING_H

#include "capture/TileGrid.h"

class ZelPixelImage;

namespace ZelMMediaCapture {

// Tile (column, row) cut from a drawing whose bottom-left pixel is the output pixel (x0, y0):
// one new reference, the drawing itself when it is that tile, or null without a drawing.
ZelPixelImage* CutDrawingTile(ZelPixelImage* drawing, const TileGrid& grid, int x0, int y0,
                              int column, int row);

class CutDrawing {
public:
    // The output rectangle of a drawing (x0, y0, x1, y1) and its tiles (first and last column,
    // first and last row).
    struct Area {
        int x0, y0, x1, y1;
    };
    struct Tiles {
        int firstColumn, lastColumn, firstRow, lastRow;
    };

    CutDrawing() = default;
    ~CutDrawing();

    // Starts cutting drawing (the cut takes its own reference) into the tiles of area; a cut
    // still pending is cleared first.
    void Start(ZelPixelImage* drawing, const TileGrid& grid, Area area, Tiles tiles);
    // Whether a cut was started and not yet cleared.
    bool IsPending() const { return _count > 0; }
    // Waits for the cut.
    void Finish();
    // Tile k of the cut (row by row from the bottom left, after Finish): its reference, handed
    // over; null when it could not be made or was taken.
    ZelPixelImage* Take(int k);
    // Releases the tiles not taken and forgets the cut.
    void Clear();

    const Area& GetArea() const { return _area; }
    const Tiles& GetTiles() const { return _tiles; }

private:
    CutDrawing(const CutDrawing&) = delete;
    CutDrawing& operator=(const CutDrawing&) = delete;
    friend class CutDrawingThread;
    void Cut();

    ZelPixelImage* _drawing = nullptr;
    TileGrid _grid{};
    Area _area{0, 0, 0, 0};
    Tiles _tiles{0, 0, 0, 0};
    ZelPixelImage** _cut = nullptr; // the tiles, null without memory for the list
    int _count = 0;
    class CutDrawingThread* _thread = nullptr;
};

} // namespace ZelMMediaCapture

#endif
