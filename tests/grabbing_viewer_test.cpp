// The off-screen grab of a capture region: tiled captures against one direct drawing of the
// same picture, the last column and row without shift correction, delivery to the pixel
// callback and the image list, progress, capture modes and background colours, viewpoints back
// to their state after every grab, the low-memory fallback, the single pass and its cases.
#include "support/GrabbingViewerAccess.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/LayoutNames.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ViewpointState.h"

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "host/ZelSupport.h"
#include "host/ZelViewer.h"
#include "refhost/RefViewer.h"
#include "support/PixelBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Access = ZelMMediaCaptureViewerTest;

const float kBackground[3] = {0.2f, 0.3f, 0.4f};

RefViewer* MakeViewer(RefLayout layout, RefProjection projection = RefProjection::Perspective,
                      int width = 100, int height = 100) {
    RefViewer* viewer = RefViewer::Create(layout, width, height, nullptr, projection);
    if (viewer)
        viewer->GetSupport()->SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
    return viewer;
}

// A capture whose colour and text blanking match the viewer's support, so that its picture is
// the one RefDrawDirect gives.
void MatchSupport(ZelMMediaCaptureViewer& capture, ZelViewer* viewer) {
    capture.SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
    capture.SetTextBlankingMode(viewer->GetSupport()->GetBlankingPolygonMode());
}

// The layout's name; a single viewpoint's also says its projection.
std::string LayoutName(RefLayout layout, RefProjection projection) {
    if (layout == RefLayout::Single)
        return projection == RefProjection::Perspective ? "SinglePerspective" : "SingleParallel";
    return ::LayoutName(layout);
}

unsigned char PixelByte(const ZelPixelImage* image, int x, int y, int channel) {
    int w = 0, h = 0;
    image->GetSize(w, h);
    const int b = PixelBytes(*image);
    return image->GetPixelsToRead()[(std::size_t(y) * w + x) * b + channel];
}

// ---------------------------------------------------------------------------------------------
// Tiled captures equal one direct drawing of the same picture.

struct TiledCase {
    RefLayout layout;
    RefProjection projection;
    int width, height;
    bool workers;
    const char* limit; // ZELREF_MAX_PBUFFER, null: the renderer's own
};

std::string CaseName(const TiledCase& c) {
    return LayoutName(c.layout, c.projection) + "_" + std::to_string(c.width) + "x" +
           std::to_string(c.height) + (c.workers ? "_Workers" : "_OneThread") +
           (c.limit ? "_Limited" : "");
}

class TiledEqualsDirect : public testing::TestWithParam<TiledCase> {};

TEST_P(TiledEqualsDirect, WithinTwoLevels) {
    const TiledCase& c = GetParam();
    HostRef<RefViewer> viewer(MakeViewer(c.layout, c.projection));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> reference(RefDrawDirect(viewer.get(), c.width, c.height));
    ASSERT_TRUE(reference);
    const std::string before = ViewpointStates(viewer.get());

    // The viewer's own support: a full-size off-screen copy would not fit under the limit.
    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureViewerSupport);
    MatchSupport(capture, viewer.get());
    capture.SetMultiThreadMode(c.workers ? 1 : 0);
    ZelPixelImage* grabbed = nullptr;
    {
        ScopedEnv limit("ZELREF_MAX_PBUFFER", c.limit);
        grabbed = Access::Grab(capture, c.width, c.height);
    }
    HostRef<ZelPixelImage> image(grabbed);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageRGBA32);
    const int scaleColumns = (c.width + 99) / 100;
    if (c.limit) {
        EXPECT_GE(Access::TileColumns(capture), 2 * scaleColumns); // k applied
    } else {
        EXPECT_GE(Access::TileColumns(capture), scaleColumns);
        EXPECT_LE(Access::TileColumns(capture), scaleColumns + 1);
    }
    EXPECT_EQ(Access::MultiThreadMode(capture), c.workers ? 1 : 0);

    ImageDifference difference = CompareImages(image.get(), reference.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    std::printf("[ figures  ] %-40s %d x %d tiles: %.4f%% within 2 levels, largest %d\n",
                CaseName(c).c_str(), Access::TileColumns(capture), Access::TileRows(capture),
                difference.withinTolerance * 100.0, difference.largestDifference);
    EXPECT_GE(difference.withinTolerance, 0.995);
    EXPECT_EQ(ViewpointStates(viewer.get()), before);
}

