// The combined tile list of a multi-viewpoint capture in image-list mode.
#include "capture/CombinedTileList.h"

#include "capture/HostRef.h"
#include "capture/TileFiles.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSystem.h"
#include "host/ZelUnicodeString.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

namespace ZelMMediaCapture {

namespace {

// The edges of one direction: the cut's two and every block tile edge strictly between them,
// sorted, each once. Returns their number; edges holds room for 2 + the blocks' tiles + count.
int CollectEdges(const TileBlock* blocks, int count, bool across, int low, int high, int* edges) {
    int n = 0;
    edges[n++] = low;
    edges[n++] = high;
    for (int k = 0; k < count; ++k) {
        const TileBlock& block = blocks[k];
        if (block.columns < 1 || block.rows < 1)
            continue;
        const int start = across ? block.left : block.bottom;
        const int size = across ? block.width : block.height;
        const int tiles = across ? block.columns : block.rows;
        const int step = across ? block.tileWidth : block.tileHeight;
        for (int i = 0; i <= tiles; ++i) {
            const long long edge = i == tiles ? static_cast<long long>(start) + size
                                              : static_cast<long long>(start) + 1LL * i * step;
            if (low < edge && edge < high)
                edges[n++] = static_cast<int>(edge);
        }
    }
    std::sort(edges, edges + n);
    return static_cast<int>(std::unique(edges, edges + n) - edges);
}

// The span [first, end) of the block's tile that holds position at in one direction.
void TileSpan(int start, int size, int tiles, int step, int at, int* index, int* first, int* end) {
    int i = step > 0 ? (at - start) / step : 0;
    i = std::max(0, std::min(i, tiles - 1));
    *index = i;
    *first = start + i * step;
    *end = i == tiles - 1 ? start + size : *first + step;
}

// The source of the cell [x0, x1) x [y0, y1) of the whole-viewer picture: the last block that
// covers it, when the cell is exactly that block's tile held to the cut. False otherwise.
bool FindCellSource(const TileBlock* blocks, int count, const int cut[4], int x0, int x1, int y0,
                    int y1, CellSource& source) {
    for (int k = count - 1; k >= 0; --k) {
        const TileBlock& block = blocks[k];
        if (block.columns < 1 || block.rows < 1 || x0 < block.left ||
            x1 > block.left + block.width || y0 < block.bottom || y1 > block.bottom + block.height)
            continue;
        int tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;
        TileSpan(block.left, block.width, block.columns, block.tileWidth, x0, &source.column, &tx0,
                 &tx1);
        TileSpan(block.bottom, block.height, block.rows, block.tileHeight, y0, &source.row, &ty0,
                 &ty1);
        if (std::max(tx0, cut[0]) != x0 || std::min(tx1, cut[2]) != x1 ||
            std::max(ty0, cut[1]) != y0 || std::min(ty1, cut[3]) != y1)
            return false; // other blocks' edges cut through this tile
        source.block = k;
        source.x = x0 - tx0;
        source.y = y0 - ty0;
        return true;
    }
    return false; // no block covers the cell: it shows the background
}

// Edges of the cut moved to the result: shifted, and scaled when the result is resampled. Edges
// that fall together are kept once. Returns their number.
int MoveEdges(int* edges, int n, int low, int cutSize, int resultSize) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const long long moved =
            cutSize == resultSize ? static_cast<long long>(edges[i]) - low
                                  : (static_cast<long long>(edges[i]) - low) * resultSize / cutSize;
        if (m == 0 || moved > edges[m - 1])
            edges[m++] = static_cast<int>(moved);
    }
    edges[m - 1] = resultSize;
    return m;
}

// The candidate of a cell from the block's tiles in memory: the tile itself, taken out of the
// block's array, or its part that is the cell.
ZelPixelImage* TakeCell(TileBlock* blocks, const CellSource& source, int width, int height) {
    if (source.block < 0 || !blocks[source.block].tiles)
        return nullptr;
    TileBlock& block = blocks[source.block];
    const long long index = static_cast<long long>(source.row) * block.columns + source.column;
    ZelPixelImage* tile = block.tiles[index];
    if (!tile || tile->GetFormat() == ZelPixelImageNotCreated)
        return nullptr;
    int tw = 0, th = 0;
    tile->GetSize(tw, th);
    if (source.x == 0 && source.y == 0 && tw == width && th == height) {
        block.tiles[index] = nullptr; // now the list's
        return tile;
    }
    if (source.x + width > tw || source.y + height > th)
        return nullptr;
    return tile->CreateSubImage(source.x, source.y, source.x + width, source.y + height);
}

