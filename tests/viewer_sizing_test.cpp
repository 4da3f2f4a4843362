// Sizing arithmetic of the tiled capture driver: whole-viewer size, buffer bytes and background,
// re-framing of blocks, block size, origin and tile factors, stitching with clipping, the cut to
// the first viewport.
#include "capture/ViewerSizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

struct WholeSizeCase {
    const char* name;
    int width, height;
    int viewport[4];
    float gw, gh;
    int maxPixel;
    int expectedWidth, expectedHeight;
};

TEST(WholeViewerSize, Cases) {
    const WholeSizeCase cases[] = {
        {"no first viewport: the request", 400, 200, {0, 0, 0, 0}, 1000, 800, 100, 400, 200},
        {"first viewport scales up", 400, 200, {100, 100, 300, 200}, 1000, 800, 30000, 2000, 1600},
        {"wider than tall, bound applies",
         4000,
         2000,
         {0, 0, 500, 250},
         1000,
         500,
         5000,
         5000,
         2500},
        {"taller than wide, bound applies",
         2000,
         4000,
         {0, 0, 250, 500},
         500,
         1000,
         5000,
         2500,
         5000},
        {"square area takes the height branch",
         3000,
         1000,
         {0, 0, 100, 100},
         400,
         400,
         6000,
         6000,
         6000},
        {"bound keeps the viewer's aspect",
         10000,
         100,
         {0, 0, 100, 100},
         1000,
         500,
         20000,
         20000,
         10000},
        {"exactly the bound is not bounded",
         5000,
         2500,
         {0, 0, 1000, 500},
         1000,
         500,
         5000,
         5000,
         2500},
        {"zero width first viewport", 400, 200, {10, 10, 10, 50}, 1000, 800, 30000, 0, 0},
        {"zero height first viewport", 400, 200, {10, 10, 50, 10}, 1000, 800, 30000, 0, 0},
        {"huge request is bounded, not overflowed",
         INT_MAX,
         INT_MAX,
         {0, 0, 1, 1},
         1000,
         500,
         30000,
         30000,
         15000},
    };
    for (const WholeSizeCase& c : cases) {
        const PixelSize size =
            WholeViewerSize(c.width, c.height, c.viewport, c.gw, c.gh, c.maxPixel);
        EXPECT_EQ(size.width, c.expectedWidth) << c.name;
        EXPECT_EQ(size.height, c.expectedHeight) << c.name;
    }
}

TEST(FirstViewportCut, ExamplesAndWholeArea) {
    int cut[4] = {0, 0, 0, 0};
    const int first[4] = {100, 100, 300, 200};
    ASSERT_TRUE(FirstViewportCut(first, 1000, 800, 2000, 1600, cut));
    EXPECT_EQ(std::vector<int>(cut, cut + 4), (std::vector<int>{200, 1200, 600, 1400}));

    const int bounded[4] = {0, 0, 500, 250};
    ASSERT_TRUE(FirstViewportCut(bounded, 1000, 500, 5000, 2500, cut));
    EXPECT_EQ(std::vector<int>(cut, cut + 4), (std::vector<int>{0, 1250, 2500, 2500}));

    const int whole[4] = {0, 0, 1000, 800};
    EXPECT_FALSE(FirstViewportCut(whole, 1000, 800, 2000, 1600, cut));
    const int none[4] = {0, 0, 0, 0};
    EXPECT_FALSE(FirstViewportCut(none, 1000, 800, 2000, 1600, cut));
    EXPECT_FALSE(FirstViewportCut(first, 0, 800, 2000, 1600, cut));
}

TEST(BlockBuffer, Bytes) {
    // 4 x 30000 x 30000 does not fit in 32 bits.
    EXPECT_EQ(BufferBytes(4, 30000, 30000), 3600000000ull);
    EXPECT_EQ(BufferBytes(4, -1, 10), 0u);
}