std::vector<TiledCase> TiledCases() {
    std::vector<TiledCase> cases;
    const std::pair<RefLayout, RefProjection> layouts[] = {
        {RefLayout::Single, RefProjection::Perspective},
        {RefLayout::Single, RefProjection::Parallel},
        {RefLayout::TwoD, RefProjection::Perspective},
        {RefLayout::Overlay, RefProjection::Perspective}};
    // 800: tiles of a row joined three to a drawing.
    const int sizes[] = {200, 370, 250, 800};
    for (const auto& layout : layouts)
        for (int size : sizes)
            for (bool workers : {false, true})
                for (const char* limit : {static_cast<const char*>(nullptr), "64x64"})
                    cases.push_back({layout.first, layout.second, size, size, workers, limit});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Grab, TiledEqualsDirect, testing::ValuesIn(TiledCases()),
                         [](const testing::TestParamInfo<TiledCase>& test) {
                             return CaseName(test.param);
                         });

// A sub-region at a request larger than it equals the matching crop of a direct drawing.
TEST(TiledGrab, SubRegionEqualsCropOfDirectDrawing) {
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Overlay));
    ASSERT_TRUE(viewer);
    // Region (20, 30)-(70, 80) of the 100 x 100 area at 5x: 250 x 250.
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 500, 500));
    ASSERT_TRUE(direct);
    // Image rows count from the bottom: viewer rows 30..80 are image rows 20..70.
    HostRef<ZelPixelImage> reference(direct->CreateSubImage(100, 100, 350, 350));
    ASSERT_TRUE(reference);
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    capture.SetCaptureViewerViewport(20, 30, 70, 80);
    HostRef<ZelPixelImage> image(Access::Grab(capture, 250, 250));
    ImageDifference difference = CompareImages(image.get(), reference.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    std::printf("[ figures  ] Overlay sub-region 50x50 -> 250x250: %.4f%% within 2 levels\n",
                difference.withinTolerance * 100.0);
    EXPECT_GE(difference.withinTolerance, 0.995);
}

// Tile factors multiply the counts; the picture stays the same.
TEST(TiledGrab, TileFactorsChangeTheGridNotThePicture) {
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> reference(RefDrawDirect(viewer.get(), 200, 200));
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    Access::SetTileFactors(capture, 1.5f, 2.0f);
    HostRef<ZelPixelImage> image(Access::Grab(capture, 200, 200));
    EXPECT_EQ(Access::TileColumns(capture), 4); // int(2 * 1.5) = 3, 200 / 3 leaves a remainder
    EXPECT_EQ(Access::TileRows(capture), 4);
    ImageDifference difference = CompareImages(image.get(), reference.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    EXPECT_GE(difference.withinTolerance, 0.995);
}

// Without shift correction the grid keeps its first counts and the last column and row are
// drawings of a nominal tile stretched to the remainder's size: 250 from 100 gives 3 x 3 tiles
// of 83 pixels, the last 84. Each tile shows a third of the region, so the first two columns
// equal a direct drawing at 249 pixels and the last one that drawing's last 83 pixels stretched.
TEST(TiledGrab, WithoutShiftCorrectionTheLastColumnAndRowAreStretched) {
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 249, 249));
    ASSERT_TRUE(direct);
    HostRef<ZelPixelImage> expected(new ZelPixelImage(250, 250, ZelPixelImageRGBA32));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int cw = i == 2 ? 84 : 83, ch = j == 2 ? 84 : 83;
            HostRef<ZelPixelImage> part(
                direct->CreateSubImage(i * 83, j * 83, i * 83 + 83, j * 83 + 83));
            HostRef<ZelPixelImage> fitted(part->CreateZoomedImage(cw, ch, 1));
            for (int r = 0; r < ch; ++r)
                std::memcpy(expected->GetPixelsToModify() + ((j * 83 + r) * 250 + i * 83) * 4,
                            fitted->GetPixelsToRead() + r * cw * 4, cw * 4);
        }

    ScopedEnv noShift("ZelPrintShiftCorrect", "NO");
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    HostRef<ZelPixelImage> image(Access::Grab(capture, 250, 250));
    EXPECT_EQ(Access::TileColumns(capture), 3);
    EXPECT_EQ(Access::TileRows(capture), 3);
    ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    std::printf("[ figures  ] no shift correction vs stretched parts: %.4f%% within 2 levels\n",
                difference.withinTolerance * 100.0);
    EXPECT_GE(difference.withinTolerance, 0.995);
}

