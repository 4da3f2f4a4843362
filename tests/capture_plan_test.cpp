// The capture plan: what PlanCapture says a capture will draw is what the capture then draws.
// Each case plans a capture and makes it with a tile sink, which sees the picture the tiles are
// placed in, its cut, every block and every tile; the two must agree, also for first viewports
// whose enlarged whole-viewer size lies a fraction of a pixel from a whole number (where
// arithmetic in another precision than the capture's lands one pixel off).
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelViewer.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// What a capture's tile sink saw.
struct SeenTiles {
    ZelMMediaTilePlace place; // of the last tile
    std::set<int> blocks;
    long long tiles = 0;

    static void Receive(void* context, ZelPixelImage*, const ZelMMediaTilePlace& place) {
        SeenTiles& seen = *static_cast<SeenTiles*>(context);
        seen.place = place;
        seen.blocks.insert(place.block);
        ++seen.tiles;
    }
};

struct PlanCase {
    const char* name;
    RefLayout layout;
    int viewerWidth, viewerHeight;
    int firstViewport[4]; // all zero: none
    int width, height;
    const char* maxPixel; // "CAPTURE_MAX_PIXEL", null: absent
    bool withoutTiling;   // "CAPTURE_WITHOUT_TILING" present
    int wholeWidth = 0;   // the whole viewer the capture draws, when the case names it
    int wholeHeight = 0;
};

const PlanCase kCases[] = {
    {"single", RefLayout::Single, 240, 144, {0, 0, 0, 0}, 700, 420, nullptr, false},
    {"side-by-side", RefLayout::SideBySide, 240, 144, {0, 0, 0, 0}, 600, 300, nullptr, false},
    {"grid-first-viewport",
     RefLayout::Grid2x2,
     240,
     144,
     {30, 20, 200, 130},
     500,
     330,
     nullptr,
     false},
    // Sizes where the whole viewer's side is a hair from a whole number.
    {"width-at-a-hair",
     RefLayout::SideBySide,
     240,
     144,
     {0, 0, 20, 10},
     82,
     50,
     nullptr,
     false,
     984,
     720},
    {"height-at-a-hair",
     RefLayout::Grid2x2,
     300,
     200,
     {0, 0, 20, 15},
     50,
     63,
     nullptr,
     false,
     750,
     839},
    {"default-viewer-at-a-hair",
     RefLayout::SideBySide,
     1000,
     667,
     {0, 50, 139, 142},
     1111,
     740,
     nullptr,
     false,
     7992,
     5365},
    {"bounded", RefLayout::Grid2x2, 240, 144, {0, 0, 20, 10}, 400, 300, "900", false, 900, 540},
    {"without-tiling",
     RefLayout::SideBySide,
     240,
     144,
     {10, 10, 120, 100},
     300,
     250,
     nullptr,
     true},
};

class CapturePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(CapturePlan, IsWhatTheCaptureDraws) {
    const PlanCase& c = GetParam();
    ScopedEnv maxPixel("CAPTURE_MAX_PIXEL", c.maxPixel);
    ScopedEnv withoutTiling("CAPTURE_WITHOUT_TILING", c.withoutTiling ? "1" : nullptr);
    HostRef<RefViewer> viewer(RefViewer::Create(c.layout, c.viewerWidth, c.viewerHeight));
    ASSERT_TRUE(viewer);
    ZelMMediaCaptureViewer capture(viewer.get());
    const int* v = c.firstViewport;
    if (v[0] || v[1] || v[2] || v[3])
        capture.SetCaptureViewerViewport(v[0], v[1], v[2], v[3]);
    SeenTiles seen;
    capture.SetTileSink(&SeenTiles::Receive, &seen);

    ZelMMediaCapturePlan plan;
    ASSERT_EQ(capture.PlanCapture(c.width, c.height, &plan), 1);
    HostRef<ZelPixelImage> drawn(capture.GrabTiledViewer(c.width, c.height));

    EXPECT_EQ(plan.pictureWidth, seen.place.pictureWidth);
    EXPECT_EQ(plan.pictureHeight, seen.place.pictureHeight);
    EXPECT_EQ(plan.blocks, static_cast<int>(seen.blocks.size()));
    EXPECT_EQ(plan.tiles, seen.tiles);
    EXPECT_EQ(plan.plainCapture, c.withoutTiling || c.layout == RefLayout::Single ? 1 : 0);
    if (!plan.plainCapture) {
        // Viewpoint by viewpoint the tiles lie in the whole viewer, cut to the first viewport.
        EXPECT_EQ(plan.wholeWidth, seen.place.pictureWidth);
        EXPECT_EQ(plan.wholeHeight, seen.place.pictureHeight);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(plan.cut[i], seen.place.cut[i]) << i;
    }
    if (c.wholeWidth > 0) {
        EXPECT_EQ(plan.wholeWidth, c.wholeWidth);
        EXPECT_EQ(plan.wholeHeight, c.wholeHeight);
    }
    EXPECT_EQ(plan.maxPixel, c.maxPixel ? 900 : 30000);
    EXPECT_GT(plan.memoryBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CapturePlan, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PlanCase>& test) {
                             std::string name = test.param.name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// A capture that gives nothing plans nothing; the sizes are still those the capture works with.
TEST(CapturePlanWithout, AViewerOrAPlan) {
    ZelViewer::SetCurrentViewer(nullptr);
    ZelMMediaCaptureViewer nothing;
    ZelMMediaCapturePlan plan;
    EXPECT_EQ(nothing.PlanCapture(300, 200, &plan), 0);
    EXPECT_EQ(plan.tiles, 0);
    EXPECT_EQ(plan.blocks, 0);
    EXPECT_EQ(plan.wholeWidth, 300);
    EXPECT_EQ(plan.wholeHeight, 200);
    EXPECT_EQ(nothing.PlanCapture(300, 200, nullptr), 0);
}

} // namespace