TEST(BlockBuffer, BackgroundBytesByFormat) {
    const float color[3] = {0.5f, 0.25f, 1.0f};
    unsigned char pixel[4] = {1, 1, 1, 1};
    BackgroundPixel(3, color, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{127, 63, 255}));
    BackgroundPixel(4, color, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{127, 63, 255, 0}));
    BackgroundPixel(1, color, pixel);
    EXPECT_EQ(pixel[0], 255);
    // Components outside 0..1 keep the low 8 bits of their integer.
    const float odd[3] = {2.0f, -0.5f, 1e30f};
    BackgroundPixel(3, odd, pixel);
    EXPECT_EQ(pixel[0], 510 & 0xFF);
    EXPECT_EQ(pixel[1], static_cast<unsigned char>(-127));

    std::vector<unsigned char> buffer(3 * 5 + 2, 9);
    BackgroundPixel(3, color, pixel);
    FillWithPixel(buffer.data(), 3 * 5, 3, pixel);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buffer[i * 3 + 0], 127);
        EXPECT_EQ(buffer[i * 3 + 1], 63);
        EXPECT_EQ(buffer[i * 3 + 2], 255);
    }
    EXPECT_EQ(buffer[15], 9) << "nothing written past the count";
}

TEST(BlockBuffer, FillOfLargeBuffersWritesWholePixelsOnly) {
    // Sizes around the filler's runs of a few thousand pixels, with a partial pixel at the end.
    const unsigned char pixel[4] = {10, 20, 30, 40};
    for (int b : {1, 3, 4})
        for (std::uint64_t pixels : {1ull, 4095ull, 4096ull, 4097ull, 3 * 4096ull + 17}) {
            const std::uint64_t bytes = pixels * b + (b > 1 ? b - 1 : 0);
            std::vector<unsigned char> buffer(static_cast<size_t>(bytes + 8), 9);
            FillWithPixel(buffer.data(), bytes, b, pixel);
            long long wrong = 0;
            for (std::uint64_t i = 0; i < pixels * b; ++i)
                wrong += buffer[static_cast<size_t>(i)] != pixel[i % b];
            EXPECT_EQ(wrong, 0) << b << " bytes, " << pixels << " pixels";
            for (std::uint64_t i = pixels * b; i < buffer.size(); ++i)
                EXPECT_EQ(buffer[static_cast<size_t>(i)], 9) << b << " bytes, byte " << i;
        }
}

TEST(Reframing, SideBySideAimPixelsAndFactors) {
    // Graphic area 1000 x 500 with two 500 x 500 viewpoints, request 2000 x 1000.
    const BlockRect left{0, 0, 500, 500};
    const BlockRect right{500, 0, 500, 500};
    const Reframing l = ComputeReframing(1000, 500, left);
    const Reframing r = ComputeReframing(1000, 500, right);
    EXPECT_EQ(l.px, 750);
    EXPECT_EQ(l.py, 250);
    EXPECT_EQ(r.px, 250);
    EXPECT_EQ(r.py, 250);
    EXPECT_FLOAT_EQ(l.fx, 1.0f);
    EXPECT_FLOAT_EQ(l.zoomScale, 1.0f);

    const BlockPlacement pl = PlaceBlock(2000, 1000, 1000, 500, left);
    const BlockPlacement pr = PlaceBlock(2000, 1000, 1000, 500, right);
    EXPECT_EQ(pl.width, 1000);
    EXPECT_EQ(pl.height, 1000);
    EXPECT_EQ(pl.originX, 0);
    EXPECT_EQ(pr.originX, 1000) << "the right block lands at buffer column 1000";
    EXPECT_EQ(pr.fromTop, 0);
    const TileFactors factors = BlockTileFactors(pl.width, pl.height, 2000, 1000);
    EXPECT_FLOAT_EQ(factors.x, 2.0f);
    EXPECT_FLOAT_EQ(factors.y, 3.0f);

    int viewport[4];
    BlockViewport(500, right, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{500, 0, 1000, 500}));
}