// ---------------------------------------------------------------------------------------------
// Delivered mode: the pixel callback and the image list.

struct CallbackRecord {
    int columns, rows;
    ZelPixelImage* tile;
    float x, y;
};
std::vector<CallbackRecord> gCalls;
std::vector<int> gProgress;

void RecordTile(int columns, int rows, ZelPixelImage* tile, float x, float y) {
    gCalls.push_back({columns, rows, tile, x, y}); // keeps the reference it was given
}

void RecordProgress(int percent) {
    gProgress.push_back(percent);
}

void ReleaseCalls() {
    for (CallbackRecord& call : gCalls)
        call.tile->Release();
    gCalls.clear();
}

// Copies the tiles given in order (bottom row first, left to right) into one picture.
ZelPixelImage* Reassemble(ZelPixelImage* const* tiles, int columns, int rows, int width,
                          int height) {
    ZelPixelImage* picture = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
    int y = 0;
    for (int j = 0; j < rows; ++j) {
        int x = 0, th = 0;
        for (int i = 0; i < columns; ++i) {
            ZelPixelImage* tile = tiles[j * columns + i];
            int tw = 0;
            tile->GetSize(tw, th);
            for (int r = 0; r < th; ++r)
                std::memcpy(picture->GetPixelsToModify() + ((y + r) * width + x) * 4,
                            tile->GetPixelsToRead() + r * tw * 4, tw * 4);
            x += tw;
        }
        y += th;
    }
    return picture;
}

class DeliveredMode : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        gProgress.clear();
        viewer.reset(MakeViewer(RefLayout::Single));
        ASSERT_TRUE(viewer.get());
    }
    void TearDown() override { ReleaseCalls(); }

    // The assembled picture of the same request, to compare delivered tiles with.
    ZelPixelImage* Assembled(int width, int height) {
        ZelMMediaCaptureViewer capture(viewer.get());
        MatchSupport(capture, viewer.get());
        return Access::Grab(capture, width, height);
    }

    HostRef<RefViewer> viewer;
};

TEST_F(DeliveredMode, CallbackGetsEveryTileInOrderWithPositions) {
    HostRef<ZelPixelImage> assembled(Assembled(250, 250));
    ASSERT_TRUE(assembled);
    const std::string before = ViewpointStates(viewer.get());

    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureOffScreenCopy, RecordProgress);
    MatchSupport(capture, viewer.get());
    capture.SetCallbackPixel(RecordTile);
    capture.SetProgessIndicator(1);
    capture.SetMultiThreadMode(1);
    Access::SetOrigin(capture, 10.0f, 20.0f);
    EXPECT_EQ(Access::Grab(capture, 250, 250), nullptr);
    EXPECT_EQ(Access::MultiThreadMode(capture), 0); // delivered grabs are single-threaded

    ASSERT_EQ(gCalls.size(), 16u); // 4 x 4 tiles, the last column and row one pixel
    float x = 10.0f, y = 20.0f;
    std::vector<ZelPixelImage*> tiles;
    for (int j = 1; j <= 4; ++j) {
        float ph = 0.0f;
        for (int i = 1; i <= 4; ++i) {
            const CallbackRecord& call = gCalls[(j - 1) * 4 + i - 1];
            EXPECT_EQ(call.columns, 4);
            EXPECT_EQ(call.rows, 4);
            int tw = 0, th = 0;
            call.tile->GetSize(tw, th);
            EXPECT_EQ(tw, i == 4 ? 1 : 83) << i << "," << j;
            EXPECT_EQ(th, j == 4 ? 1 : 83) << i << "," << j;
            EXPECT_FLOAT_EQ(call.x, x) << i << "," << j;
            EXPECT_FLOAT_EQ(call.y, y) << i << "," << j;
            x += call.tile->GetXPixelSize() * float(tw);
            ph = call.tile->GetYPixelSize() * float(th);
            tiles.push_back(call.tile);
        }
        x = 10.0f;
        y += ph;
    }
    EXPECT_FLOAT_EQ(Access::XPixelSize(capture), gCalls.back().tile->GetXPixelSize());
    EXPECT_FLOAT_EQ(Access::YPixelSize(capture), gCalls.back().tile->GetYPixelSize());

    // The tiles side by side are the assembled picture, byte for byte.
    HostRef<ZelPixelImage> picture(Reassemble(tiles.data(), 4, 4, 250, 250));
    ImageDifference difference = CompareImages(picture.get(), assembled.get(), 0);
    EXPECT_EQ(difference.withinTolerance, 1.0) << difference.why;

    // Progress before each tile, and no 100 in delivered mode.
    std::vector<int> expected;
    for (int k = 1; k <= 16; ++k)
        expected.push_back(k * 90 / 16);
    EXPECT_EQ(gProgress, expected);
    EXPECT_EQ(ViewpointStates(viewer.get()), before);
}

