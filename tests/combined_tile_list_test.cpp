// The combined tile list of multi-viewpoint captures in image-list mode: the combined grid from
// the blocks' tile edges, each cell one block tile or cut from the result, tiles no cell takes
// released, and real captures whose combined list and tile files, placed by their counts and
// sizes, are the capture's picture.
#include "capture/CombinedTileList.h"
#include "capture/HostRef.h"
#include "capture/TileFiles.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelString.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"
#include "support/ImageCompare.h"
#include "support/LayoutNames.h"
#include "support/MatchSupport.h"
#include "support/PixelBytes.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

// A block at (left, bottom) of width x height in the whole picture, with a grid of columns x
// rows tiles of tileWidth x tileHeight, without a tile list.
TileBlock BlockOf(int left, int bottom, int width, int height, int columns, int rows, int tileWidth,
                  int tileHeight) {
    return {.left = left,
            .bottom = bottom,
            .width = width,
            .height = height,
            .columns = columns,
            .rows = rows,
            .tileWidth = tileWidth,
            .tileHeight = tileHeight};
}

// A block with a list of real tiles of the sizes its grid gives, each holding one extra
// reference for the test, so that it can count what the list code leaves.
struct FakeBlock {
    TileBlock block;
    std::vector<ZelPixelImage*> tiles;

    explicit FakeBlock(const TileBlock& planned) : block(planned) {
        block.tiles = new ZelPixelImage*[static_cast<size_t>(block.columns * block.rows)];
        for (int r = 0; r < block.rows; ++r) {
            for (int c = 0; c < block.columns; ++c) {
                const int w =
                    c + 1 < block.columns ? block.tileWidth : block.width - c * block.tileWidth;
                const int h =
                    r + 1 < block.rows ? block.tileHeight : block.height - r * block.tileHeight;
                ZelPixelImage* tile = new ZelPixelImage(w, h, ZelPixelImageRGB24);
                tile->AddRef();
                tiles.push_back(tile);
                block.tiles[r * block.columns + c] = tile;
            }
        }
    }
    ZelPixelImage* Tile(int tc, int tr) const {
        return tiles[static_cast<size_t>(tr * block.columns + tc)];
    }
    void ReleaseTest() {
        for (ZelPixelImage* tile : tiles)
            EXPECT_EQ(tile->Release(), 0u) << "a tile kept a reference";
    }
};

// References left on an image besides the test's own.
unsigned long OthersReferences(ZelPixelImage* image) {
    const unsigned long count = image->AddRef();
    image->Release();
    return count - 2;
}

std::vector<int> Edges(const int* edges, int cells) {
    return std::vector<int>(edges, edges + cells + 1);
}