TEST(Reframing, TileFactorsByBlockShape) {
    struct Case {
        int bw, bh;
        float fx, fy;
    } cases[] = {
        {2000, 500, 1.5f, 2.0f},  // full width, lower
        {1000, 1000, 2.0f, 3.0f}, // full height, narrower
        {1000, 500, 1.0f, 1.0f},  // neither
        {2000, 1000, 1.0f, 1.0f}, // the whole capture
    };
    for (const Case& c : cases) {
        const TileFactors factors = BlockTileFactors(c.bw, c.bh, 2000, 1000);
        EXPECT_FLOAT_EQ(factors.x, c.fx) << c.bw << "x" << c.bh;
        EXPECT_FLOAT_EQ(factors.y, c.fy) << c.bw << "x" << c.bh;
    }
}

TEST(Reframing, SmallBlocksUseTheSquarePixelFactor) {
    // A block 300 wide and less than half the height: with square pixels both axes use gh / h,
    // whatever the area's width.
    const BlockRect block{0, 0, 300, 100};
    EXPECT_FLOAT_EQ(ComputeReframing(900, 300, block).fx, 3.0f);
    EXPECT_FLOAT_EQ(ComputeReframing(1000, 400, block).fx, 4.0f);

    // Three side by side in 240 x 120: the left column's centre (40, 60) is aimed at from
    // (120 - 40) x 1 + 120 = 200 with gh / h = 1 (a factor of the width ratio, 3, would aim at
    // 360).
    const BlockRect column{0, 0, 80, 120};
    const Reframing framing = ComputeReframing(240, 120, column);
    EXPECT_EQ(framing.px, 200);
    EXPECT_EQ(framing.py, 60);
}

TEST(Reframing, OddSidesAimAtTheExactCentres) {
    // A whole area of odd height: its centre lies between rows 50 and 51.
    const BlockRect whole{0, 0, 200, 101};
    const Reframing framing = ComputeReframing(200, 101, whole);
    EXPECT_FLOAT_EQ(framing.px, 100.0f);
    EXPECT_FLOAT_EQ(framing.py, 50.5f);
    EXPECT_FLOAT_EQ(framing.zoomScale, 1.0f);

    // A 2 x 2 grid of 100 x 67 blocks in 200 x 134: the upper-left block's centre (50, 33.5)
    // lies 50 and 33.5 viewer pixels from the area centre (100, 67); at twice the scale that
    // is the corner (200, 134). Whole-pixel centres would aim at (200, 133).
    const Reframing upperLeft = ComputeReframing(200, 134, BlockRect{0, 67, 100, 67});
    EXPECT_FLOAT_EQ(upperLeft.px, 200.0f);
    EXPECT_FLOAT_EQ(upperLeft.py, 134.0f);
    const Reframing lowerRight = ComputeReframing(200, 134, BlockRect{100, 0, 100, 67});
    EXPECT_FLOAT_EQ(lowerRight.px, 0.0f);
    EXPECT_FLOAT_EQ(lowerRight.py, 0.0f);

    // Odd widths: the middle column of three in 200 x 134 (66, 67, 67 wide) is centred at
    // x = 99.5, half a pixel left of the area centre.
    const Reframing middle = ComputeReframing(200, 134, BlockRect{66, 0, 67, 134});
    EXPECT_FLOAT_EQ(middle.px, 100.5f);
    EXPECT_FLOAT_EQ(middle.py, 67.0f);
}