// A picture large enough that tiles of a row join in drawings of several, each cut while the
// next is drawn: the callback still gets every tile in order, framed as its drawing was (one
// sight per drawing), and the tiles side by side are the assembled picture.
std::vector<ZelMathDirectionf> gSights;
RefViewer* gSightViewer = nullptr;

void RecordTileAndSight(int columns, int rows, ZelPixelImage* tile, float x, float y) {
    gSights.push_back(gSightViewer->GetMain3DViewpoint()->GetSightDirection());
    RecordTile(columns, rows, tile, x, y);
}

TEST_F(DeliveredMode, TilesOfJoinedDrawingsComeInOrderFramedAsDrawn) {
    const int size = 800;
    HostRef<ZelPixelImage> assembled(Assembled(size, size));
    ASSERT_TRUE(assembled);
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    gSights.clear();
    gSightViewer = viewer.get();
    capture.SetCallbackPixel(RecordTileAndSight);
    EXPECT_EQ(Access::Grab(capture, size, size), nullptr);
    gSightViewer = nullptr;

    // 8 x 8 tiles of 100, drawn three, three and two to a drawing along each row.
    ASSERT_EQ(gCalls.size(), 64u);
    std::vector<ZelPixelImage*> tiles;
    for (std::size_t k = 0; k < gCalls.size(); ++k) {
        tiles.push_back(gCalls[k].tile);
        const int column = int(k % 8);
        const bool sameDrawing = column % 3 != 0;
        if (k > 0) {
            EXPECT_EQ((gSights[k] - gSights[k - 1]).Norm() == 0.0f, sameDrawing) << k;
        }
    }
    HostRef<ZelPixelImage> picture(Reassemble(tiles.data(), 8, 8, size, size));
    ImageDifference difference = CompareImages(picture.get(), assembled.get(), 0);
    EXPECT_EQ(difference.withinTolerance, 1.0) << difference.why;
}

TEST_F(DeliveredMode, ImageListHoldsTheTilesBottomLeftFirst) {
    HostRef<ZelPixelImage> assembled(Assembled(200, 200));
    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureOffScreenCopy, RecordProgress);
    MatchSupport(capture, viewer.get());
    capture.SetImageList(1);
    capture.SetProgessIndicator(1);
    EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    int columns = 0, rows = 0;
    ZelPixelImage** list = capture.GetImageList(&columns, &rows, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(columns, 2);
    ASSERT_EQ(rows, 2);
    EXPECT_EQ(gProgress, (std::vector<int>{22, 45, 67, 90}));
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(list[k], nullptr) << k;
        EXPECT_EQ(list[k]->AddRef(), 2u) << k; // exactly one reference belongs to the list
        list[k]->Release();
    }
    HostRef<ZelPixelImage> picture(Reassemble(list, 2, 2, 200, 200));
    EXPECT_EQ(CompareImages(picture.get(), assembled.get(), 0).withinTolerance, 1.0);
    for (int k = 0; k < 4; ++k)
        list[k]->Release();
    delete[] list;

    // The next image-list capture makes a new array and leaves the old one to its owner.
    EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    ZelPixelImage** second = capture.GetImageList(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    for (int k = 0; k < 4; ++k)
        second[k]->Release();
    delete[] second;
}

