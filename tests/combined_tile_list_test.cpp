// The combined tile list of multi-viewpoint captures in image-list mode: the combined grid from
// the blocks' grids and origins, the cell search, each tile listed once, tiles no cell takes
// released, and real captures whose combined list reassembles into the direct drawing.
#include "capture/CombinedTileList.h"
#include "capture/TileFiles.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"
#include "support/ImageCompare.h"
#include "support/MatchSupport.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

// A block of columns x rows tiles over the rectangle at (x, y), without a tile list.
TileBlock BlockOf(int x, int y, int w, int h, int columns, int rows) {
    return {.x = x, .y = y, .w = w, .h = h, .columns = columns, .rows = rows};
}

// A block with columns x rows distinct one-pixel tiles; the test holds one extra reference to
// each tile so that it can count what the list code leaves.
struct FakeBlock {
    TileBlock block;
    std::vector<ZelPixelImage*> tiles;

    FakeBlock(int x, int y, int w, int h, int columns, int rows)
        : block(BlockOf(x, y, w, h, columns, rows)) {
        block.tiles = new ZelPixelImage*[static_cast<size_t>(columns * rows)];
        for (int t = 0; t < columns * rows; ++t) {
            ZelPixelImage* tile = new ZelPixelImage(1, 1, ZelPixelImageRGB24);
            tile->AddRef();
            tiles.push_back(tile);
            block.tiles[t] = tile;
        }
    }
    ZelPixelImage* Tile(int tc, int tr) const {
        return tiles[static_cast<size_t>(tr * block.columns + tc)];
    }
};

// References left on an image besides the test's own.
unsigned long OthersReferences(ZelPixelImage* image) {
    const unsigned long count = image->AddRef();
    image->Release();
    return count - 2;
}

struct ListResult {
    ZelPixelImage** list = nullptr;
    int columns = 0;
    int rows = 0;
};

ListResult Build(std::vector<FakeBlock*> fakes, std::vector<std::pair<float, float>> origins,
                 int gwi, int ghi) {
    CombinedGrid grid;
    std::vector<TileBlock> blocks;
    for (FakeBlock* fake : fakes)
        blocks.push_back(fake->block);
    for (size_t k = 0; k < fakes.size(); ++k)
        AddBlockToGrid(grid, blocks.data(), static_cast<int>(k), origins[k].first,
                       origins[k].second);
    ListResult result;
    TileFileFailures failures;
    result.list = BuildCombinedTileList(blocks.data(), static_cast<int>(blocks.size()), gwi, ghi,
                                        grid, nullptr, failures);
    result.columns = grid.columns;
    result.rows = grid.rows;
    ReleaseBlockTiles(blocks.data(), static_cast<int>(blocks.size()));
    return result;
}

void ReleaseAll(ListResult& result, std::vector<FakeBlock*> fakes) {
    for (int i = 0; i < result.columns * result.rows; ++i)
        if (result.list[i])
            result.list[i]->Release();
    delete[] result.list;
    for (FakeBlock* fake : fakes)
        for (ZelPixelImage* tile : fake->tiles)
            EXPECT_EQ(tile->Release(), 0u) << "a tile kept a reference";
}