// The combined grid from the blocks' tile edges: the cuts, the counts, and whether the blocks'
// tiles are the cells (and which), for regular layouts, uneven blocks, a first viewport's cut
// as it is and resampled, blocks whose tiles do not line up and an area no block covers.
TEST(CombinedGrid, PlanFromTheBlocksTileEdges) {
    const int whole[4] = {0, 0, 200, 120};
    const struct {
        const char* name;
        std::vector<TileBlock> blocks;
        int cut[4];
        int resultWidth, resultHeight;
        std::vector<int> xs, ys;
        bool fromTiles;
        // Sources of a few cells: column, row, then block, tile column, tile row, x, y.
        std::vector<std::vector<int>> sources;
    } cases[] = {
        {"side by side, 40-pixel tiles with a 20-pixel remainder",
         {BlockOf(0, 0, 100, 120, 3, 2, 40, 60), BlockOf(100, 0, 100, 120, 3, 2, 40, 60)},
         {0, 0, 200, 120},
         200,
         120,
         {0, 40, 80, 100, 140, 180, 200},
         {0, 60, 120},
         true,
         {{0, 0, 0, 0, 0, 0, 0}, {3, 1, 1, 0, 1, 0, 0}, {5, 1, 1, 2, 1, 0, 0}}},
        // Listed from the top row; the blocks' heights differ by the cut of the scaled edges.
        {"2 x 2 grid listed from the top, uneven rows",
         {BlockOf(0, 58, 100, 62, 1, 2, 100, 31), BlockOf(100, 58, 100, 62, 1, 2, 100, 31),
          BlockOf(0, 0, 100, 58, 1, 1, 100, 58), BlockOf(100, 0, 100, 58, 1, 1, 100, 58)},
         {0, 0, 200, 120},
         200,
         120,
         {0, 100, 200},
         {0, 58, 89, 120},
         true,
         {{0, 0, 2, 0, 0, 0, 0}, {1, 0, 3, 0, 0, 0, 0}, {1, 2, 1, 0, 1, 0, 0}}},
        {"a first viewport's cut, the tiles at its edges cut too",
         {BlockOf(0, 0, 100, 120, 3, 2, 40, 60), BlockOf(100, 0, 100, 120, 3, 2, 40, 60)},
         {50, 30, 150, 90},
         100,
         60,
         {0, 30, 50, 90, 100},
         {0, 30, 60},
         true,
         {{0, 0, 0, 1, 0, 10, 30}, {2, 0, 1, 0, 0, 0, 30}, {3, 1, 1, 1, 1, 0, 0}}},
        {"the cut resampled: the cells come from the result",
         {BlockOf(0, 0, 100, 120, 3, 2, 40, 60), BlockOf(100, 0, 100, 120, 3, 2, 40, 60)},
         {50, 30, 150, 90},
         200,
         120,
         {0, 60, 100, 180, 200},
         {0, 60, 120},
         false,
         {}},
        {"stacked blocks whose columns do not line up",
         {BlockOf(0, 0, 200, 60, 2, 1, 100, 60), BlockOf(0, 60, 200, 60, 3, 1, 80, 60)},
         {0, 0, 200, 120},
         200,
         120,
         {0, 80, 100, 160, 200},
         {0, 60, 120},
         false,
         {}},
        {"the right half covered by no block",
         {BlockOf(0, 0, 100, 120, 2, 1, 50, 120)},
         {0, 0, 200, 120},
         200,
         120,
         {0, 50, 100, 200},
         {0, 120},
         false,
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CombinedPlan plan;
        ASSERT_TRUE(PlanCombinedGrid(k.blocks.data(), static_cast<int>(k.blocks.size()), 200, 120,
                                     k.cut, k.resultWidth, k.resultHeight, plan));
        EXPECT_EQ(Edges(plan.xs, plan.columns), k.xs);
        EXPECT_EQ(Edges(plan.ys, plan.rows), k.ys);
        EXPECT_EQ(plan.cells != nullptr, k.fromTiles);
        for (const std::vector<int>& s : k.sources) {
            const CellSource& cell = plan.cells[s[1] * plan.columns + s[0]];
            EXPECT_EQ((std::vector<int>{cell.block, cell.column, cell.row, cell.x, cell.y}),
                      (std::vector<int>(s.begin() + 2, s.end())))
                << "cell " << s[0] << ", " << s[1];
        }
    }
    CombinedPlan none;
    EXPECT_FALSE(PlanCombinedGrid(nullptr, 0, 200, 120, whole, 0, 120, none));
}

// The list from the blocks' tiles: every whole tile once with one reference, the bottom-left
// first; a tile cut by the first viewport listed as its part; the tiles no cell takes released.
TEST(CombinedGrid, ListFromBlockTilesTakesEachTileOnce) {
    FakeBlock left(BlockOf(0, 0, 100, 120, 3, 2, 40, 60));
    FakeBlock right(BlockOf(100, 0, 100, 120, 3, 2, 40, 60));
    TileBlock blocks[2] = {left.block, right.block};
    const int cut[4] = {0, 0, 150, 120};
    CombinedPlan plan;
    ASSERT_TRUE(PlanCombinedGrid(blocks, 2, 200, 120, cut, 150, 120, plan));
    ASSERT_EQ(plan.columns, 5);
    ASSERT_EQ(plan.rows, 2);
    ZelPixelImage** list = ListFromBlockTiles(blocks, plan);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], left.Tile(0, 0));
    EXPECT_EQ(list[5 + 3], right.Tile(0, 1));
    std::set<ZelPixelImage*> seen;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 5; ++c) {
            ZelPixelImage* entry = list[r * 5 + c];
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(seen.insert(entry).second) << "listed twice";
            int w = 0, h = 0;
            entry->GetSize(w, h);
            EXPECT_EQ(w, plan.CellWidth(c));
            EXPECT_EQ(h, plan.CellHeight(r));
        }
    }
    ZelPixelImage* cutTile = list[4];
    EXPECT_NE(cutTile, right.Tile(1, 0)) << "the part of a tile inside the cut is a new image";
    EXPECT_EQ(OthersReferences(left.Tile(2, 1)), 1u) << "the list holds one reference";
    ReleaseBlockTiles(blocks, 2);
    EXPECT_EQ(OthersReferences(right.Tile(2, 0)), 0u) << "a tile outside the cut is released";
    EXPECT_EQ(OthersReferences(right.Tile(1, 0)), 0u) << "so is a tile listed as its part";
    ReleaseImageList(list, 10);
    left.ReleaseTest();
    right.ReleaseTest();
}

