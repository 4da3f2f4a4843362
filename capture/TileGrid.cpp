// Tile grid arithmetic of the tiled off-screen grab.
#include "capture/TileGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ZelMMediaCapture {

namespace {

// int(value) for a value known to be finite and at least 1, clamped to limit.
int ClampedCount(double value, int limit) {
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.
    if (!(value >= 1.0))
        return 1;
    // The limit is tested before the cast, because converting a double outside the range of int is
    // undefined.
    if (value > double(limit))
        return limit;
    return static_cast<int>(value);
}

// Whole times divisor fits into dividend: 2500 over 1000 gives 2. The cap of INT_MAX - 1 leaves
// room for the 1 that BufferLimitMultiplier adds.
int Quotient(float dividend, int divisor) {
    double q = std::trunc(double(dividend / float(divisor)));
    return q > double(INT_MAX - 1) ? INT_MAX - 1 : static_cast<int>(q);
}

bool IsPositive(float value) {
    return std::isfinite(value) && value > 0.0f;
}

// Shift correction of one direction: whole extra tiles for a remainder above the tile size,
// then one partial tile for what is left.
void CorrectShift(int size, int tile, int& count, int& remainder) {
    // For size 11 in 4 tiles, tile is 2 and remainder 3: count becomes 5 and remainder 1, then the
    // partial tile makes count 6. A remainder equal to the tile skips this step and simply becomes
    // one more full-sized tile.
    if (remainder > tile) {
        count += remainder / tile;
        remainder = size - tile * count;
    }
    if (remainder != 0)
        count += 1;
}

// The largest drawing of one direction: the graphic area or a tile of the grid without the
// block's factors, whichever is larger, and a quarter more; no smaller than a tile and no larger
// than the largest off-screen drawing.
int DrawingSize(int size, int baseCount, int tile, float graphic, int maxDrawing) {
    // Size 4000 with baseCount 4 and graphic 800 gives base 1000 and a drawing of 1250. A
    // maxDrawing of 1024 lowers that to 1024, but a tile of 1100 would raise it again, since the
    // tile size has the last word.
    long long base = size / baseCount;
    if (std::isfinite(graphic) && graphic > float(base))
        base = graphic < float(INT_MAX / 2) ? static_cast<long long>(graphic) : INT_MAX / 2;
    long long drawing = base + base / 4;
    if (maxDrawing > 0 && drawing > maxDrawing)
        drawing = maxDrawing;
    return static_cast<int>(drawing > tile ? drawing : tile);
}

} // namespace

// The value must match exactly, in capitals; null or any other text leaves the defaults of
// TileSettings.
TileSettings TileSettingsFromValue(const char* value) {
    TileSettings settings;
    if (!value)
        return settings;
    if (std::strcmp(value, "NO") == 0) {
        settings.shiftCorrect = false;
    } else if (std::strcmp(value, "DEBUG") == 0) {
        settings.debugMarks = true;
    } else if (std::strcmp(value, "NO_DEBUG") == 0) {
        settings.shiftCorrect = false;
        settings.debugMarks = true;
    }
    return settings;
}

// A scale of 2.1 gives 3 and 2.0 gives 2. The callers pass the pixel size as limit, so there are
// never more tiles than pixels.
int ScaleCount(float scale, int limit) {
    float ceiling = static_cast<float>(std::ceil(double(scale)));
    return ClampedCount(std::trunc(double(ceiling)), limit);
}

// A maximum of 0 or less sets no limit, and a region that fits both maxima gives 1. A region of
// 2500 x 900 against 1000 x 1000 has quotients 2 and 0, so the result is 3. The larger quotient
// serves both directions.
int BufferLimitMultiplier(float regionWidth, float regionHeight, int maxWidth, int maxHeight) {
    if (maxWidth <= 0 || maxHeight <= 0)
        return 1;
    if (!(float(maxWidth) < regionWidth || float(maxHeight) < regionHeight))
        return 1;
    int qx = Quotient(regionWidth, maxWidth);
    int qy = Quotient(regionHeight, maxHeight);
    return (qx > qy ? qx : qy) + 1;
}

// The product is cut down, not rounded: 3 tiles with factor 1.5 give 4. A tiny, negative or NaN
// factor gives 1.
int FactorCount(std::int64_t count, float factor, int limit) {
    return ClampedCount(std::trunc(double(float(count) * factor)), limit);
}

