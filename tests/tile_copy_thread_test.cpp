// Tile copies into the result buffer, on worker threads and on the calling thread: the copy of
// one job (rows, overlaps, depth mismatches, buffer bounds, the tile's reference), the worker
// table (names, the bound on live workers, results byte-identical to single-thread copies),
// and tiled captures with workers against the same captures without them.
#include "capture/PixelFormats.h"
#include "capture/TileCopyThread.h"
#include "capture/TileCopyWorkers.h"
#include "capture/TileGrid.h"
#include "support/GrabbingViewerAccess.h"
#include "support/ScopedEnv.h"
#include "support/TileRequests.h"

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

// A tile whose every byte tells its tile, row, column and channel.
ZelPixelImage* PatternTile(int width, int height, ZelPixelImageFormat format, int seed) {
    ZelPixelImage* tile = new ZelPixelImage(width, height, format);
    const int b = FormatBytesPerPixel(format);
    unsigned char* pixels = tile->GetPixelsToModify();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < b; ++c)
                pixels[(y * width + x) * b + c] =
                    static_cast<unsigned char>(seed * 31 + y * 7 + x * 3 + c + 1);
    return tile;
}

// The job of tile (column, row) of a grid into buffer.
TileCopyJob JobFor(const TileGrid& grid, int column, int row, int width, int b,
                   std::vector<unsigned char>& buffer, ZelPixelImage* tile) {
    TileCopyJob job;
    job.copyWidth = TileOutputWidth(grid, column);
    job.copyRows = TileOutputHeight(grid, row);
    job.byteOffset = TileByteOffset(column, row, grid.tileWidth, grid.tileHeight, width, b);
    job.rowPixels = width;
    job.tileImage = tile;
    job.destination = buffer.data();
    job.bytesPerPixel = b;
    job.destinationBytes = buffer.size();
    return job;
}

TileGrid GridFor(int width, int height, float region) {
    TileGrid grid;
    EXPECT_TRUE(ComputeTileGrid(RegionRequest(width, height, region, region, region), grid));
    return grid;
}

// Assembles a whole grid of pattern tiles, on workers or on this thread.
std::vector<unsigned char> Assemble(const TileGrid& grid, int width, int height,
                                    ZelPixelImageFormat format, bool workers) {
    const int b = FormatBytesPerPixel(format);
    std::vector<unsigned char> buffer(std::size_t(width) * height * 4, 0);
    TileCopyWorkers table;
    if (workers) {
        EXPECT_TRUE(table.Reserve(std::size_t(grid.columns) * grid.rows));
    }
    for (int row = 1; row <= grid.rows; ++row)
        for (int column = 1; column <= grid.columns; ++column) {
            ZelPixelImage* tile =
                PatternTile(TileOutputWidth(grid, column), TileOutputHeight(grid, row), format,
                            int(TileIndex(column, row, grid.columns)));
            TileCopyJob job = JobFor(grid, column, row, width, b, buffer, tile);
            if (workers)
                table.Start(std::size_t(TileIndex(column, row, grid.columns)), job);
            else
                CopyTileRows(job);
        }
    table.JoinAll();
    return buffer;
}

// A job over a buffer of 0xEE bytes: the tile of tw x th pixels (null: none) into the rectangle
// of cw x ch pixels at (1, 1) of an 8 x 6 buffer with b bytes per pixel and 16 guard bytes.
struct CopyCase {
    const char* name;
    int tileWidth, tileHeight; // 0: no tile
    ZelPixelImageFormat format;
    int copyWidth, copyRows;
    int copiedColumns, copiedRows; // the overlap that comes from the tile
};

