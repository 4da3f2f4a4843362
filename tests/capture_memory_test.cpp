// The memory bound of captures: the pure model of the capture's buffers, and the library's
// estimate of real captures, whose tile count is checked against the tiles those captures
// draw.
#include "capture/CaptureMemory.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace ZelMMediaCapture;

TEST(CaptureMemoryModel, DeliveriesKeepWhatTheyHold) {
    // 6000 x 4000 RGBA in tiles of 1000 x 667.
    const MemoryBound assembled =
        TiledGrabBound(6000, 4000, 6, 6, 1000, 667, 4, TileDelivery::Assembled, false);
    const MemoryBound threaded =
        TiledGrabBound(6000, 4000, 6, 6, 1000, 667, 4, TileDelivery::Assembled, true);
    const MemoryBound listed =
        TiledGrabBound(6000, 4000, 6, 6, 1000, 667, 4, TileDelivery::Listed, false);
    const MemoryBound files =
        TiledGrabBound(6000, 4000, 6, 6, 1000, 667, 4, TileDelivery::Files, false);
    const std::uint64_t result = 6000ull * 4000 * 4;
    EXPECT_EQ(assembled.tiles, 36);
    EXPECT_GT(assembled.bytes, result);
    EXPECT_LT(assembled.bytes, result + 1000ull * 667 * 32) << "the result and about one tile";
    EXPECT_GE(threaded.bytes, assembled.bytes + 8ull * 1000 * 667 * 4) << "tiles held by workers";
    EXPECT_GT(listed.bytes, result);
    // Tile files hold one tile at a time, whatever the size of the picture.
    EXPECT_LT(files.bytes, result / 4);
    EXPECT_EQ(TiledGrabBound(60000, 40000, 60, 60, 1000, 667, 4, TileDelivery::Files, false).bytes,
              files.bytes + (3600 - 36) * kTileFileBytes);
    EXPECT_EQ(TiledGrabBound(6000, 4000, 0, 6, 1000, 667, 4, TileDelivery::Assembled, false).tiles,
              0);
}

TEST(CaptureMemoryModel, ResamplingWorkGrowsWithTheTargetSides) {
    // A one-pixel-high target: its columns' taps and weights outweigh its one byte per pixel.
    const std::uint64_t wide = ZoomBytes(1000, 667, 2147483647, 1, 1);
    EXPECT_GT(wide, 2147483647ull * 17);
    EXPECT_GT(SinglePassBytes(1000, 667, 1000, 667, 2147483647, 1, 1), wide);
    // Sums and products stay at the largest count instead of wrapping.
    EXPECT_EQ(AddBytes(UINT64_MAX - 1, 5), UINT64_MAX);
    EXPECT_EQ(ZoomBytes(1, 1, 2147483647, 2147483647, 4), UINT64_MAX);
    EXPECT_EQ(DrawingBytes(0, 10), 0u);
}

int callbackTiles = 0;

// Counts the tiles handed over, giving up the reference each one carries.
void CountTile(int, int, ZelPixelImage* tile, float, float) {
    ++callbackTiles;
    tile->Release();
}

// The estimate counts the tiles the capture draws, for plain captures, viewpoint blocks and a
// first viewport, and bounds at least the result image it assembles.
TEST(CaptureEstimate, CountsTheTilesTheCaptureDraws) {
    ScopedEnv limit("ZELREF_MAX_PBUFFER", "90x90");
    const struct {
        RefLayout layout;
        int viewport[4];
        const char* what;
    } cases[] = {{RefLayout::Single, {0, 0, 0, 0}, "single"},
                 {RefLayout::SideBySide, {0, 0, 0, 0}, "side by side"},
                 {RefLayout::Grid2x2, {0, 0, 0, 0}, "grid 2 x 2"},
                 {RefLayout::Stacked, {20, 10, 150, 90}, "stacked, first viewport"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostRef<RefViewer> viewer(RefViewer::Create(c.layout, 200, 120));
        ASSERT_TRUE(viewer);
        ZelMMediaCaptureViewer assembled(viewer.get());
        if (c.viewport[2] > 0)
            assembled.SetCaptureViewerViewport(c.viewport[0], c.viewport[1], c.viewport[2],
                                               c.viewport[3]);
        ZelMMediaCaptureViewer delivered = assembled;
        delivered.SetCallbackPixel(CountTile);

        unsigned long long bytes = 0;
        long long tiles = 0;
        EXPECT_EQ(assembled.EstimateCapture(400, 240, &bytes, &tiles), 1);
        EXPECT_GE(bytes, 400ull * 240 * 4);
        // Tile files replace only delivered tiles: an assembled capture holds the same.
        ZelMMediaCaptureViewer withFiles = assembled;
        withFiles.SetTileFiles(1, nullptr);
        unsigned long long filesBytes = 0;
        withFiles.EstimateCapture(400, 240, &filesBytes, nullptr);
        EXPECT_EQ(filesBytes, bytes);
        long long deliveredTiles = 0;
        delivered.EstimateCapture(400, 240, nullptr, &deliveredTiles);
        EXPECT_EQ(deliveredTiles, tiles);

        callbackTiles = 0;
        HostRef<ZelPixelImage> picture(delivered.GrabTiledViewer(400, 240));
        EXPECT_GT(callbackTiles, 1);
        EXPECT_EQ(callbackTiles, tiles);
    }
}

TEST(CaptureEstimate, NothingToCaptureGivesZero) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, 200, 120));
    ASSERT_TRUE(viewer);
    ZelMMediaCaptureViewer capture(viewer.get());
    unsigned long long bytes = 1;
    long long tiles = 1;
    EXPECT_EQ(capture.EstimateCapture(0, 360, &bytes, &tiles), 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(tiles, 0);
}

} // namespace