TEST(CombinedGrid, TakeOverKeepsOnlyTheListOfThePlannedGrid) {
    TileBlock block = BlockOf(0, 0, 100, 100, 3, 2, 40, 50);
    ZelPixelImage** list = new ZelPixelImage*[6]();
    ZelPixelImage** before = list;
    TakeOverTileList(list, 3, 2, block);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(block.tiles, before);
    ReleaseBlockTiles(&block, 1);

    ZelPixelImage* tile = new ZelPixelImage(1, 1, ZelPixelImageRGB24);
    tile->AddRef();
    ZelPixelImage** other = new ZelPixelImage* [1] { tile };
    TakeOverTileList(other, 1, 1, block);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(block.tiles, nullptr) << "a list of another grid is not the block's";
    EXPECT_EQ(tile->Release(), 0u) << "and its tiles are released";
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

// Tile (c, r) placed as the capture object documents it: right of the tiles (0 .. c - 1, r) and
// above the tiles (c, 0 .. r - 1). The picture the tiles make, or null with the reason when a
// tile is missing, has another depth, or breaks the equal widths of a column and heights of a
// row, or the tiles do not span width x height.
// tileAt gives one reference to the tile (c, r), or null.
ZelPixelImage* PlaceTiles(const std::function<ZelPixelImage*(int, int)>& tileAt, int columns,
                          int rows, int width, int height, ZelPixelImageFormat format,
                          std::string& why) {
    struct Tiles : std::vector<ZelPixelImage*> {
        ~Tiles() {
            for (ZelPixelImage* tile : *this)
                if (tile)
                    tile->Release();
        }
    } tiles;
    std::vector<int> xs(static_cast<size_t>(columns) + 1, 0), ys(static_cast<size_t>(rows) + 1, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            tiles.push_back(tileAt(c, r));
            const ZelPixelImage* tile = tiles.back();
            const std::string cell = "tile " + std::to_string(c) + ", " + std::to_string(r);
            if (!tile || tile->GetFormat() != format) {
                why = cell + " is missing or of another format";
                return nullptr;
            }
            int w = 0, h = 0;
            tile->GetSize(w, h);
            if (r == 0)
                xs[static_cast<size_t>(c) + 1] = xs[static_cast<size_t>(c)] + w;
            if (c == 0)
                ys[static_cast<size_t>(r) + 1] = ys[static_cast<size_t>(r)] + h;
            if (w != xs[static_cast<size_t>(c) + 1] - xs[static_cast<size_t>(c)] ||
                h != ys[static_cast<size_t>(r) + 1] - ys[static_cast<size_t>(r)]) {
                why = cell + " is not as wide as its column or as high as its row";
                return nullptr;
            }
        }
    }
    if (xs.back() != width || ys.back() != height) {
        why = "the tiles span " + std::to_string(xs.back()) + " x " + std::to_string(ys.back());
        return nullptr;
    }
    ZelPixelImage* picture = new ZelPixelImage(width, height, format);
    const size_t b = static_cast<size_t>(PixelBytes(format));
    unsigned char* out = picture->GetPixelsToModify();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const ZelPixelImage* tile = tiles[static_cast<size_t>(r * columns + c)];
            const size_t w = static_cast<size_t>(xs[c + 1] - xs[c]);
            for (int y = ys[r]; y < ys[r + 1]; ++y)
                std::memcpy(out + (static_cast<size_t>(y) * width + xs[c]) * b,
                            tile->GetPixelsToRead() + static_cast<size_t>(y - ys[r]) * w * b,
                            w * b);
        }
    }
    return picture;
}