// The rectangle gets the overlap with the tile and zero elsewhere; nothing outside it changes:
// the whole tile, a tile larger than its place (an uncut partial tile), a smaller one (an
// unstretched last tile), a tile of another depth, no tile at all.
TEST(TileCopy, TheRectangleIsWrittenOnceAndNothingElse) {
    const CopyCase cases[] = {
        {"tile of its place's size", 4, 3, ZelPixelImageRGBA32, 4, 3, 4, 3},
        {"uncut tile larger than its place", 6, 5, ZelPixelImageRGBA32, 2, 1, 2, 1},
        {"unstretched tile smaller than its place", 3, 2, ZelPixelImageRGBA32, 5, 4, 3, 2},
        {"tile of another depth", 3, 2, ZelPixelImageRGB24, 3, 2, 0, 0},
        {"no tile", 0, 0, ZelPixelImageRGBA32, 3, 2, 0, 0},
    };
    const int width = 8, height = 6, b = 4;
    for (const CopyCase& c : cases) {
        std::vector<unsigned char> buffer(width * height * b + 16, 0xEE);
        ZelPixelImage* tile =
            c.tileWidth ? PatternTile(c.tileWidth, c.tileHeight, c.format, 1) : nullptr;
        if (tile)
            tile->AddRef(); // kept to read it and to count the copy's release
        TileCopyJob job;
        job.copyWidth = c.copyWidth;
        job.copyRows = c.copyRows;
        job.byteOffset = (1 * width + 1) * b;
        job.rowPixels = width;
        job.tileImage = tile;
        job.destination = buffer.data();
        job.bytesPerPixel = b;
        job.destinationBytes = std::uint64_t(width) * height * b;
        CopyTileRows(job);
        EXPECT_EQ(job.tileImage, nullptr) << c.name;
        const unsigned char* source = tile ? tile->GetPixelsToRead() : nullptr;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* at = &buffer[(y * width + x) * b];
                const bool inRectangle =
                    x >= 1 && x < 1 + c.copyWidth && y >= 1 && y < 1 + c.copyRows;
                const bool copied =
                    x >= 1 && x < 1 + c.copiedColumns && y >= 1 && y < 1 + c.copiedRows;
                std::vector<unsigned char> expected(b, inRectangle ? 0 : 0xEE);
                if (copied)
                    expected.assign(source + ((y - 1) * c.tileWidth + x - 1) * b,
                                    source + ((y - 1) * c.tileWidth + x) * b);
                EXPECT_EQ(std::vector<unsigned char>(at, at + b), expected)
                    << c.name << " at " << x << "," << y;
            }
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(buffer[width * height * b + k], 0xEE) << c.name;
        if (tile) {
            EXPECT_EQ(tile->Release(), 0u) << c.name; // the copy released its reference
        }
    }
}

// Rows that would run past the end of the buffer are not written.
TEST(TileCopy, RowsBeyondTheBufferAreNotWritten) {
    std::vector<unsigned char> small(4 * 2 * 4 + 8, 0xEE);
    TileCopyJob job;
    job.copyWidth = 4;
    job.copyRows = 3;
    job.rowPixels = 4;
    job.tileImage = PatternTile(4, 3, ZelPixelImageRGBA32, 2);
    job.destination = small.data();
    job.bytesPerPixel = 4;
    job.destinationBytes = 4 * 2 * 4;
    CopyTileRows(job);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(small[4 * 2 * 4 + k], 0xEE);
    TileCopyJob empty; // no buffer, no tile: nothing happens
    CopyTileRows(empty);
}

TEST(TileCopyWorkers, ThreeByTwoGridStartsSixNamedWorkers) {
    const int width = 30, height = 20;
    std::vector<unsigned char> buffer(width * height * 4, 0);
    const TileGrid grid = GridFor(width, height, 10.0f); // 3 x 2 tiles of 10 x 10
    ASSERT_EQ(grid.columns, 3);
    ASSERT_EQ(grid.rows, 2);
    TileCopyWorkers table;
    ASSERT_TRUE(table.Reserve(6));
    for (int row = 1; row <= 2; ++row)
        for (int column = 1; column <= 3; ++column)
            table.Start(std::size_t(TileIndex(column, row, 3)),
                        JobFor(grid, column, row, width, 4, buffer,
                               PatternTile(10, 10, ZelPixelImageRGBA32, column + 3 * row)));
    for (std::size_t index = 0; index < 6; ++index) {
        const TileCopyThread* worker = table.WorkerAt(index);
        ASSERT_NE(worker, nullptr) << index;
        EXPECT_EQ(std::string(worker->GetName()), "MyThread " + std::to_string(index));
    }
    table.JoinAll();
    EXPECT_EQ(table.WorkerAt(0), nullptr);
    EXPECT_EQ(std::string(WorkerName(12).CastToCharPtr()), "MyThread 12");
}