TEST_F(DeliveredMode, CallbackAndListTogetherEachWithItsReference) {
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    capture.SetCallbackPixel(RecordTile);
    capture.SetImageList(1);
    EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    ZelPixelImage** list = capture.GetImageList(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(gCalls.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gCalls[k].tile, list[k]) << k;
        EXPECT_EQ(list[k]->AddRef(), 3u) << k; // the callback's and the list's
        list[k]->Release();
        list[k]->Release();
    }
    delete[] list;
}

// While a tile is handed on, the viewpoints are framed on it: a perspective one has turned
// (same eye, another sight), a parallel one has slid (same sight, another origin).
RefViewer* gFramedViewer = nullptr;
std::vector<std::pair<ZelMathPointf, ZelMathDirectionf>> gFramings;

void RecordFraming(int, int, ZelPixelImage* tile, float, float) {
    Zel3DViewpoint* v = gFramedViewer->GetMain3DViewpoint();
    gFramings.push_back({v->GetOrigin(), v->GetSightDirection()});
    tile->Release();
}

TEST(TiledGrab, PerspectiveTurnsAndParallelSlidesPerTile) {
    for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel}) {
        HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single, projection));
        ASSERT_TRUE(viewer);
        gFramedViewer = viewer.get();
        gFramings.clear();
        Zel3DViewpoint* v = viewer->GetMain3DViewpoint();
        const ZelMathPointf origin = v->GetOrigin();
        const ZelMathDirectionf sight = v->GetSightDirection();
        ZelMMediaCaptureViewer capture(viewer.get());
        capture.SetCallbackPixel(RecordFraming);
        EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
        ASSERT_EQ(gFramings.size(), 4u);
        for (const auto& framing : gFramings) {
            const bool sameOrigin = framing.first == origin;
            const ZelMathVectorf turn = framing.second - sight;
            const bool sameSight = turn.Norm() == 0.0f;
            if (projection == RefProjection::Perspective) {
                EXPECT_TRUE(sameOrigin);
                EXPECT_FALSE(sameSight);
            } else {
                EXPECT_FALSE(sameOrigin);
                EXPECT_TRUE(sameSight);
            }
        }
        EXPECT_TRUE(v->GetOrigin() == origin);
    }
    gFramedViewer = nullptr;
}