bool ComputeTileGrid(const TileGridRequest& request, TileGrid& grid) {
    // Cleared first, so that a false return leaves nothing of an earlier grid, only the two
    // settings over the defaults.
    grid = TileGrid();
    grid.shiftCorrect = request.settings.shiftCorrect;
    grid.debugMarks = request.settings.debugMarks;
    const int width = request.width;
    const int height = request.height;
    if (width < 1 || height < 1 || !IsPositive(request.regionWidth) ||
        !IsPositive(request.regionHeight) || !IsPositive(request.graphicHeight))
        return false;

    // Counts: the ceiling of the scale factors, the buffer-limit multiplier, the tile factors.
    const float scaleX = float(width) / request.regionWidth;
    const float scaleY = float(height) / request.regionHeight;
    const int k = BufferLimitMultiplier(request.regionWidth, request.regionHeight, request.maxWidth,
                                        request.maxHeight);
    // The product with k is taken in 64 bits because it can exceed int; the factor 1.0 is there
    // just to clamp it to the picture size.
    const int baseColumns = FactorCount(std::int64_t(ScaleCount(scaleX, width)) * k, 1.0f, width);
    const int baseRows = FactorCount(std::int64_t(ScaleCount(scaleY, height)) * k, 1.0f, height);
    int columns = FactorCount(baseColumns, request.factorX, width);
    int rows = FactorCount(baseRows, request.factorY, height);

    // Tile sizes and remainders.
    const int tileWidth = width / columns;
    // Tile sizes are at least 1, because the counts were clamped to the pixel sizes.
    const int tileHeight = height / rows;
    int remainderX = width - tileWidth * columns;
    int remainderY = height - tileHeight * rows;
    if (grid.shiftCorrect) {
        // Tile sizes stay as they are and only the counts grow: 1000 pixels in 7 columns give
        // tiles of 142 and remainder 6, so there are now 8 columns, the last 6 wide.
        CorrectShift(width, tileWidth, columns, remainderX);
        CorrectShift(height, tileHeight, rows, remainderY);
    }
    if (std::int64_t(columns) * rows > INT_MAX)
        return false;

    grid.columns = columns;
    grid.rows = rows;
    grid.tileWidth = tileWidth;
    grid.tileHeight = tileHeight;
    grid.remainderX = remainderX;
    grid.remainderY = remainderY;
    if (grid.shiftCorrect) {
        // The region is shared out by pixels, not by the number of tiles, so the narrower last
        // tile does not change the scale: region 500, width 1000 and tile 142 give 71.
        grid.viewerTileWidth = request.regionWidth / (float(width) / float(tileWidth));
        grid.viewerTileHeight = request.regionHeight / (float(height) / float(tileHeight));
        // Cross products compare the two aspect ratios without dividing. For a 1000 x 500 picture
        // of a 400 x 400 region with tiles of 100 x 100, the tile height is 80, so the step is 80
        // too; the picture spans 800 and viewerLeft is -200.
        if (double(width) * request.regionHeight != double(height) * request.regionWidth) {
            // Steps as wide as a tile's square-pixel picture, the picture centred.
            const double step = double(grid.viewerTileHeight) * tileWidth / tileHeight;
            grid.viewerTileWidth = float(step);
            grid.viewerLeft = float((double(request.regionWidth) - step * width / tileWidth) * 0.5);
        }
    } else {
        // Here the region is split evenly by count, while the leftover pixels widen the last
        // output tile (see TileOutputWidth).
        grid.viewerTileWidth = request.regionWidth / float(columns);
        grid.viewerTileHeight = request.regionHeight / float(rows);
    }
    grid.zoomFactor = request.graphicHeight / grid.viewerTileHeight;
    if (grid.shiftCorrect && !grid.debugMarks) {
        // The counts before the tile factors are used, so factors that make tiles smaller do not
        // shrink the drawings, and one drawing can cover several tiles.
        grid.drawingWidth =
            DrawingSize(width, baseColumns, tileWidth, request.graphicWidth, request.maxWidth);
        grid.drawingHeight =
            DrawingSize(height, baseRows, tileHeight, request.graphicHeight, request.maxHeight);
        // Rows drawn together are delivered in their order through a band of drawings as wide
        // as the picture; where that band would be large, rows are drawn one by one.
        const std::uint64_t bandRows = kDrawingBandBytes / (std::uint64_t(width) * 4);
        // bandRows is how many full picture rows, at 4 bytes a pixel, fit into kDrawingBandBytes.
        if (std::uint64_t(grid.drawingHeight) > bandRows)
            grid.drawingHeight = tileHeight;
        const long long pixels =
            std::min(kDrawingPixels, static_cast<long long>(width) * height / kDrawingShare);
        GrowDrawings(width, height, pixels, request.maxWidth, request.maxHeight,
                     bandRows > std::uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(bandRows),
                     grid.drawingWidth, grid.drawingHeight);
        // Balancing comes after growing, because it lowers each limit to the smallest that keeps
        // the number of drawings.
        BalanceDrawings(grid, true);
        BalanceDrawings(grid, false);
    }
    return true;
}