// Many tiles: never more than the bound alive, and the same bytes as the single-thread copy.
TEST(TileCopyWorkers, ManyTilesAreBoundedAndByteIdentical) {
    const int width = 97, height = 61;
    const TileGrid grid = GridFor(width, height, 6.0f); // 17 x 11 tiles, partial last ones
    ASSERT_GT(std::size_t(grid.columns) * grid.rows, 4 * TileCopyWorkers::kMaxLiveWorkers);
    for (ZelPixelImageFormat format : {ZelPixelImageRGBA32, ZelPixelImageRGB24, ZelPixelImageL8}) {
        const std::vector<unsigned char> single = Assemble(grid, width, height, format, false);
        const std::vector<unsigned char> threaded = Assemble(grid, width, height, format, true);
        EXPECT_EQ(single, threaded) << "format " << format;
    }

    std::vector<unsigned char> buffer(width * height * 4, 0);
    TileCopyWorkers table;
    const std::size_t tiles = std::size_t(grid.columns) * grid.rows;
    ASSERT_TRUE(table.Reserve(tiles));
    for (int row = 1; row <= grid.rows; ++row)
        for (int column = 1; column <= grid.columns; ++column) {
            table.Start(std::size_t(TileIndex(column, row, grid.columns)),
                        JobFor(grid, column, row, width, 4, buffer,
                               PatternTile(TileOutputWidth(grid, column),
                                           TileOutputHeight(grid, row), ZelPixelImageRGBA32, 0)));
            std::size_t live = 0;
            for (std::size_t index = 0; index < tiles; ++index)
                live += table.WorkerAt(index) != nullptr;
            EXPECT_LE(live, TileCopyWorkers::kMaxLiveWorkers);
        }
    table.JoinAll();
}

// Without tables every tile is copied on the calling thread.
TEST(TileCopyWorkers, WithoutTablesTheCopyIsMadeHere) {
    std::vector<unsigned char> buffer(4 * 4 * 4, 0);
    TileCopyWorkers table;
    ZelPixelImage* tile = PatternTile(2, 2, ZelPixelImageRGBA32, 3);
    tile->AddRef();
    TileCopyJob job;
    job.copyWidth = 2;
    job.copyRows = 2;
    job.rowPixels = 4;
    job.tileImage = tile;
    job.destination = buffer.data();
    job.bytesPerPixel = 4;
    job.destinationBytes = buffer.size();
    table.Start(0, job);
    EXPECT_EQ(0, std::memcmp(buffer.data(), tile->GetPixelsToRead(), 8));
    EXPECT_EQ(tile->Release(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Tiled captures with workers.

ZelPixelImage* GrabWith(RefViewer* viewer, int threads, int size) {
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetMultiThreadMode(threads);
    ZelPixelImage* image = ZelMMediaCaptureViewerTest::Grab(capture, size, size);
    EXPECT_EQ(ZelMMediaCaptureViewerTest::MultiThreadMode(capture), threads);
    return image;
}

// 370 from 100 gives 5 x 5 tiles of 92 pixels, the last column and row 2 pixels: more tiles
// than live workers, partial tiles, and the corner marks written before each hand-off.
TEST(ThreadedCapture, ByteIdenticalToSingleThreadWithCornerMarks) {
    RefViewer* viewer = RefViewer::Create(RefLayout::Overlay, 100, 100);
    ASSERT_NE(viewer, nullptr);
    ScopedEnv marks("ZelPrintShiftCorrect", "DEBUG");
    ZelPixelImage* single = GrabWith(viewer, 0, 370);
    ZelPixelImage* threaded = GrabWith(viewer, 1, 370);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(threaded, nullptr);
    ASSERT_EQ(threaded->GetFormat(), ZelPixelImageRGBA32);
    int w = 0, h = 0;
    threaded->GetSize(w, h);
    ASSERT_EQ(w, 370);
    ASSERT_EQ(h, 370);
    EXPECT_EQ(0, std::memcmp(single->GetPixelsToRead(), threaded->GetPixelsToRead(),
                             std::size_t(370) * 370 * 4));

    auto pixel = [&](int x, int y) {
        const unsigned char* p = threaded->GetPixelsToRead() + (std::size_t(y) * 370 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> black{0, 0, 0, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255},
        blue{0, 0, 255, 255};
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            EXPECT_EQ(pixel(tx * 92, ty * 92), black) << tx << "," << ty;
            EXPECT_EQ(pixel(tx * 92 + 91, ty * 92), red) << tx << "," << ty;
            EXPECT_EQ(pixel(tx * 92, ty * 92 + 91), green) << tx << "," << ty;
            EXPECT_EQ(pixel(tx * 92 + 91, ty * 92 + 91), blue) << tx << "," << ty;
        }
    EXPECT_EQ(pixel(369, 369), blue); // the 2 x 2 corner tile
    EXPECT_EQ(pixel(368, 368), black);
    single->Release();
    threaded->Release();
    viewer->Release();
}

} // namespace