// With "CAPTURE_VIEWER_WITH_FILES" beginning with 1 the tiles go to RGB files instead of the
// callback, whose pixel size stays as it was; another first character does not count.
TEST_F(DeliveredMode, TileFilesInsteadOfTheCallback) {
    TempDir directory("grabbing_files_");
    ASSERT_FALSE(directory.Path().empty());
    const std::string prefix = directory.Path() + "/";
    ScopedEnv where("TILING_TEMP_DIRECTORY", prefix.c_str());
    ZelMMediaCaptureViewer capture(viewer.get());
    capture.SetCallbackPixel(RecordTile);
    Access::SetPixelSize(capture, 0.5f, 0.25f);
    Access::SetViewpointIndex(capture, 3);
    {
        ScopedEnv files("CAPTURE_VIEWER_WITH_FILES", "10");
        EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    }
    EXPECT_TRUE(gCalls.empty());
    EXPECT_FLOAT_EQ(Access::XPixelSize(capture), 0.5f);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) {
            const std::string name =
                prefix + "image_3_" + std::to_string(i) + "_" + std::to_string(j) + ".bmp";
            HostRef<ZelPixelImage> file(
                ZelPixelImage::CreateFromFile(name.c_str(), ZelReadOnly, 0));
            ASSERT_TRUE(file) << name;
            EXPECT_EQ(file->GetFormat(), ZelPixelImageRGB24) << name;
        }

    ScopedEnv off("CAPTURE_VIEWER_WITH_FILES", "0");
    EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    EXPECT_EQ(gCalls.size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Capture modes, background colours, viewpoints after every grab.

struct ModeCase {
    ZelMMediaCaptureMode mode;
    bool keepsCaptureColour; // the viewer's support keeps the capture's colour afterwards
};

class CaptureModes : public testing::TestWithParam<ModeCase> {};

TEST_P(CaptureModes, SupportColourAfterTheGrab) {
    const ModeCase& c = GetParam();
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    ZelSupport* support = viewer->GetSupport();
    const float captureColour[3] = {0.9f, 0.5f, 0.1f};
    for (int size : {80, 200}) { // the single pass and the tiled grab
        support->SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
        ZelMMediaCaptureViewer capture(viewer.get(), c.mode);
        capture.SetBackgroundColor(captureColour[0], captureColour[1], captureColour[2]);
        capture.SetTextBlankingMode(support->GetBlankingPolygonMode());
        HostRef<ZelPixelImage> image(Access::Grab(capture, size, size));
        ASSERT_TRUE(image) << size;

        float r = 0, g = 0, b = 0;
        support->GetBackgroundColor(&r, &g, &b);
        const float* colour = c.keepsCaptureColour ? captureColour : kBackground;
        EXPECT_FLOAT_EQ(r, colour[0]) << size;
        EXPECT_FLOAT_EQ(g, colour[1]) << size;
        EXPECT_FLOAT_EQ(b, colour[2]) << size;

        // The picture has the capture's colour behind the scene: the tiled grab is the direct
        // drawing at its size, the single pass the drawing at the viewer's size resampled.
        support->SetBackgroundColor(captureColour[0], captureColour[1], captureColour[2]);
        HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 100, 100));
        HostRef<ZelPixelImage> expected(size == 200 ? RefDrawDirect(viewer.get(), 200, 200)
                                                    : direct->CreateZoomedImage(size, size, 1));
        ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
        ASSERT_TRUE(difference.comparable) << difference.why;
        EXPECT_GE(difference.withinTolerance, 0.995) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Grab, CaptureModes,
                         testing::Values(ModeCase{ZelMMediaCaptureOffScreenCopy, false},
                                         ModeCase{ZelMMediaCaptureViewerSupport, false},
                                         ModeCase{ZelMMediaCaptureViewerSupportKeepColor, true}),
                         [](const testing::TestParamInfo<ModeCase>& test) {
                             return "Mode" + std::to_string(int(test.param.mode));
                         });

// ---------------------------------------------------------------------------------------------
// The low-memory fallback.

TEST(LowMemory, NullNoTileProgressHundredThenSingleThreaded) {
    gProgress.clear();
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Overlay));
    ASSERT_TRUE(viewer);
    const std::string before = ViewpointStates(viewer.get());
    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureViewerSupport, RecordProgress);
    MatchSupport(capture, viewer.get());
    capture.SetProgessIndicator(1);
    capture.SetMultiThreadMode(1);
    {
        ScopedEnv low("ZELREF_FREE_MEMORY", "1000");
        EXPECT_EQ(Access::Grab(capture, 200, 200), nullptr);
    }
    EXPECT_EQ(gProgress, (std::vector<int>{100})); // no tile was drawn
    EXPECT_EQ(Access::MultiThreadMode(capture), 0);
    EXPECT_EQ(ViewpointStates(viewer.get()), before);
    float r = 0, g = 0, b = 0;
    viewer->GetSupport()->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, kBackground[0]);

    // With memory again the next grab works, still single-threaded.
    gProgress.clear();
    HostRef<ZelPixelImage> image(Access::Grab(capture, 200, 200));
    EXPECT_TRUE(image);
    EXPECT_EQ(Access::MultiThreadMode(capture), 0);
    EXPECT_EQ(gProgress, (std::vector<int>{22, 45, 67, 90, 100}));
}

// ---------------------------------------------------------------------------------------------
// The single pass and the choice of the way.

TEST(SinglePass, WithoutTilingALargeRequestIsOnePassInRgb) {
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 100, 100));
    direct->ChangeFormat(ZelPixelImageRGB24);
    HostRef<ZelPixelImage> expected(direct->CreateZoomedImage(250, 250, 1));
    gProgress.clear();
    ScopedEnv noTiling("CAPTURE_WITHOUT_TILING", "");
    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureOffScreenCopy, RecordProgress);
    MatchSupport(capture, viewer.get());
    capture.SetProgessIndicator(1);
    HostRef<ZelPixelImage> image(Access::Grab(capture, 250, 250));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageRGB24);
    EXPECT_TRUE(gProgress.empty()); // no tiles
    ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    EXPECT_GE(difference.withinTolerance, 0.995);
}