// With tile files: the block's file of a cell, when it reads back as a tile, renamed (or, when
// only a part of it is the cell, that part written) to a unique name of its own until every cell
// has been visited, so that no later move can replace it and it replaces no file still to be
// moved. Its staging name is left in staged.
void StageTileFile(const ZelUnicodeString& directory, const CellSource& source, int c, int r,
                   int width, int height, ZelUnicodeString& staged, TileFileFailures& failures) {
    const int k = source.block;
    HostRef<ZelPixelImage> tile(ReadBlockTileFile(directory, k, source.column + 1, source.row + 1));
    if (!tile)
        return;
    int tw = 0, th = 0;
    tile->GetSize(tw, th);
    const bool whole = source.x == 0 && source.y == 0 && tw == width && th == height;
    if (!whole) {
        if (source.x + width > tw || source.y + height > th)
            return;
        tile.ReplaceWith(
            tile->CreateSubImage(source.x, source.y, source.x + width, source.y + height));
    } else {
        tile.reset(); // only that it reads back as a tile counts
    }
    int error = 0;
    const ZelUnicodeString target = CombinedTileFileName(directory, c + 1, r + 1);
    const ZelUnicodeString temporary = ReserveTemporaryName(target, &error);
    if (temporary == "") {
        failures.Record(0, c + 1, r + 1, error);
        return;
    }
    const ZelUnicodeString from =
        BlockTileFileName(directory, k, source.column + 1, source.row + 1);
    errno = 0;
    const bool ok = whole ? ZelRenameFile(from.CastToCharPtr(), temporary.CastToCharPtr()) != 0
                          : WriteBMPPixelImage(tile.get(), temporary.CastToCharPtr(), 0) != 0;
    if (!ok) {
        failures.Record(0, c + 1, r + 1, errno ? errno : EIO);
        std::remove(temporary.CastToCharPtr());
        return;
    }
    staged = temporary;
}

// The block tile files that no cell took: none of them may stay behind, least of all under a
// combined name.
void RemoveBlockTileFiles(const ZelUnicodeString& directory, const TileBlock* blocks, int count) {
    for (int k = 0; k < count; ++k) {
        for (int j = 1; j <= blocks[k].rows; ++j)
            for (int i = 1; i <= blocks[k].columns; ++i)
                RemoveTileFile(BlockTileFileName(directory, k, i, j));
    }
}

// The staged files renamed to their cells' combined names, bottom row first.
void PlaceStagedFiles(const ZelUnicodeString& directory, const CombinedPlan& plan,
                      const ZelUnicodeString* staged, TileFileFailures& failures) {
    long long i = 0;
    for (int r = 0; r < plan.rows; ++r) {
        for (int c = 0; c < plan.columns; ++c, ++i) {
            if (staged[i] == "")
                continue;
            const ZelUnicodeString target = CombinedTileFileName(directory, c + 1, r + 1);
            errno = 0;
            if (!ZelRenameFile(staged[i].CastToCharPtr(), target.CastToCharPtr())) {
                failures.Record(0, c + 1, r + 1, errno ? errno : EIO);
                std::remove(staged[i].CastToCharPtr());
            }
        }
    }
}

std::uint64_t CellCount(const CombinedPlan& plan) {
    return static_cast<std::uint64_t>(plan.columns) * static_cast<std::uint64_t>(plan.rows);
}

/// A list of the plan's cells in row order, each made by `cell(column, row, index)`; null when
/// the list cannot be allocated.
template <typename MakeCell> ZelPixelImage** ListOfCells(const CombinedPlan& plan, MakeCell cell) {
    ZelPixelImage** list = new (std::nothrow) ZelPixelImage*[CellCount(plan)]();
    if (!list)
        return nullptr;
    long long i = 0;
    for (int r = 0; r < plan.rows; ++r)
        for (int c = 0; c < plan.columns; ++c, ++i)
            list[i] = cell(c, r, i);
    return list;
}

} // namespace

CombinedPlan::~CombinedPlan() {
    delete[] xs;
    delete[] ys;
    delete[] cells;
}