// Whole blocks side by side, in a grid, stacked: each cell lists its block's tile once, with one
// reference, the bottom-left tile first.
TEST(CombinedGrid, WholeBlocksListEveryTileOnce) {
    struct Block {
        int x, y, w, h, columns, rows;
        float originX, originY;
    };
    const struct {
        const char* name;
        std::vector<Block> blocks;
        int columns, rows;          // of the combined grid
        int (*owner)(int c, int r); // the block whose tile cell (c, r) lists
    } cases[] = {
        {"side by side, blocks of 4 x 6",
         {{0, 0, 100, 120, 4, 6, 0.0f, 0.0f}, {100, 0, 100, 120, 4, 6, 55.6f, 0.0f}},
         8,
         6,
         [](int c, int) { return c < 4 ? 0 : 1; }},
        // Listed from its top row: each origin counts once, so the blocks below the first add
        // their rows too.
        {"2 x 2 grid listed from the top",
         {{0, 60, 100, 60, 2, 2, 0.0f, 16.7f},
          {100, 60, 100, 60, 2, 2, 27.8f, 16.7f},
          {0, 0, 100, 60, 2, 2, 0.0f, 0.0f},
          {100, 0, 100, 60, 2, 2, 27.8f, 0.0f}},
         4,
         4,
         [](int c, int r) { return r < 2 ? (c < 2 ? 2 : 3) : (c < 2 ? 0 : 1); }},
        {"stacked, blocks of 3 x 2",
         {{0, 0, 200, 60, 3, 2, 0.0f, 0.0f}, {0, 60, 200, 60, 3, 2, 0.0f, 33.4f}},
         3,
         4,
         [](int, int r) { return r < 2 ? 0 : 1; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::unique_ptr<FakeBlock>> owned;
        std::vector<FakeBlock*> fakes;
        std::vector<std::pair<float, float>> origins;
        for (const Block& b : k.blocks) {
            owned.push_back(std::make_unique<FakeBlock>(b.x, b.y, b.w, b.h, b.columns, b.rows));
            fakes.push_back(owned.back().get());
            origins.push_back({b.originX, b.originY});
        }
        ListResult result = Build(fakes, origins, 200, 120);
        ASSERT_NE(result.list, nullptr);
        EXPECT_EQ(result.columns, k.columns);
        EXPECT_EQ(result.rows, k.rows);
        EXPECT_EQ(result.list[0], fakes[k.owner(0, 0)]->Tile(0, 0))
            << "the bottom-left tile comes first";
        std::set<ZelPixelImage*> seen;
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.columns; ++c) {
                ZelPixelImage* entry = result.list[r * k.columns + c];
                const FakeBlock& owner = *fakes[k.owner(c, r)];
                EXPECT_EQ(entry, owner.Tile(c % owner.block.columns, r % owner.block.rows))
                    << "cell " << c << ", " << r;
                EXPECT_TRUE(seen.insert(entry).second) << "listed twice";
                EXPECT_EQ(OthersReferences(entry), 1u) << "the list holds one reference";
            }
        }
        ReleaseAll(result, fakes);
    }
}

TEST(CombinedGrid, TileSelectedByTwoCellsIsListedOnceAndUnselectedTilesAreReleased) {
    // Block 0 covers the whole area with one tile; block 1, to its right, adds a column. Both
    // cells fall in block 0 first, on its only tile; block 1's tile is taken by no cell.
    FakeBlock whole(0, 0, 200, 120, 1, 1);
    FakeBlock right(100, 0, 100, 120, 1, 1);
    ListResult result = Build({&whole, &right}, {{0.0f, 0.0f}, {27.8f, 0.0f}}, 200, 120);
    ASSERT_NE(result.list, nullptr);
    ASSERT_EQ(result.columns * result.rows, 2);
    EXPECT_EQ(result.list[0], whole.Tile(0, 0));
    EXPECT_EQ(result.list[1], nullptr);
    EXPECT_EQ(OthersReferences(right.Tile(0, 0)), 0u) << "an unselected tile is released";
    ReleaseAll(result, {&whole, &right});
}

TEST(CombinedGrid, CellsOutsideEveryBlockAndBlocksWithoutListStayEmpty) {
    FakeBlock left(0, 0, 100, 120, 2, 1);
    TileBlock blocks[2] = {left.block, TileBlock{}};
    blocks[1].x = 100;
    blocks[1].w = 100;
    blocks[1].h = 120;
    blocks[1].columns = 2; // drawn, but its list is gone
    blocks[1].rows = 1;
    CombinedGrid grid;
    AddBlockToGrid(grid, blocks, 0, 0.0f, 0.0f);
    AddBlockToGrid(grid, blocks, 1, 27.8f, 0.0f);
    TileFileFailures failures;
    ZelPixelImage** list = BuildCombinedTileList(blocks, 2, 200, 120, grid, nullptr, failures);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], left.Tile(0, 0));
    EXPECT_EQ(list[1], left.Tile(1, 0));
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list[3], nullptr);
    ReleaseBlockTiles(blocks, 2);
    ListResult result{list, 4, 1};
    ReleaseAll(result, {&left});

    CombinedGrid empty;
    EXPECT_EQ(BuildCombinedTileList(nullptr, 0, 200, 120, empty, nullptr, failures), nullptr);
}