bool SamePixels(const ZelPixelImage* a, const ZelPixelImage* b) {
    int aw = 0, ah = 0, bw = 0, bh = 0;
    a->GetSize(aw, ah);
    b->GetSize(bw, bh);
    const size_t bytes = static_cast<size_t>(aw) * ah * static_cast<size_t>(PixelBytes(*a));
    return aw == bw && ah == bh && a->GetFormat() == b->GetFormat() &&
           std::memcmp(a->GetPixelsToRead(), b->GetPixelsToRead(), bytes) == 0;
}

// For every layout at a whole-number and a fractional scale (the latter with output pixels that
// are not square), and with first viewports (one whose cut is resampled), the tiles of the combined
// list and of the tile files, placed by their counts and sizes alone, are the capture's picture
// byte for byte.
TEST_F(CombinedCapture, ListAndFilesPlacedByTheirSizesAreThePicture) {
    const RefLayout layouts[] = {
        RefLayout::Single,  RefLayout::SideBySide, RefLayout::Grid2x2,
        RefLayout::Stacked, RefLayout::Columns3,   RefLayout::Grid3x3,
        RefLayout::TwoD,    RefLayout::Overlay,    RefLayout::SideBySide2D};
    const struct {
        const char* name;
        int width, height;
        int firstViewport[4];
    } sizes[] = {{"whole-number scale", 420, 266, {0, 0, 0, 0}},
                 {"fractional scale", 525, 400, {0, 0, 0, 0}},
                 {"first viewport", 333, 251, {20, 10, 170, 120}},
                 {"first viewport, whole-number scale", 300, 226, {30, 7, 180, 120}},
                 // A cut of 200 x 171 pixels, resampled to the request.
                 {"first viewport, resampled", 200, 172, {20, 10, 170, 120}},
                 // No larger than the viewer: each block drawn once is its one tile.
                 {"drawn once", 189, 120, {0, 0, 0, 0}}};
    TempDir temporary("zel_combined_");
    ASSERT_FALSE(temporary.Path().empty());
    const std::string directory = temporary.Path() + "/";
    ScopedEnv tileDirectory("TILING_TEMP_DIRECTORY", directory.c_str());
    ScopedEnv withFiles("CAPTURE_VIEWER_WITH_FILES", nullptr);
    for (RefLayout layout : layouts) {
        viewer = RefViewer::Create(layout, 210, 133);
        ASSERT_NE(viewer, nullptr);
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + size.name);
            const auto configure = [&](ZelMMediaCaptureViewer& capture) {
                const int* v = size.firstViewport;
                if (v[0] || v[1] || v[2] || v[3])
                    capture.SetCaptureViewerViewport(v[0], v[1], v[2], v[3]);
                capture.SetImageFormat(2);
            };
            ZelMMediaCaptureViewer single(viewer);
            configure(single);
            ZelMMediaCapturePlan plan;
            single.PlanCapture(size.width, size.height, &plan);
            const bool drawnOnce = size.width <= 210 && size.height <= 133;
            if (plan.plainCapture && drawnOnce)
                continue; // a plain capture drawn once gives its picture and no list
            HostRef<ZelPixelImage> picture(single.GrabTiledViewer(size.width, size.height));
            ASSERT_TRUE(picture);

            ZelMMediaCaptureViewer listed(viewer);
            configure(listed);
            listed.SetImageList(1);
            HostRef<ZelPixelImage> none(listed.GrabTiledViewer(size.width, size.height));
            int columns = 0, rows = 0, width = 0, height = 0;
            ZelPixelImage** list = listed.GetImageList(&columns, &rows, &width, &height);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(width, size.width);
            EXPECT_EQ(height, size.height);
            std::string why;
            HostRef<ZelPixelImage> fromList(PlaceTiles(
                [&](int c, int r) {
                    ZelPixelImage* tile = list[r * columns + c];
                    if (tile)
                        tile->AddRef();
                    return tile;
                },
                columns, rows, size.width, size.height, ZelPixelImageRGB24, why));
            ReleaseImageList(list, static_cast<long long>(columns) * rows);
            ASSERT_TRUE(fromList) << why;
            EXPECT_TRUE(SamePixels(fromList.get(), picture.get())) << "the list";

            withFiles.Set("1");
            ZelMMediaCaptureViewer filed(viewer);
            configure(filed);
            filed.SetImageList(1);
            HostRef<ZelPixelImage> noImage(filed.GrabTiledViewer(size.width, size.height));
            withFiles.Set(nullptr);
            int fileColumns = 0, fileRows = 0;
            delete[] filed.GetImageList(&fileColumns, &fileRows, nullptr, nullptr);
            EXPECT_EQ(filed.GetTileFileFailures(nullptr, nullptr, nullptr, nullptr), 0);
            HostRef<ZelPixelImage> fromFiles(PlaceTiles(
                [&](int c, int r) {
                    const std::string name = directory + "image_0_" + std::to_string(c + 1) + "_" +
                                             std::to_string(r + 1) + ".bmp";
                    return ZelPixelImage::CreateFromFile(ZelString(name.c_str()), ZelReadOnly, 0);
                },
                fileColumns, fileRows, size.width, size.height, ZelPixelImageRGB24, why));
            ASSERT_TRUE(fromFiles) << why;
            EXPECT_TRUE(SamePixels(fromFiles.get(), picture.get())) << "the files";
            for (const std::string& name : temporary.Files())
                unlink((directory + name).c_str());
        }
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

// A capture in image-list mode that lists nothing (a plain one drawn in one piece) reports no
// list: the earlier capture's list is the caller's, freed by it, and never reported again.
TEST_F(CombinedCapture, CaptureThatListsNothingReportsNoEarlierList) {
    viewer = RefViewer::Create(RefLayout::Single, 200, 120);
    ASSERT_NE(viewer, nullptr);
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    HostRef<ZelPixelImage> none(capture.GrabTiledViewer(400, 240));
    int columns = 0, rows = 0;
    ZelPixelImage** earlier = capture.GetImageList(&columns, &rows, nullptr, nullptr);
    ASSERT_NE(earlier, nullptr);
    ReleaseImageList(earlier, static_cast<long long>(columns) * rows);

    HostRef<ZelPixelImage> picture(capture.GrabTiledViewer(100, 60));
    EXPECT_TRUE(picture);
    EXPECT_EQ(capture.GetImageList(&columns, &rows, nullptr, nullptr), nullptr);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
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