// At a fractional scale a block's whole-pixel rectangle is a fraction of a pixel off the
// viewpoint's scaled rectangle, where a direct drawing puts the viewpoint; the block shows
// what the drawing shows in its rectangle, at the scale of the whole picture.
TEST(Reframing, FractionalScalesFrameWhatTheDirectDrawingShows) {
    // Three columns of 133, 133, 134 in 400 x 300 at 1000 x 750 (2.5 times): the middle block
    // covers picture columns 332 to 665, centred at 498.5, while the drawing centres the
    // viewpoint at 199.5 x 2.5 = 498.75: 0.1 viewer pixel to the left, same height.
    const BlockRect middle{133, 0, 133, 300};
    const BlockPlacement place = PlaceBlock(1000, 750, 400, 300, middle);
    EXPECT_EQ(place.originX, 332);
    EXPECT_EQ(place.width, 333);
    const ShownArea shown = BlockShownArea(400, 300, 1000, 750, middle, place);
    EXPECT_NEAR(shown.offsetX, -0.1, 1e-9);
    EXPECT_NEAR(shown.offsetY, 0.0, 1e-9);
    EXPECT_NEAR(shown.ratio, 1.0, 1e-12);
    const Reframing framing = ComputeReframing(400, 300, 1000, 750, middle, place);
    EXPECT_NEAR(framing.px, 200.4f, 1e-4) << "the viewer's own framing aims at 200.5";
    EXPECT_FLOAT_EQ(framing.py, 150.0f);
    EXPECT_FLOAT_EQ(framing.zoomScale, 1.0f);
    // Seen from the viewpoint's own rectangle (a 2D viewpoint's framing): the area's centre
    // (200, 150) shows what its viewer pixel 0.1 to the left of that shows now.
    EXPECT_NEAR(framing.centreX, 199.9f, 1e-4);
    EXPECT_FLOAT_EQ(framing.centreY, 150.0f);
    EXPECT_FLOAT_EQ(framing.heightScale, 1.0f);

    // 2 x 2 blocks of 50 x 35 in 100 x 70 at 250 x 175: the upper-left block is 87 rows high
    // where the drawing gives its viewpoint 87.5, so it shows 87 / 87.5 of the viewpoint's
    // height, centred 0.1 viewer pixel above the viewpoint's centre.
    const BlockRect upperLeft{0, 35, 50, 35};
    const BlockPlacement corner = PlaceBlock(250, 175, 100, 70, upperLeft);
    EXPECT_EQ(corner.fromTop, 0);
    EXPECT_EQ(corner.height, 87);
    const ShownArea part = BlockShownArea(100, 70, 250, 175, upperLeft, corner);
    EXPECT_NEAR(part.offsetX, 0.0, 1e-9);
    EXPECT_NEAR(part.offsetY, -0.1, 1e-9);
    EXPECT_NEAR(part.ratio, 87.0 / 87.5, 1e-12);
    const Reframing shrunk = ComputeReframing(100, 70, 250, 175, upperLeft, corner);
    EXPECT_NEAR(shrunk.px, 50.0 + 2.0 * 25.0 * 87.0 / 87.5, 1e-4);
    EXPECT_NEAR(shrunk.py, 35.0 + 2.0 * (-0.1 + 17.5 * 87.0 / 87.5), 1e-4);
    EXPECT_NEAR(shrunk.zoomScale, 0.5 * 87.5 / 87.0, 1e-6);
    // The block's centre (25, 17.5) is 25 and 17.5 pixels from the area's centre (50, 35).
    EXPECT_NEAR(shrunk.centreX, 25.0 + 25.0 * 87.0 / 87.5, 1e-4);
    EXPECT_NEAR(shrunk.centreY, 17.5 - 0.1 + 17.5 * 87.0 / 87.5, 1e-4);
    EXPECT_NEAR(shrunk.heightScale, 87.0 / 87.5, 1e-6);
}

TEST(Reframing, WholeNumberScalesKeepTheViewersFraming) {
    // Odd-sized 2 x 2 blocks of 200 x 134 at 2 and 3 times: the same framing to the bit.
    const BlockRect blocks[] = {
        {0, 67, 100, 67}, {100, 67, 100, 67}, {0, 0, 100, 67}, {100, 0, 100, 67}, {66, 0, 67, 134}};
    for (int scale : {2, 3})
        for (const BlockRect& block : blocks) {
            const int W = 200 * scale, H = 134 * scale;
            const Reframing own = ComputeReframing(200, 134, block);
            const Reframing captured =
                ComputeReframing(200, 134, W, H, block, PlaceBlock(W, H, 200, 134, block));
            EXPECT_EQ(captured.px, own.px) << scale << "x, block at " << block.x;
            EXPECT_EQ(captured.py, own.py) << scale << "x, block at " << block.x;
            EXPECT_EQ(captured.zoomScale, own.zoomScale) << scale << "x, block at " << block.x;
        }
}

