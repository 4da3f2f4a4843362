// The combined tile list of a multi-viewpoint capture in image-list mode: the tiles of every
// viewpoint block arranged as one grid over the whole viewer.
//
// A block's columns add to the combined grid when no earlier block has its horizontal origin,
// its rows when none has its vertical origin, so viewpoints laid out as a regular grid give the
// grid of all their tiles whatever the order of their blocks. Every cell of the combined grid takes
// the tile under its centre, from the first block holding that centre; with tile files the tile's
// file is moved to the cell's combined name instead and the cell stays empty.
//
// Caveats:
// - A tile enters the combined list at most once; tiles that no cell takes stay in their
//   block's array and are released with it.
// - Cells are visited from the bottom row up and from the left. With tile files every taken file
//   is first renamed to a unique name of its own, the block files that no cell took are removed,
//   and only then are the taken files renamed to their combined names: whatever the block order,
//   no move replaces a file still to be moved, and the folder holds exactly the combined grid.
#ifndef COMBINEDTILELIST_H
#define COMBINEDTILELIST_H

class ZelPixelImage;
class ZelUnicodeString;

namespace ZelMMediaCapture {

struct TileFileFailures;

// A viewpoint block's part in the combined list.
struct TileBlock {
    int x = 0; // rectangle in viewer pixels, y upward from the bottom edge
    int y = 0;
    int w = 0;
    int h = 0;
    ZelPixelImage** tiles = nullptr; // the block's tile list (one reference each), or none
    int columns = 0;
    int rows = 0;
    bool captured = false; // added to the combined grid, with its origin:
    float originX = 0.0f;
    float originY = 0.0f;
};

// Columns and rows of the combined grid, grown block by block.
struct CombinedGrid {
    int columns = 0;
    int rows = 0;
};

// Adds the captured block k, with its origin and its grid counts (already taken over), to the
// combined grid; the blocks before k are those added earlier.
void AddBlockToGrid(CombinedGrid& grid, TileBlock* blocks, int k, float originX, float originY);

// Takes a block's tile list over: the array of columns x rows tiles becomes the block's and
// list is set to null. The counts are the block's also without a list (its tiles then count
// in the combined grid as empty cells).
void TakeOverTileList(ZelPixelImage**& list, int columns, int rows, TileBlock& block);

// Centre of the combined cell (c, r), both from 0, in viewer pixels (y upward) of a gwi x ghi
// area cut into columns x rows cells.
void CellCentre(int gwi, int ghi, int columns, int rows, int c, int r, int* cx, int* cy);

// The lowest block with a tile list whose rectangle holds (cx, cy), or -1.
int FindCellBlock(const TileBlock* blocks, int count, int cx, int cy);

// The tile (column tc, row tr, from 0) of block under (cx, cy), held to the block's grid.
void CellTile(const TileBlock& block, int cx, int cy, int* tc, int* tr);

// Builds the combined list of grid.columns x grid.rows entries over a gwi x ghi area, bottom
// row first. With a directory (tile files on) each cell's block tile file is read back and moved
// to its combined name, the entries stay null, and files that could not be moved are counted in
// failures. Tiles taken into the list leave their block's array. Null when the array cannot be
// made or the grid is empty.
ZelPixelImage** BuildCombinedTileList(TileBlock* blocks, int count, int gwi, int ghi,
                                      const CombinedGrid& grid,
                                      const ZelUnicodeString* fileDirectory,
                                      TileFileFailures& failures);

// Releases the tiles left in the blocks' arrays and frees the arrays.
void ReleaseBlockTiles(TileBlock* blocks, int count);

} // namespace ZelMMediaCapture

#endif
