// A drawing of several tiles cut on a thread of its own: every tile is its rectangle of the
// drawing, the drawing itself where it is one tile, and every reference the cut takes is given
// back whether the tiles are taken or cleared.
#include "capture/CutDrawing.h"
#include "capture/TileGrid.h"
#include "host/ZelPixelImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

// A drawing whose every pixel tells its place.
ZelPixelImage* PlacedDrawing(int width, int height) {
    ZelPixelImage* drawing = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
    unsigned char* pixels = drawing->GetPixelsToModify();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = pixels + (std::size_t(y) * width + x) * 4;
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(x >> 8);
            p[2] = static_cast<unsigned char>(y);
            p[3] = static_cast<unsigned char>(y >> 8);
        }
    return drawing;
}

// 4 columns of 100 and a last one of 30, 2 rows of 80 and a last one of 10.
TileGrid Grid() {
    TileGrid grid;
    grid.columns = 5;
    grid.rows = 3;
    grid.tileWidth = 100;
    grid.tileHeight = 80;
    grid.remainderX = 30;
    grid.remainderY = 10;
    grid.drawingWidth = 430;
    grid.drawingHeight = 170;
    return grid;
}

// References held on image now: one more taken and given back at once.
unsigned long References(ZelPixelImage* image) {
    const unsigned long count = image->AddRef() - 1;
    image->Release();
    return count;
}

TEST(CutDrawingThread, TilesAreTheirRectanglesOfTheDrawing) {
    const TileGrid grid = Grid();
    const struct {
        const char* name;
        CutDrawing::Area area;
        CutDrawing::Tiles tiles;
    } cases[] = {
        {"the whole picture", {0, 0, 430, 170}, {1, 5, 1, 3}},
        {"columns 2 to 5 of the top row", {100, 160, 430, 170}, {2, 5, 3, 3}},
        {"one tile", {200, 80, 300, 160}, {3, 3, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelPixelImage* drawing = PlacedDrawing(c.area.x1 - c.area.x0, c.area.y1 - c.area.y0);
        std::vector<ZelPixelImage*> tiles;
        {
            CutDrawing cut;
            cut.Start(drawing, grid, c.area, c.tiles);
            EXPECT_TRUE(cut.IsPending());
            cut.Finish();
            const int columns = c.tiles.lastColumn - c.tiles.firstColumn + 1;
            const int count = columns * (c.tiles.lastRow - c.tiles.firstRow + 1);
            for (int k = 0; k < count; ++k) {
                ZelPixelImage* tile = cut.Take(k);
                ASSERT_NE(tile, nullptr) << k;
                EXPECT_EQ(cut.Take(k), nullptr) << "taken twice";
                const int column = c.tiles.firstColumn + k % columns;
                const int row = c.tiles.firstRow + k / columns;
                int width = 0, height = 0;
                tile->GetSize(width, height);
                EXPECT_EQ(width, TileOutputWidth(grid, column));
                EXPECT_EQ(height, TileOutputHeight(grid, row));
                const int x = TileOutputX(grid, column) - c.area.x0;
                const int y = TileOutputY(grid, row) - c.area.y0;
                const unsigned char* from = drawing->GetPixelsToRead();
                int drawingWidth = 0, drawingHeight = 0;
                drawing->GetSize(drawingWidth, drawingHeight);
                for (int r = 0; r < height; ++r)
                    EXPECT_EQ(std::memcmp(tile->GetPixelsToRead() + std::size_t(r) * width * 4,
                                          from + (std::size_t(y + r) * drawingWidth + x) * 4,
                                          std::size_t(width) * 4),
                              0)
                        << k << " row " << r;
                tiles.push_back(tile);
            }
            EXPECT_EQ(tiles.size() == 1, tiles[0] == drawing) << "one tile is the drawing";
        }
        for (ZelPixelImage* tile : tiles)
            tile->Release();
        EXPECT_EQ(References(drawing), 1ul);
        drawing->Release();
    }
}

TEST(CutDrawingThread, TilesNotTakenAreReleased) {
    ZelPixelImage* drawing = PlacedDrawing(430, 170);
    {
        CutDrawing cut;
        cut.Start(drawing, Grid(), {0, 0, 430, 170}, {1, 5, 1, 3});
        // Started again before it was taken: the first cut is cleared.
        cut.Start(drawing, Grid(), {0, 0, 430, 170}, {1, 5, 1, 3});
        EXPECT_GT(References(drawing), 1ul);
        cut.Finish();
        ZelPixelImage* first = cut.Take(0);
        ASSERT_NE(first, nullptr);
        first->Release();
        cut.Clear();
        EXPECT_FALSE(cut.IsPending());
        EXPECT_EQ(References(drawing), 1ul);
        cut.Start(drawing, Grid(), {0, 0, 430, 170}, {1, 5, 1, 3});
    } // destroyed while pending
    EXPECT_EQ(References(drawing), 1ul);
    drawing->Release();
}

} // namespace