TEST(CombinedGrid, CellCentresAndTilesOfTheCellSearch) {
    int cx = 0, cy = 0;
    CellCentre(1000, 500, 8, 6, 0, 0, &cx, &cy);
    EXPECT_EQ(cx, 62); // 0.5 x (1000 / 8) with the integer quotient first
    EXPECT_EQ(cy, 41);
    CellCentre(1000, 500, 8, 6, 4, 5, &cx, &cy);
    EXPECT_EQ(cx, 562);
    EXPECT_EQ(cy, 458);
    const TileBlock right = BlockOf(500, 0, 500, 500, 4, 6);
    int tc = 0, tr = 0;
    CellTile(right, 562, 41, &tc, &tr);
    EXPECT_EQ(tc, 0);
    EXPECT_EQ(tr, 0);
    CellTile(right, 999, 499, &tc, &tr);
    EXPECT_EQ(tc, 3);
    EXPECT_EQ(tr, 5);
}

TEST(CombinedGrid, TakeOverTellsAListFromNone) {
    TileBlock block;
    ZelPixelImage** list = new ZelPixelImage*[6]();
    ZelPixelImage** before = list;
    TakeOverTileList(list, 3, 2, block);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(block.tiles, before);
    EXPECT_EQ(block.columns, 3);
    ReleaseBlockTiles(&block, 1);

    ZelPixelImage** none = nullptr;
    TakeOverTileList(none, 3, 2, block);
    EXPECT_EQ(block.tiles, nullptr);
    EXPECT_EQ(block.columns, 3) << "the grid still counts a block without list";
}

// Real captures of a reference viewer in image-list mode.
class CombinedCapture : public ::testing::Test {
protected:
    void TearDown() override {
        if (viewer)
            viewer->Release();
    }

    // Puts the combined tiles side by side into one picture of width x height.
    static ZelPixelImage* Reassemble(ZelPixelImage** list, int columns, int rows, int width,
                                     int height) {
        ZelPixelImage* picture = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
        unsigned char* out = picture->GetPixelsToModify();
        std::memset(out, 0, static_cast<size_t>(width) * height * 4);
        int y0 = 0;
        for (int r = 0; r < rows; ++r) {
            int x0 = 0, th = 0;
            for (int c = 0; c < columns; ++c) {
                ZelPixelImage* tile = list[r * columns + c];
                if (!tile)
                    return picture;
                int tw = 0;
                tile->GetSize(tw, th);
                const unsigned char* in = tile->GetPixelsToRead();
                for (int y = 0; y < th && y0 + y < height; ++y)
                    std::memcpy(out + ((static_cast<size_t>(y0 + y) * width) + x0) * 4,
                                in + static_cast<size_t>(y) * tw * 4,
                                static_cast<size_t>(std::min(tw, width - x0)) * 4);
                x0 += tw;
            }
            y0 += th;
        }
        return picture;
    }

    RefViewer* viewer = nullptr;
};