struct SinglePassCase {
    const char* name;
    int viewport[4]; // all zero: not set
    int width, height;
    int imageFormat;
    bool succeeds;
    ZelPixelImageFormat format;
    int crop[4]; // part of the 100 x 100 direct drawing, image rows from the bottom
};

class SinglePassCases : public testing::TestWithParam<SinglePassCase> {};

TEST_P(SinglePassCases, RegionFormatAndSize) {
    const SinglePassCase& c = GetParam();
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    const std::string before = ViewpointStates(viewer.get());
    ZelMMediaCaptureViewer capture(viewer.get(), ZelMMediaCaptureViewerSupport);
    MatchSupport(capture, viewer.get());
    capture.SetImageFormat(c.imageFormat);
    const int* v = c.viewport;
    if (v[0] || v[1] || v[2] || v[3])
        capture.SetCaptureViewerViewport(v[0], v[1], v[2], v[3]);
    HostRef<ZelPixelImage> image(Access::Grab(capture, c.width, c.height));
    EXPECT_EQ(ViewpointStates(viewer.get()), before);
    float r = 0, g = 0, b = 0;
    viewer->GetSupport()->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, kBackground[0]); // mode 1 puts the colour back, also after a failure
    if (!c.succeeds) {
        EXPECT_FALSE(image);
        return;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), c.format);
    int w = 0, h = 0;
    image->GetSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);

    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 100, 100));
    if (c.format != ZelPixelImageRGBA32)
        direct->ChangeFormat(c.format);
    HostRef<ZelPixelImage> part(direct->CreateSubImage(c.crop[0], c.crop[1], c.crop[2], c.crop[3]));
    HostRef<ZelPixelImage> expected(part->CreateZoomedImage(c.width, c.height, 1));
    ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    EXPECT_GE(difference.withinTolerance, 0.995);
}

// clang-format off
const SinglePassCase kSinglePassCases[] = {
    // name                        viewport          size      fmt ok     result format        crop
    {"WholeAreaAtItsSize",         {0, 0, 0, 0},     100, 100, 1, true,  ZelPixelImageRGBA32, {0, 0, 100, 100}},
    {"Downscaled",                 {0, 0, 0, 0},     50, 40,   1, true,  ZelPixelImageRGBA32, {0, 0, 100, 100}},
    {"LargerInOneDirectionOnly",   {10, 10, 60, 60}, 150, 50,  1, true,  ZelPixelImageRGBA32, {10, 40, 60, 90}},
    {"OneBytePerPixel",            {0, 0, 0, 0},     60, 60,   0, true,  ZelPixelImageL8,     {0, 0, 100, 100}},
    {"Rgb",                        {0, 0, 0, 0},     60, 60,   2, true,  ZelPixelImageRGB24,  {0, 0, 100, 100}},
    {"OtherFormatIsOneByte",       {0, 0, 0, 0},     60, 60,   7, true,  ZelPixelImageL8,     {0, 0, 100, 100}},
    {"NegativeX0Fails",            {-5, 0, 50, 50},  300, 300, 1, false, ZelPixelImageRGBA32, {0, 0, 0, 0}},
    {"RegionBeyondTheAreaFails",   {50, 0, 120, 50}, 400, 400, 1, false, ZelPixelImageRGBA32, {0, 0, 0, 0}},
    {"EmptyRegionFails",           {30, 30, 30, 60}, 50, 50,   1, false, ZelPixelImageRGBA32, {0, 0, 0, 0}},
    {"EmptyRequestFails",          {0, 0, 0, 0},     0, 50,    1, false, ZelPixelImageRGBA32, {0, 0, 0, 0}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Grab, SinglePassCases, testing::ValuesIn(kSinglePassCases),
                         [](const testing::TestParamInfo<SinglePassCase>& test) {
                             return std::string(test.param.name);
                         });

// The tiled grab in the other image formats: tiles converted like the result.
TEST(TiledGrab, ImageFormatsAndCornerMarks) {
    HostRef<RefViewer> viewer(MakeViewer(RefLayout::Single));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 200, 200));
    struct Case {
        int imageFormat;
        ZelPixelImageFormat format;
    } cases[] = {{0, ZelPixelImageL8}, {2, ZelPixelImageRGB24}, {9, ZelPixelImageL8}};
    for (const Case& c : cases) {
        HostRef<ZelPixelImage> expected(direct->Duplicate());
        expected->ChangeFormat(c.format);
        ZelMMediaCaptureViewer capture(viewer.get());
        MatchSupport(capture, viewer.get());
        capture.SetImageFormat(c.imageFormat);
        HostRef<ZelPixelImage> image(Access::Grab(capture, 200, 200));
        ASSERT_TRUE(image) << c.imageFormat;
        EXPECT_EQ(image->GetFormat(), c.format) << c.imageFormat;
        ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
        ASSERT_TRUE(difference.comparable) << difference.why;
        EXPECT_GE(difference.withinTolerance, 0.995) << c.imageFormat;

        // With corner marks every tile corner of the 2 x 2 grid of 100-pixel tiles is marked.
        ScopedEnv debug("ZelPrintShiftCorrect", "DEBUG");
        HostRef<ZelPixelImage> marked(Access::Grab(capture, 200, 200));
        ASSERT_TRUE(marked);
        const int b = PixelBytes(c.format);
        const unsigned char patterns[4][4] = {
            {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx) {
                const int corners[4][2] = {{0, 0}, {99, 0}, {0, 99}, {99, 99}};
                for (int k = 0; k < 4; ++k)
                    for (int ch = 0; ch < b; ++ch)
                        EXPECT_EQ(PixelByte(marked.get(), tx * 100 + corners[k][0],
                                            ty * 100 + corners[k][1], ch),
                                  b == 1 ? 0 : patterns[k][ch])
                            << "format " << c.imageFormat << " tile " << tx << "," << ty
                            << " corner " << k;
            }
    }
}

