// The combined tile list of a multi-viewpoint capture in image-list mode: the tiles of every
// viewpoint block arranged as one grid over the result image, which they cover exactly once.
//
// The grid's cuts are the edges of every block's tiles in the whole-viewer picture, held to the
// part the result shows. Where each cell of that grid is one block tile (or the part of one
// inside a first viewport's cut), the blocks' own tiles are the list: blocks laid out as a
// regular grid, whose tiles line up across blocks, give the grid of all their tiles. Otherwise
// (blocks whose tiles do not line up, areas no block covers, a result resampled from its cut)
// the cells are cut from the finished result image, along the same cuts scaled to it.
//
// Tile (c, r) of the list, both from 0, lies in the result at x = the width of the tiles
// (0, r) ... (c - 1, r) together and y = the height of the tiles (c, 0) ... (c, r - 1) together,
// rows from the bottom: the tiles of one column are equally wide, those of one row equally high.
//
// Caveats:
// - Tiles that no cell takes stay in their block's array and are released with it.
// - With tile files every taken file is first renamed to a unique name of its own, the block
//   files that no cell took are removed, and only then are the taken files renamed to their
//   combined names: whatever the block order, no move replaces a file still to be moved, and the
//   folder holds exactly the combined grid.
#ifndef COMBINEDTILELIST_H
#define COMBINEDTILELIST_H

class ZelPixelImage;
class ZelUnicodeString;

namespace ZelMMediaCapture {

struct TileFileFailures;

// A viewpoint block's part in the combined list.
struct TileBlock {
    int left = 0; // the block's place in the whole-viewer picture, pixels, y from the bottom
    int bottom = 0;
    int width = 0;
    int height = 0;
    // Its tile grid: columns x rows tiles of tileWidth x tileHeight from its bottom-left corner,
    // the last column and row ending at the block's edges; no columns when it draws nothing.
    int columns = 0;
    int rows = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    ZelPixelImage** tiles = nullptr; // the block's tile list (one reference each), or none
};

// Where one cell of the combined grid comes from when the blocks' tiles are the list.
struct CellSource {
    int block = -1; // -1: no block
    int column = 0; // the block's tile, both from 0
    int row = 0;
    int x = 0; // the cell's bottom-left pixel in that tile (not 0 only at a cut edge)
    int y = 0;
};

// The combined grid: columns x rows cells between the edges xs and ys of the result image (the
// first edge 0, the last the result's size) and, when the blocks' tiles are the cells, where
// each cell comes from (bottom row first); otherwise the cells are cut from the result.
struct CombinedPlan {
    int columns = 0;
    int rows = 0;
    int* xs = nullptr;
    int* ys = nullptr;
    CellSource* cells = nullptr;

    CombinedPlan() = default;
    CombinedPlan(const CombinedPlan&) = delete;
    CombinedPlan& operator=(const CombinedPlan&) = delete;
    ~CombinedPlan();
    // The size of cell (c, r).
    int CellWidth(int c) const { return xs[c + 1] - xs[c]; }
    int CellHeight(int r) const { return ys[r + 1] - ys[r]; }
};

// Plans the combined grid of count blocks in a W x H whole-viewer picture whose result is the
// part cut = (left, bottom, right, top), far edges exclusive, resampled to resultWidth x
// resultHeight when its size differs. Later blocks cover earlier ones, as they are stitched.
// False when the grid has no cell or its arrays cannot be made.
bool PlanCombinedGrid(const TileBlock* blocks, int count, int W, int H, const int cut[4],
                      int resultWidth, int resultHeight, CombinedPlan& plan);

// Takes a block's tile list over: the array of columns x rows tiles becomes the block's and
// list is set to null. A list of another grid than the block's plan is released instead.
void TakeOverTileList(ZelPixelImage**& list, int columns, int rows, TileBlock& block);

// The combined list from the blocks' tiles (plan with cells): bottom row first, a tile cut where
// only its part inside the result is a cell. Tiles taken into the list leave their block's array.
// Null when the array cannot be made.
ZelPixelImage** ListFromBlockTiles(TileBlock* blocks, const CombinedPlan& plan);

// The combined list cut from the finished result image along the plan's edges. Null when the
// array cannot be made.
ZelPixelImage** ListFromPicture(ZelPixelImage* result, const CombinedPlan& plan);

// With tile files and a plan with cells: each cell's block tile file read back (and cut where
// the plan says) and moved to its combined name; files that could not be moved are counted in
// failures.
void MoveBlockTileFiles(const ZelUnicodeString& directory, const TileBlock* blocks, int count,
                        const CombinedPlan& plan, TileFileFailures& failures);

// With tile files and a plan without cells: each cell cut from the finished result image and
// written under its combined name in directory (the directory text).
void WritePictureTileFiles(ZelPixelImage* result, const ZelUnicodeString& directory,
                           const CombinedPlan& plan, TileFileFailures& failures);

// Releases the tiles left in the blocks' arrays and frees the arrays.
void ReleaseBlockTiles(TileBlock* blocks, int count);

} // namespace ZelMMediaCapture

#endif