bool PlanCombinedGrid(const TileBlock* blocks, int count, int W, int H, const int cut[4],
                      int resultWidth, int resultHeight, CombinedPlan& plan) {
    const int cutWidth = cut[2] - cut[0], cutHeight = cut[3] - cut[1];
    if (W < 1 || H < 1 || cutWidth < 1 || cutHeight < 1 || resultWidth < 1 || resultHeight < 1)
        return false;
    std::uint64_t columnEdges = 2, rowEdges = 2;
    for (int k = 0; k < count; ++k) {
        if (blocks[k].columns > 0 && blocks[k].rows > 0) {
            columnEdges += static_cast<std::uint64_t>(blocks[k].columns) + 1;
            rowEdges += static_cast<std::uint64_t>(blocks[k].rows) + 1;
        }
    }
    if (columnEdges > static_cast<std::uint64_t>(INT_MAX) ||
        rowEdges > static_cast<std::uint64_t>(INT_MAX))
        return false;
    plan.xs = new (std::nothrow) int[columnEdges];
    plan.ys = new (std::nothrow) int[rowEdges];
    if (!plan.xs || !plan.ys)
        return false;
    plan.columns = CollectEdges(blocks, count, true, cut[0], cut[2], plan.xs) - 1;
    plan.rows = CollectEdges(blocks, count, false, cut[1], cut[3], plan.ys) - 1;
    if (CellCount(plan) > static_cast<std::uint64_t>(INT_MAX))
        return false;

    // The blocks' tiles are the cells when the result is the cut as it is and every cell is one
    // tile, or the part of one inside the cut.
    bool fromTiles = cutWidth == resultWidth && cutHeight == resultHeight;
    if (fromTiles) {
        plan.cells = new (std::nothrow) CellSource[CellCount(plan)];
        if (!plan.cells)
            return false;
    }
    for (int r = 0; fromTiles && r < plan.rows; ++r)
        for (int c = 0; fromTiles && c < plan.columns; ++c)
            fromTiles = FindCellSource(blocks, count, cut, plan.xs[c], plan.xs[c + 1], plan.ys[r],
                                       plan.ys[r + 1],
                                       plan.cells[static_cast<long long>(r) * plan.columns + c]);
    if (!fromTiles) {
        delete[] plan.cells;
        plan.cells = nullptr;
    }
    plan.columns = MoveEdges(plan.xs, plan.columns + 1, cut[0], cutWidth, resultWidth) - 1;
    plan.rows = MoveEdges(plan.ys, plan.rows + 1, cut[1], cutHeight, resultHeight) - 1;
    return plan.columns > 0 && plan.rows > 0;
}

void TakeOverTileList(ZelPixelImage**& list, int columns, int rows, TileBlock& block) {
    block.tiles = nullptr;
    if (list && columns == block.columns && rows == block.rows && columns > 0 && rows > 0)
        block.tiles = list;
    else
        ReleaseImageList(list,
                         static_cast<long long>(columns > 0 ? columns : 0) * (rows > 0 ? rows : 0));
    list = nullptr;
}

ZelPixelImage** ListFromBlockTiles(TileBlock* blocks, const CombinedPlan& plan) {
    if (!plan.cells)
        return nullptr;
    return ListOfCells(plan, [&](int c, int r, long long i) {
        return TakeCell(blocks, plan.cells[i], plan.CellWidth(c), plan.CellHeight(r));
    });
}

ZelPixelImage** ListFromPicture(ZelPixelImage* result, const CombinedPlan& plan) {
    if (!result)
        return nullptr;
    return ListOfCells(plan, [&](int c, int r, long long) {
        return result->CreateSubImage(plan.xs[c], plan.ys[r], plan.xs[c + 1], plan.ys[r + 1]);
    });
}

void MoveBlockTileFiles(const ZelUnicodeString& directory, const TileBlock* blocks, int count,
                        const CombinedPlan& plan, TileFileFailures& failures) {
    if (!plan.cells)
        return;
    ZelUnicodeString* staged = new (std::nothrow) ZelUnicodeString[CellCount(plan)];
    if (!staged) {
        failures.Record(0, 0, 0, ENOMEM);
        return;
    }
    long long i = 0;
    for (int r = 0; r < plan.rows; ++r)
        for (int c = 0; c < plan.columns; ++c, ++i)
            if (plan.cells[i].block >= 0)
                StageTileFile(directory, plan.cells[i], c, r, plan.CellWidth(c), plan.CellHeight(r),
                              staged[i], failures);
    RemoveBlockTileFiles(directory, blocks, count);
    PlaceStagedFiles(directory, plan, staged, failures);
    delete[] staged;
}

void WritePictureTileFiles(ZelPixelImage* result, const ZelUnicodeString& directory,
                           const CombinedPlan& plan, TileFileFailures& failures) {
    for (int r = 0; r < plan.rows; ++r) {
        for (int c = 0; c < plan.columns; ++c) {
            HostRef<ZelPixelImage> tile(
                result
                    ? result->CreateSubImage(plan.xs[c], plan.ys[r], plan.xs[c + 1], plan.ys[r + 1])
                    : nullptr);
            int error = ENOMEM;
            if (!tile || !WriteTileFile(tile.get(), directory, 0, c + 1, r + 1, &error))
                failures.Record(0, c + 1, r + 1, error);
        }
    }
}

void ReleaseBlockTiles(TileBlock* blocks, int count) {
    for (int k = 0; k < count; ++k) {
        TileBlock& block = blocks[k];
        ReleaseImageList(block.tiles, static_cast<long long>(block.columns) * block.rows);
    }
}

} // namespace ZelMMediaCapture