// Spends the pixel budget on width first, and never makes a drawing smaller. For a 1000 x 800
// picture, 400000 pixels, a 300 x 200 drawing, bandRows 600 and no maxima, the width could be 2000
// and is cut to 1000; the height then becomes 400.
void GrowDrawings(int width, int height, long long pixels, int maxWidth, int maxHeight,
                  int bandRows, int& drawingWidth, int& drawingHeight) {
    if (drawingWidth < 1 || drawingHeight < 1 || pixels < 1)
        return;
    const auto within = [](long long size, int limit, int maximum) {
        if (size > limit)
            size = limit;
        if (maximum > 0 && size > maximum)
            size = maximum;
        return static_cast<int>(size);
    };
    drawingWidth = std::max(drawingWidth, within(pixels / drawingHeight, width, maxWidth));
    // Height grows only once a drawing spans the whole picture width, and stays within bandRows.
    if (drawingWidth >= width && drawingHeight < bandRows)
        drawingHeight = std::max(
            drawingHeight, within(pixels / drawingWidth, std::min(height, bandRows), maxHeight));
}

// Steps from the end of one group to the next; a group holds at least one tile, so the loop always
// advances.
int DrawingGroupCount(const TileGrid& grid, bool across) {
    const int count = across ? grid.columns : grid.rows;
    int groups = 0;
    for (int first = 1; first <= count; first = DrawingGroupEnd(grid, across, first) + 1)
        ++groups;
    return groups;
}

// Fewer groups than tiles in a direction means that some drawing there covers at least two tiles.
bool JoinsTiles(const TileGrid& grid) {
    return grid.drawingWidth > 0 && grid.drawingHeight > 0 &&
           (DrawingGroupCount(grid, true) < grid.columns ||
            DrawingGroupCount(grid, false) < grid.rows);
}

// Ten tiles of 100 under a limit of 800 split as 8 and 2; the search ends at 500, which splits
// them as 5 and 5. limit refers into the grid, so each trial value is seen by DrawingGroupCount.
void BalanceDrawings(TileGrid& grid, bool across) {
    int& limit = across ? grid.drawingWidth : grid.drawingHeight;
    const int groups = DrawingGroupCount(grid, across);
    // Nothing to even out with one drawing, or with a drawing per tile (whose limit still tells
    // receivers in row order how high a band of drawings may be).
    if (limit < 1 || groups < 2 || groups == (across ? grid.columns : grid.rows))
        return;
    // The fewest groups never grow as the limit does, so the smallest limit that still gives
    // that many is found by halving the range; greedy groups under it are the most even.
    const int size = TileOutputEnd(grid, across, across ? grid.columns : grid.rows);
    int low = std::max(0, size / groups - 1), high = limit; // too small, large enough
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        limit = middle;
        if (DrawingGroupCount(grid, across) == groups)
            high = middle;
        else
            low = middle;
    }
    // The last trial may have been one that was too small, so the limit is set to the smallest
    // that worked.
    limit = high;
}

// Adds tiles while their sum stays within the limit. The first tile is taken even when it alone
// exceeds it, so a limit of 0 gives one tile per drawing.
int DrawingGroupEnd(const TileGrid& grid, bool across, int first) {
    const int count = across ? grid.columns : grid.rows;
    const int limit = across ? grid.drawingWidth : grid.drawingHeight;
    long long size = across ? TileOutputWidth(grid, first) : TileOutputHeight(grid, first);
    int last = first;
    while (last < count) {
        const int next =
            across ? TileOutputWidth(grid, last + 1) : TileOutputHeight(grid, last + 1);
        if (size + next > limit)
            break;
        size += next;
        ++last;
    }
    return last;
}