TEST(BlockPlacement, StackedAndGridBlocks) {
    // Stacked in 200 x 100 at 400 x 200: no rows above the upper block (y = 50), 100 above the
    // lower one.
    const BlockRect lower{0, 0, 200, 50};
    const BlockRect upper{0, 50, 200, 50};
    const BlockPlacement pl = PlaceBlock(400, 200, 200, 100, lower);
    const BlockPlacement pu = PlaceBlock(400, 200, 200, 100, upper);
    EXPECT_EQ(pl.fromTop, 100);
    EXPECT_EQ(pu.fromTop, 0);
    EXPECT_EQ(pu.originY, 100);
    EXPECT_EQ(pu.width, 400);
    EXPECT_EQ(pu.height, 100);
    const TileFactors factors = BlockTileFactors(pu.width, pu.height, 400, 200);
    EXPECT_FLOAT_EQ(factors.x, 1.5f);
    EXPECT_FLOAT_EQ(factors.y, 2.0f);
}

// Cells of a columns x rows grid of viewpoints over gwi x ghi viewer pixels (y upward), split
// as a host splits its area: edges at c gwi / columns and r ghi / rows.
std::vector<BlockRect> GridBlocks(int gwi, int ghi, int columns, int rows) {
    std::vector<BlockRect> blocks;
    for (int r = 0; r < rows; ++r) {
        const int top = r * ghi / rows, bottom = (r + 1) * ghi / rows;
        for (int c = 0; c < columns; ++c) {
            const int left = c * gwi / columns, right = (c + 1) * gwi / columns;
            blocks.push_back({left, ghi - bottom, right - left, bottom - top});
        }
    }
    return blocks;
}

TEST(BlockPlacement, BlocksOfALayoutCoverTheCaptureOnce) {
    struct Case {
        int gwi, ghi, W, H;
    } cases[] = {
        {1000, 667, 6000, 4000}, // the default viewer at 6000 x 4000
        {1000, 667, 5000, 3333}, {100, 70, 250, 175},    {200, 134, 500, 334},
        {1000, 500, 2000, 1000}, {1000, 667, 1000, 667}, {7, 5, 3, 2},
    };
    const int layouts[][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {3, 1}, {3, 3}};
    for (const Case& c : cases)
        for (const auto& layout : layouts) {
            // The blocks, as rectangles of the capture with rows from the top as the stitching
            // places them, cover it once: no two meet and their areas add up to W x H.
            std::vector<BlockRect> placed;
            long long area = 0;
            for (const BlockRect& block : GridBlocks(c.gwi, c.ghi, layout[0], layout[1])) {
                const BlockPlacement place = PlaceBlock(c.W, c.H, c.gwi, c.ghi, block);
                EXPECT_GE(place.originX, 0);
                EXPECT_GE(place.fromTop, 0);
                EXPECT_LE(place.originX + place.width, c.W);
                EXPECT_LE(place.fromTop + place.height, c.H);
                placed.push_back({place.originX, place.fromTop, place.width, place.height});
                area += static_cast<long long>(place.width) * place.height;
            }
            const std::string name = std::to_string(layout[0]) + " x " + std::to_string(layout[1]) +
                                     " blocks of " + std::to_string(c.gwi) + " x " +
                                     std::to_string(c.ghi) + " at " + std::to_string(c.W) + " x " +
                                     std::to_string(c.H);
            EXPECT_EQ(area, static_cast<long long>(c.W) * c.H) << name;
            for (size_t i = 0; i < placed.size(); ++i)
                for (size_t j = i + 1; j < placed.size(); ++j) {
                    const BlockRect& a = placed[i];
                    const BlockRect& b = placed[j];
                    const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y ||
                                       b.y + b.h <= a.y;
                    EXPECT_TRUE(apart) << name << ": blocks " << i << " and " << j;
                }
        }
}