// Grabs that give nothing.
TEST(GrabbingViewer, NothingToCapture) {
    ZelViewer* current = ZelViewer::GetCurrentViewer();
    ZelViewer::SetCurrentViewer(nullptr);
    {
        ZelMMediaCaptureViewer nothing;
        EXPECT_EQ(Access::Grab(nothing, 100, 100), nullptr);
    }
    ZelViewer::SetCurrentViewer(current);

    // A bare support of 0 x 0 is refused; 0 x 100 goes on (the colour is set) but has no region.
    HostRef<ZelSupport> empty(new ZelSupport(0.0f, 0.0f));
    empty->SetBackgroundColor(0.1f, 0.1f, 0.1f);
    ZelMMediaCaptureViewer onEmpty(nullptr, ZelMMediaCaptureViewerSupportKeepColor, nullptr,
                                   empty.get());
    EXPECT_EQ(Access::Grab(onEmpty, 100, 100), nullptr);
    float r = 0, g = 0, b = 0;
    empty->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.1f);

    HostRef<ZelSupport> thin(new ZelSupport(0.0f, 100.0f));
    ZelMMediaCaptureViewer onThin(nullptr, ZelMMediaCaptureViewerSupportKeepColor, nullptr,
                                  thin.get());
    EXPECT_EQ(Access::Grab(onThin, 100, 100), nullptr);
    thin->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1.0f); // the capture's white was set
}

// Without a viewer the tiled grab is used for any size, also below the region's.
TEST(GrabbingViewer, BareSupportIsTiledAtAnySize) {
    HostRef<ZelSupport> bare(new ZelSupport(50.0f, 40.0f));
    ZelMMediaCaptureViewer capture(nullptr, ZelMMediaCaptureViewerSupport, nullptr, bare.get());
    capture.SetBackgroundColor(1.0f, 0.0f, 0.0f);
    for (int size : {20, 120}) {
        HostRef<ZelPixelImage> image(Access::Grab(capture, size, size));
        ASSERT_TRUE(image) << size;
        int w = 0, h = 0;
        image->GetSize(w, h);
        EXPECT_EQ(w, size);
        EXPECT_GE(Access::TileColumns(capture), 1);
        EXPECT_EQ(PixelByte(image.get(), size / 2, size / 2, 0), 255) << size;
        EXPECT_EQ(PixelByte(image.get(), size / 2, size / 2, 1), 0) << size;
    }
}

} // namespace