// Only the last column differs. For 1000 pixels and tiles of 142, shift correction ends with an
// eighth column of 6; without it the seventh is 142 + 6 = 148.
int TileOutputWidth(const TileGrid& grid, int column) {
    if (column != grid.columns)
        return grid.tileWidth;
    if (grid.shiftCorrect)
        return grid.remainderX != 0 ? grid.remainderX : grid.tileWidth;
    return grid.tileWidth + grid.remainderX;
}

int TileOutputHeight(const TileGrid& grid, int row) {
    if (row != grid.rows)
        return grid.tileHeight;
    if (grid.shiftCorrect)
        return grid.remainderY != 0 ? grid.remainderY : grid.tileHeight;
    return grid.tileHeight + grid.remainderY;
}

// Full tile sizes suffice for the offset, because only the last tile can have another size.
int TileOutputX(const TileGrid& grid, int column) {
    return (column - 1) * grid.tileWidth;
}

int TileOutputY(const TileGrid& grid, int row) {
    return (row - 1) * grid.tileHeight;
}

// For the last column or row this is the full picture size: 7 * 142 + 6 = 1000.
int TileOutputEnd(const TileGrid& grid, bool across, int last) {
    return across ? TileOutputX(grid, last) + TileOutputWidth(grid, last)
                  : TileOutputY(grid, last) + TileOutputHeight(grid, last);
}

// Counts from 0, row by row: column 2 of row 3 in a grid of 4 columns is 2 * 4 + 1 = 9.
std::int64_t TileIndex(int column, int row, int columns) {
    return (std::int64_t(row) - 1) * columns + column - 1;
}

// The last tile gives 90, not 100. In a 4 x 3 grid, column 2 of row 3 is the tenth of 12 tiles and
// gives 75.
int TileProgress(int column, int row, int columns, int rows) {
    const std::int64_t tiles = std::int64_t(columns) * rows;
    if (tiles <= 0)
        return 0;
    return static_cast<int>((TileIndex(column, row, columns) + 1) * 90 / tiles);
}

// Column and row must be at least 1, or the unsigned factors wrap. Tiles of 100 x 50 in rows of
// 1000 pixels at 3 bytes put column 2, row 3 at (100 * 1000 + 100) * 3 = 300300.
std::uint64_t TileByteOffset(int column, int row, int tileWidth, int tileHeight, int rowPixels,
                             int bytesPerPixel) {
    const std::uint64_t firstRow = std::uint64_t(row - 1) * std::uint64_t(tileHeight);
    const std::uint64_t firstColumn = std::uint64_t(column - 1) * std::uint64_t(tileWidth);
    return (firstRow * std::uint64_t(rowPixels) + firstColumn) * std::uint64_t(bytesPerPixel);
}

// Expects rows packed without padding. In an image one pixel wide or high corners coincide, and
// the later mark wins.
void WriteDebugMarks(unsigned char* pixels, int width, int height, int bytesPerPixel) {
    if (!pixels || width < 1 || height < 1 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    struct Mark {
        int x, y;
        unsigned char pattern[4];
    };
    const Mark marks[4] = {{0, 0, {0, 0, 0, 255}},
                           {width - 1, 0, {255, 0, 0, 255}},
                           {0, height - 1, {0, 255, 0, 255}},
                           {width - 1, height - 1, {0, 0, 255, 255}}};
    for (const Mark& mark : marks) {
        unsigned char pattern[4];
        std::memcpy(pattern, mark.pattern, sizeof(pattern));
        // With one byte per pixel only the second mark would be 255; clearing it makes all four
        // corners 0.
        if (bytesPerPixel == 1)
            pattern[0] = 0;
        const std::uint64_t at =
            (std::uint64_t(mark.y) * std::uint64_t(width) + std::uint64_t(mark.x)) *
            std::uint64_t(bytesPerPixel);
        std::memcpy(pixels + at, pattern, std::size_t(bytesPerPixel));
    }
}

} // namespace ZelMMediaCapture