// Every tile of every block in one grid, bottom-left tile first, whatever the order of the
// blocks: the reference 2 x 2 grid lists its top row first.
TEST_F(CombinedCapture, LayoutsGiveTheGridOfAllTiles) {
    const struct {
        RefLayout layout;
        const char* name;
        int columns, rows;
    } layouts[] = {
        // Blocks of 200 x 240 from regions of 100 x 120: 2 x 2 tiles times the factors 2 and 3.
        {RefLayout::SideBySide, "side by side", 8, 6},
        // Blocks of 200 x 120 from regions of 100 x 60: 2 x 2 tiles each.
        {RefLayout::Grid2x2, "2 x 2", 4, 4},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Parallel projection: the order of the list is under test here, not the framing.
        viewer = RefViewer::Create(layout.layout, 200, 120, nullptr, RefProjection::Parallel);
        ASSERT_NE(viewer, nullptr);
        ZelMMediaCaptureViewer capture(viewer);
        MatchSupport(capture, viewer);
        capture.SetImageList(1);
        ZelPixelImage* result = capture.GrabTiledViewer(400, 240);
        int columns = 0, rows = 0, width = 0, height = 0;
        ZelPixelImage** list = capture.GetImageList(&columns, &rows, &width, &height);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(columns, layout.columns);
        EXPECT_EQ(rows, layout.rows);
        EXPECT_EQ(width, 400);
        EXPECT_EQ(height, 240);
        std::set<ZelPixelImage*> seen;
        for (int i = 0; i < columns * rows; ++i) {
            EXPECT_NE(list[i], nullptr) << i;
            EXPECT_TRUE(seen.insert(list[i]).second) << "listed twice: " << i;
        }
        ZelPixelImage* picture = Reassemble(list, columns, rows, width, height);
        ZelPixelImage* direct = RefDrawDirect(viewer, 400, 240);
        const ImageDifference difference = CompareImages(picture, direct, 2);
        EXPECT_TRUE(difference.comparable) << difference.why;
        EXPECT_GE(difference.withinTolerance, 0.995) << "bottom-left tile first, row after row";
        for (int i = 0; i < columns * rows; ++i)
            if (list[i])
                list[i]->Release();
        delete[] list;
        picture->Release();
        if (direct)
            direct->Release();
        if (result)
            result->Release();
        viewer->Release();
        viewer = nullptr;
    }
}

TEST_F(CombinedCapture, TooLittleMemoryStillBuildsTheList) {
    viewer = RefViewer::Create(RefLayout::SideBySide, 200, 120);
    ASSERT_NE(viewer, nullptr);
    ScopedEnv littleMemory("ZELREF_FREE_MEMORY", "1000");
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    EXPECT_EQ(capture.GrabTiledViewer(400, 240), nullptr);
    int columns = 0, rows = 0;
    ZelPixelImage** list = capture.GetImageList(&columns, &rows, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(columns, 8);
    EXPECT_EQ(rows, 6);
    for (int i = 0; i < columns * rows; ++i) {
        EXPECT_NE(list[i], nullptr);
        if (list[i])
            list[i]->Release();
    }
    delete[] list;
}

TEST_F(CombinedCapture, EarlierListStaysTheCallers) {
    viewer = RefViewer::Create(RefLayout::SideBySide, 200, 120);
    ASSERT_NE(viewer, nullptr);
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    ZelPixelImage* first = capture.GrabTiledViewer(400, 240);
    int columns = 0, rows = 0;
    ZelPixelImage** earlier = capture.GetImageList(&columns, &rows, nullptr, nullptr);
    ASSERT_NE(earlier, nullptr);
    std::vector<ZelPixelImage*> tiles(earlier, earlier + columns * rows);
    for (ZelPixelImage* tile : tiles)
        tile->AddRef();

    ZelPixelImage* second = capture.GrabTiledViewer(400, 240);
    ZelPixelImage** later = capture.GetImageList(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later, earlier);
    // The earlier array and its references are untouched: still the caller's to free.
    for (int i = 0; i < columns * rows; ++i) {
        EXPECT_EQ(earlier[i], tiles[static_cast<size_t>(i)]);
        EXPECT_EQ(OthersReferences(earlier[i]), 1u);
        EXPECT_EQ(earlier[i]->Release(), 1u);
        earlier[i]->Release();
        EXPECT_EQ(std::count(later, later + columns * rows, earlier[i]), 0);
    }
    delete[] earlier;
    for (int i = 0; i < columns * rows; ++i)
        if (later[i])
            later[i]->Release();
    delete[] later;
    if (first)
        first->Release();
    if (second)
        second->Release();
}

} // namespace