// A W x H buffer of one-byte pixels and a block image whose pixel (x, y) holds 10 y + x + 1.
struct StitchFixture {
    int W, H;
    std::vector<unsigned char> buffer;
    std::vector<unsigned char> image;
    int iw, ih;

    StitchFixture(int w, int h, int imageWidth, int imageHeight)
        : W(w), H(h), buffer(static_cast<size_t>(w * h), 0),
          image(static_cast<size_t>(imageWidth * imageHeight)), iw(imageWidth), ih(imageHeight) {
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x)
                image[static_cast<size_t>(y * iw + x)] = static_cast<unsigned char>(10 * y + x + 1);
    }
    int At(int x, int y) const { return buffer[static_cast<size_t>(y * W + x)]; }
};

TEST(Stitch, BlockLandsAtItsPlace) {
    StitchFixture f(6, 4, 3, 2);
    // Block of 3 x 2 at column 2 with 1 row above it: its bottom row lands on row 4 - 1 - 2 = 1.
    EXPECT_EQ(StitchBlockImage(f.buffer.data(), 6, 4, 1, f.image.data(), 3, 2, 1, 2, 1, 3, 2), 2);
    EXPECT_EQ(f.At(2, 1), 1);
    EXPECT_EQ(f.At(4, 2), 13);
    EXPECT_EQ(f.At(1, 1), 0);
    EXPECT_EQ(f.At(2, 0), 0);
    EXPECT_EQ(f.At(2, 3), 0);
}

TEST(Stitch, ClipsToBufferAndImageAndSkipsOtherDepths) {
    struct Case {
        const char* name;
        int bx, by2, bw, bh, iw, ih, imageBytes;
        int expectedRows;
    } cases[] = {
        {"left of the buffer", -2, 0, 3, 2, 3, 2, 1, 2},
        {"right of the buffer", 5, 0, 3, 2, 3, 2, 1, 2},
        {"above the buffer", 0, -1, 3, 2, 3, 2, 1, 1},
        {"below the buffer", 0, 3, 3, 2, 3, 2, 1, 1},
        {"wholly outside", 7, 0, 3, 2, 3, 2, 1, 0},
        {"image smaller than the block", 0, 0, 4, 3, 2, 1, 1, 1},
        {"image larger than the block", 0, 0, 2, 1, 3, 2, 1, 1},
        {"image of another depth", 0, 0, 3, 2, 3, 2, 3, 0},
        {"empty block", 0, 0, 0, 2, 3, 2, 1, 0},
    };
    for (const Case& c : cases) {
        // Guard bytes around the buffer catch any write outside it.
        std::vector<unsigned char> guarded(6 * 4 + 32, 0xEE);
        unsigned char* buffer = guarded.data() + 16;
        std::fill(buffer, buffer + 24, 0);
        std::vector<unsigned char> image(static_cast<size_t>(c.iw * c.ih * c.imageBytes), 7);
        EXPECT_EQ(StitchBlockImage(buffer, 6, 4, 1, image.data(), c.iw, c.ih, c.imageBytes, c.bx,
                                   c.by2, c.bw, c.bh),
                  c.expectedRows)
            << c.name;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(guarded[static_cast<size_t>(i)], 0xEE) << c.name;
            EXPECT_EQ(guarded[static_cast<size_t>(16 + 24 + i)], 0xEE) << c.name;
        }
    }
}

TEST(Stitch, SmallerImageKeepsItsOwnRowLength) {
    // A 2 x 2 image in a 4 x 2 block: rows are read with the image's width, not the block's.
    StitchFixture f(4, 2, 2, 2);
    StitchBlockImage(f.buffer.data(), 4, 2, 1, f.image.data(), 2, 2, 1, 0, 0, 4, 2);
    EXPECT_EQ(f.At(0, 0), 1);
    EXPECT_EQ(f.At(1, 0), 2);
    EXPECT_EQ(f.At(0, 1), 11);
    EXPECT_EQ(f.At(1, 1), 12);
    EXPECT_EQ(f.At(2, 0), 0);
    EXPECT_EQ(f.At(3, 1), 0);
}

} // namespace
