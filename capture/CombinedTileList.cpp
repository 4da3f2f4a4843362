// The combined tile list of a multi-viewpoint capture in image-list mode.
#include "capture/CombinedTileList.h"

#include "capture/HostRef.h"
#include "capture/TileFiles.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSystem.h"
#include "host/ZelUnicodeString.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

namespace ZelMMediaCapture {

namespace {

int HoldToRange(int value, int count) {
    if (value < 0)
        return 0;
    if (value >= count)
        return count - 1;
    return value;
}

bool IsListed(ZelPixelImage* const* list, long long count, const ZelPixelImage* image) {
    for (long long i = 0; i < count; ++i) {
        if (list[i] == image)
            return true;
    }
    return false;
}

// The candidate of a cell from the block's tiles in memory: taken out of the block's array.
ZelPixelImage* TakeTile(TileBlock& block, int tc, int tr, ZelPixelImage* const* list,
                        long long listed) {
    const long long index = static_cast<long long>(tr) * block.columns + tc;
    ZelPixelImage* tile = block.tiles[index];
    if (!tile || tile->GetFormat() == ZelPixelImageNotCreated || IsListed(list, listed, tile))
        return nullptr;
    block.tiles[index] = nullptr; // now the list's
    return tile;
}

// With tile files: the block's file of a cell, when it reads back as a tile, renamed to a
// unique name of its own until every cell has been visited, so that no later move can replace
// it and it replaces no file still to be moved. Its staging name is left in staged.
void StageTileFile(const ZelUnicodeString& directory, int k, int tc, int tr, int c, int r,
                   ZelUnicodeString& staged, TileFileFailures& failures) {
    HostRef<ZelPixelImage> tile(ReadBlockTileFile(directory, k, tc + 1, tr + 1));
    if (!tile)
        return;
    tile.reset(); // only that it reads back as a tile counts
    int error = 0;
    const ZelUnicodeString target = CombinedTileFileName(directory, c + 1, r + 1);
    const ZelUnicodeString temporary = ReserveTemporaryName(target, &error);
    if (temporary == "") {
        failures.Record(0, c + 1, r + 1, error);
        return;
    }
    const ZelUnicodeString from = BlockTileFileName(directory, k, tc + 1, tr + 1);
    errno = 0;
    if (!ZelRenameFile(from.CastToCharPtr(), temporary.CastToCharPtr())) {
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
        if (!blocks[k].tiles)
            continue;
        for (int j = 1; j <= blocks[k].rows; ++j)
            for (int i = 1; i <= blocks[k].columns; ++i)
                RemoveTileFile(BlockTileFileName(directory, k, i, j));
    }
}

// The staged files renamed to their cells' combined names, bottom row first.
void PlaceStagedFiles(const ZelUnicodeString& directory, const CombinedGrid& grid,
                      const ZelUnicodeString* staged, TileFileFailures& failures) {
    long long i = 0;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c, ++i) {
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

} // namespace

void AddBlockToGrid(CombinedGrid& grid, TileBlock* blocks, int k, float originX, float originY) {
    // Only the first block at each origin counts: counting only origins beyond every earlier
    // one, a grid listed from its top row lost the rows of the blocks below the first.
    bool newColumn = true, newRow = true;
    for (int j = 0; j < k; ++j) {
        if (!blocks[j].captured)
            continue;
        newColumn = newColumn && blocks[j].originX != originX;
        newRow = newRow && blocks[j].originY != originY;
    }
    TileBlock& block = blocks[k];
    block.captured = true;
    block.originX = originX;
    block.originY = originY;
    if (newColumn)
        grid.columns += block.columns;
    if (newRow)
        grid.rows += block.rows;
}

void TakeOverTileList(ZelPixelImage**& list, int columns, int rows, TileBlock& block) {
    block.columns = columns > 0 ? columns : 0;
    block.rows = rows > 0 ? rows : 0;
    block.tiles = nullptr;
    if (list && block.columns > 0 && block.rows > 0)
        block.tiles = list;
    else
        delete[] list; // a list of no tile holds nothing
    list = nullptr;
}

void CellCentre(int gwi, int ghi, int columns, int rows, int c, int r, int* cx, int* cy) {
    const long long qx = columns ? static_cast<long long>(gwi) * (2LL * c + 1) / columns : 0;
    const long long qy = rows ? static_cast<long long>(ghi) * (2LL * r + 1) / rows : 0;
    *cx = static_cast<int>(0.5 * static_cast<double>(qx));
    *cy = static_cast<int>(0.5 * static_cast<double>(qy));
}

int FindCellBlock(const TileBlock* blocks, int count, int cx, int cy) {
    for (int k = 0; k < count; ++k) {
        const TileBlock& block = blocks[k];
        if (!block.tiles || block.columns < 1 || block.rows < 1)
            continue;
        const long long x = block.x, y = block.y;
        if (x <= cx && cx < x + block.w && y <= cy && cy < y + block.h)
            return k;
    }
    return -1;
}

void CellTile(const TileBlock& block, int cx, int cy, int* tc, int* tr) {
    const float u = block.w ? static_cast<float>(cx - block.x) / static_cast<float>(block.w) : 0;
    const float v = block.h ? static_cast<float>(cy - block.y) / static_cast<float>(block.h) : 0;
    *tc = HoldToRange(static_cast<int>(u * static_cast<float>(block.columns)), block.columns);
    *tr = HoldToRange(static_cast<int>(v * static_cast<float>(block.rows)), block.rows);
}

ZelPixelImage** BuildCombinedTileList(TileBlock* blocks, int count, int gwi, int ghi,
                                      const CombinedGrid& grid,
                                      const ZelUnicodeString* fileDirectory,
                                      TileFileFailures& failures) {
    if (grid.columns < 1 || grid.rows < 1)
        return nullptr;
    const std::uint64_t cells =
        static_cast<std::uint64_t>(grid.columns) * static_cast<std::uint64_t>(grid.rows);
    if (cells > static_cast<std::uint64_t>(INT_MAX))
        return nullptr;
    ZelPixelImage** list = new (std::nothrow) ZelPixelImage*[cells]();
    ZelUnicodeString* staged = fileDirectory ? new (std::nothrow) ZelUnicodeString[cells] : nullptr;
    if (!list || (fileDirectory && !staged)) {
        if (fileDirectory)
            failures.Record(0, 0, 0, ENOMEM);
        delete[] list;
        delete[] staged;
        return nullptr;
    }
    long long i = 0;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c, ++i) {
            int cx = 0, cy = 0;
            CellCentre(gwi, ghi, grid.columns, grid.rows, c, r, &cx, &cy);
            const int k = FindCellBlock(blocks, count, cx, cy);
            if (k < 0)
                continue;
            int tc = 0, tr = 0;
            CellTile(blocks[k], cx, cy, &tc, &tr);
            if (fileDirectory)
                StageTileFile(*fileDirectory, k, tc, tr, c, r, staged[i], failures);
            else
                list[i] = TakeTile(blocks[k], tc, tr, list, i);
        }
    }
    if (fileDirectory) {
        RemoveBlockTileFiles(*fileDirectory, blocks, count);
        PlaceStagedFiles(*fileDirectory, grid, staged, failures);
        delete[] staged;
    }
    return list;
}

void ReleaseBlockTiles(TileBlock* blocks, int count) {
    for (int k = 0; k < count; ++k) {
        TileBlock& block = blocks[k];
        ReleaseImageList(block.tiles, static_cast<long long>(block.columns) * block.rows);
        block.columns = 0;
        block.rows = 0;
    }
}

} // namespace ZelMMediaCapture
