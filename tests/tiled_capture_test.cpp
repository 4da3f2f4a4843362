// The public capture entry: captures of reference layouts at 2x and 3x and at fractional
// scales against one direct drawing of the whole viewer, viewpoints left as they were (also when
// blocks fail or memory is short), viewers without the multi-viewpoint interface, entries without a
// viewpoint, and the cut to the first viewport with its resampling.
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelI3DMultiViewpointViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"
#include "support/GrabbingViewerAccess.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/LayoutNames.h"
#include "support/MatchSupport.h"
#include "support/PixelBytes.h"
#include "support/ScopedEnv.h"
#include "support/ViewpointState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kWidth = 180; // 3 x 3 blocks of 60 x 40, 3 columns of 60 x 120
const int kHeight = 120;
// Rectangles of 2 x 2 blocks 100 x 67, 3 x 3 blocks 66 or 67 wide and 44 or 45 high.
const int kOddWidth = 200;
const int kOddHeight = 134;

// The whole state of every viewpoint of a viewer, their modification depths and the order of its
// support's list, exactly.
std::string ViewerState(RefViewer* viewer) {
    std::ostringstream out;
    out << ViewpointStates(viewer) << "depths:";
    for (int k = 0; k < viewer->GetViewpointCount(); ++k)
        out << " " << viewer->GetViewpoint(k)->GetModificationDepth();
    out << "\n";
    const ZelRawCollPV& list = viewer->GetSupport()->_viewpoints;
    out << "support:";
    for (int i = 1; i <= list.Size(); ++i) {
        int index = -1;
        for (int k = 0; k < viewer->GetViewpointCount(); ++k)
            if (viewer->GetViewpoint(k) == list[i])
                index = k;
        out << " " << index;
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Captures of the reference layouts equal one direct drawing of the whole viewer.

struct LayoutCase {
    RefLayout layout;
    RefProjection projection;
    int scale;
    int viewerWidth = kWidth;
    int viewerHeight = kHeight;
};

std::string CaseName(const LayoutCase& c) {
    std::string name =
        std::string(LayoutName(c.layout)) +
        (c.projection == RefProjection::Perspective ? "_Perspective_" : "_Parallel_") +
        std::to_string(c.scale) + "x";
    if (c.viewerWidth != kWidth || c.viewerHeight != kHeight)
        name += "_" + std::to_string(c.viewerWidth) + "x" + std::to_string(c.viewerHeight);
    return name;
}

// The smallest share of pixels within tolerance over the rows and over the columns of two
// pictures of the same size and format: a row or column that a block leaves at the background
// shows here, however small its share of the whole picture.
double WorstLineShare(const ZelPixelImage* a, const ZelPixelImage* b, int tolerance) {
    int width = 0, height = 0;
    a->GetSize(width, height);
    const int bpp = PixelBytes(*a);
    const unsigned char* pa = a->GetPixelsToRead();
    const unsigned char* pb = b->GetPixelsToRead();
    std::vector<int> rowGood(static_cast<size_t>(height), 0);
    std::vector<int> columnGood(static_cast<size_t>(width), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long long i = (static_cast<long long>(y) * width + x) * bpp;
            bool good = true;
            for (int c = 0; c < bpp; ++c)
                good = good && std::abs(int(pa[i + c]) - int(pb[i + c])) <= tolerance;
            rowGood[static_cast<size_t>(y)] += good;
            columnGood[static_cast<size_t>(x)] += good;
        }
    double worst = 1.0;
    for (int good : rowGood)
        worst = std::min(worst, double(good) / width);
    for (int good : columnGood)
        worst = std::min(worst, double(good) / height);
    return worst;
}

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << CaseName(c);
}

class LayoutEqualsDirect : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutEqualsDirect, WithinTwoLevels) {
    const LayoutCase& c = GetParam();
    HostRef<RefViewer> viewer(
        RefViewer::Create(c.layout, c.viewerWidth, c.viewerHeight, nullptr, c.projection));
    ASSERT_TRUE(viewer);
    const int width = c.viewerWidth * c.scale, height = c.viewerHeight * c.scale;
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), width, height));
    ASSERT_TRUE(direct);
    const std::string before = ViewerState(viewer.get());

    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(width, height));
    ASSERT_TRUE(image);
    const ImageDifference difference = CompareImages(image.get(), direct.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    const double worstLine = WorstLineShare(image.get(), direct.get(), 2);
    std::printf("[ figures  ] %-32s %.4f%% within 2 levels, largest %d, worst line %.2f%%\n",
                CaseName(c).c_str(), difference.withinTolerance * 100.0,
                difference.largestDifference, worstLine * 100.0);
    EXPECT_GE(difference.withinTolerance, 0.995);
    EXPECT_GE(worstLine, 0.9) << "a row or column of the capture differs from the drawing";
    EXPECT_EQ(ViewerState(viewer.get()), before);
}

std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    for (RefLayout layout :
         {RefLayout::Single, RefLayout::SideBySide, RefLayout::Grid2x2, RefLayout::Stacked,
          RefLayout::Columns3, RefLayout::Grid3x3, RefLayout::SideBySide2D})
        for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel})
            for (int scale : {2, 3})
                cases.push_back({layout, projection, scale});
    // Viewpoint rectangles of odd width or height: their centres lie between pixels.
    for (RefLayout layout :
         {RefLayout::Grid2x2, RefLayout::Stacked, RefLayout::Columns3, RefLayout::Grid3x3})
        for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel})
            for (int scale : {2, 3})
                cases.push_back({layout, projection, scale, kOddWidth, kOddHeight});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutEqualsDirect, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& test) {
                             return CaseName(test.param);
                         });

// At fractional scales every block is drawn at the scale of the whole picture, so the capture
// matches the direct drawing as closely as at whole-number scales: a viewer of 400 x 300 at
// 2.25, 2.5 and 2.75 times, and the default viewer of 1000 x 667 at 6000 x 4000 (6 times
// horizontally, 5.997 vertically).
struct FractionalCase {
    RefLayout layout;
    RefProjection projection;
    int viewerWidth, viewerHeight, width, height;
};

std::string FractionalName(const FractionalCase& c) {
    return std::string(LayoutName(c.layout)) +
           (c.projection == RefProjection::Perspective ? "_Perspective_" : "_Parallel_") +
           std::to_string(c.viewerWidth) + "x" + std::to_string(c.viewerHeight) + "_to_" +
           std::to_string(c.width) + "x" + std::to_string(c.height);
}

void PrintTo(const FractionalCase& c, std::ostream* out) {
    *out << FractionalName(c);
}

// The picture's columns (or rows, counted from the top) that a block and the direct drawing
// give to different viewpoints: a block's rectangle in the capture has its edges scaled and cut
// to whole pixels, while the direct drawing rounds each scaled viewpoint rectangle to the
// nearest pixel. An edge at e viewer pixels lies at e x scale: the columns between the cut and
// the rounded value are drawn from this side's viewpoint in one and from the other side's in
// the other.
std::vector<bool> SeamLines(const std::vector<int>& edges, int size, int viewerSize,
                            float viewerSizeFloat) {
    std::vector<bool> seam(static_cast<size_t>(size), false);
    const double scale = size / static_cast<double>(viewerSizeFloat);
    for (int edge : edges) {
        if (edge <= 0 || edge >= viewerSize)
            continue;
        const int cut = static_cast<int>(static_cast<long long>(edge) * size / viewerSize);
        const int rounded = static_cast<int>(std::floor(edge * scale + 0.5));
        for (int line = std::min(cut, rounded); line < std::max(cut, rounded); ++line)
            seam[static_cast<size_t>(line)] = true;
    }
    return seam;
}

// Share of pixels within tolerance outside the seam lines of the viewer's layout.
double ShareOffSeams(const ZelPixelImage* a, const ZelPixelImage* b, RefViewer* viewer,
                     int tolerance) {
    int width = 0, height = 0;
    a->GetSize(width, height);
    float gw = 0.0f, gh = 0.0f;
    viewer->GetGraphicSize(&gw, &gh);
    const int gwi = static_cast<int>(gw), ghi = static_cast<int>(gh);
    std::vector<int> columns, rowsFromTop;
    for (int k = 0; k < viewer->GetViewpointCount(); ++k) {
        const int* r = viewer->GetViewpoint(k)->_pixelRectangle;
        columns.push_back(r[0]);
        columns.push_back(r[0] + r[2]);
        rowsFromTop.push_back(ghi - r[1] - r[3]);
        rowsFromTop.push_back(ghi - r[1]);
    }
    const std::vector<bool> seamX = SeamLines(columns, width, gwi, gw);
    // Rows: the capture cuts the edge's distance from the top, the drawing rounds its height
    // from the bottom.
    std::vector<bool> seamY(static_cast<size_t>(height), false);
    const double scaleY = height / static_cast<double>(gh);
    for (int top : rowsFromTop) {
        if (top <= 0 || top >= ghi)
            continue;
        const int cut = static_cast<int>(static_cast<long long>(top) * height / ghi);
        const int rounded = height - static_cast<int>(std::floor((ghi - top) * scaleY + 0.5));
        for (int line = std::min(cut, rounded); line < std::max(cut, rounded); ++line)
            seamY[static_cast<size_t>(line)] = true;
    }
    const int bpp = PixelBytes(*a);
    const unsigned char* pa = a->GetPixelsToRead();
    const unsigned char* pb = b->GetPixelsToRead();
    long long counted = 0, good = 0;
    for (int y = 0; y < height; ++y) {
        if (seamY[static_cast<size_t>(height - 1 - y)]) // rows are stored bottom first
            continue;
        for (int x = 0; x < width; ++x) {
            if (seamX[static_cast<size_t>(x)])
                continue;
            const long long i = (static_cast<long long>(y) * width + x) * bpp;
            bool within = true;
            for (int c = 0; c < bpp; ++c)
                within = within && std::abs(int(pa[i + c]) - int(pb[i + c])) <= tolerance;
            ++counted;
            good += within;
        }
    }
    return counted ? double(good) / double(counted) : 1.0;
}

class FractionalScaleEqualsDirect : public testing::TestWithParam<FractionalCase> {};

TEST_P(FractionalScaleEqualsDirect, WithinTwoLevels) {
    const FractionalCase& c = GetParam();
    HostRef<RefViewer> viewer(
        RefViewer::Create(c.layout, c.viewerWidth, c.viewerHeight, nullptr, c.projection));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), c.width, c.height));
    ASSERT_TRUE(direct);
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(c.width, c.height));
    ASSERT_TRUE(image);
    const ImageDifference difference = CompareImages(image.get(), direct.get(), 2);
    ASSERT_TRUE(difference.comparable) << difference.why;
    const double offSeams = ShareOffSeams(image.get(), direct.get(), viewer.get(), 2);
    std::printf("[ figures  ] %-44s %.4f%% within 2 levels, %.4f%% off the seam lines, "
                "largest %d\n",
                FractionalName(c).c_str(), difference.withinTolerance * 100.0, offSeams * 100.0,
                difference.largestDifference);
    EXPECT_GE(offSeams, 0.999);
    // The seam lines, a line at a block edge or two, are most of what differs.
    EXPECT_GE(difference.withinTolerance, 0.998);
}

// The 6000 x 4000 pictures take most of the table's time; the sanitizer builds, several times
// slower, leave them out: the 400 x 300 cases take the same paths.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kLargePictures = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kLargePictures = false;
#else
const bool kLargePictures = true;
#endif
#else
const bool kLargePictures = true;
#endif

std::vector<FractionalCase> FractionalCases() {
    std::vector<FractionalCase> cases;
    const RefLayout layouts[] = {RefLayout::Single,      RefLayout::SideBySide, RefLayout::Grid2x2,
                                 RefLayout::Stacked,     RefLayout::Columns3,   RefLayout::Grid3x3,
                                 RefLayout::SideBySide2D};
    for (RefLayout layout : layouts)
        for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel}) {
            cases.push_back({layout, projection, 400, 300, 900, 675});
            cases.push_back({layout, projection, 400, 300, 1000, 750});
            cases.push_back({layout, projection, 400, 300, 1100, 825});
            if (kLargePictures)
                cases.push_back({layout, projection, 1000, 667, 6000, 4000});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FractionalScaleEqualsDirect, testing::ValuesIn(FractionalCases()),
                         [](const testing::TestParamInfo<FractionalCase>& test) {
                             return FractionalName(test.param);
                         });

// A model-sized mesh is cut into chunks that each tile skips when they lie outside it; the
// capture stays as exact against the direct drawing as the demo scene's, also with tiles much
// smaller than the viewer (each sees a few chunks only).
TEST(TiledCapture, LargeChunkedMeshEqualsDirect) {
    HostRef<RefScene> scene(new RefScene());
    const float green[4] = {0.3f, 0.75f, 0.35f, 1.0f}, red[4] = {0.8f, 0.2f, 0.1f, 1.0f};
    const float centre[3] = {0.0f, 1.0f, 0.0f}, boxCentre[3] = {2.5f, 0.5f, 1.0f};
    const float boxSize[3] = {1.0f, 1.0f, 1.0f};
    scene->AddSphere(centre, 3.0f, green, 360); // 129,600 triangles
    scene->AddBox(boxCentre, boxSize, red);
    ASSERT_GE(scene->Get3DLayer().meshes[0].chunks.size(), 16u);
    for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel})
        for (const char* limit : {static_cast<const char*>(nullptr), "64x48"}) {
            ScopedEnv tiles("ZELREF_MAX_PBUFFER", limit);
            HostRef<RefViewer> viewer(
                RefViewer::Create(RefLayout::Single, kWidth, kHeight, scene.get(), projection));
            ASSERT_TRUE(viewer);
            const int width = kWidth * 3, height = kHeight * 3;
            HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), width, height));
            ZelMMediaCaptureViewer capture(viewer.get());
            MatchSupport(capture, viewer.get());
            HostRef<ZelPixelImage> image(capture.GrabTiledViewer(width, height));
            ASSERT_TRUE(image && direct);
            const ImageDifference withinTwo = CompareImages(image.get(), direct.get(), 2);
            const ImageDifference exact = CompareImages(image.get(), direct.get(), 0);
            ASSERT_TRUE(withinTwo.comparable) << withinTwo.why;
            int columns = 0, rows = 0;
            capture.GetImageList(&columns, &rows, nullptr, nullptr);
            const std::string name =
                std::string("LargeMesh_") +
                (projection == RefProjection::Perspective ? "Perspective" : "Parallel") + "_3x_" +
                std::to_string(columns) + "x" + std::to_string(rows) + "tiles";
            std::printf("[ figures  ] %-32s %.4f%% within 2 levels, %.4f%% equal, largest %d\n",
                        name.c_str(), withinTwo.withinTolerance * 100.0,
                        exact.withinTolerance * 100.0, withinTwo.largestDifference);
            EXPECT_GE(withinTwo.withinTolerance, 0.995) << name;
            EXPECT_GE(WorstLineShare(image.get(), direct.get(), 2), 0.9) << name;
        }
}

// At a scale that is no whole number block edges fall between capture pixels; the blocks must
// still meet edge to edge. The buffer's background is transparent (alpha 0) and every drawn
// pixel opaque, so a pixel no block covers shows as alpha 0.
TEST(TiledCapture, BlocksCoverEveryPixelAtFractionalScales) {
    struct Case {
        int viewerWidth, viewerHeight, width, height;
    } cases[] = {
        {100, 70, 250, 175}, // 2.5 x: rows and columns of edges between pixels
        {100, 67, 300, 200}, // the default viewer's 1000 x 667 at 6000 x 4000, scaled down
    };
    for (const Case& c : cases)
        for (RefLayout layout : {RefLayout::SideBySide, RefLayout::Grid2x2, RefLayout::Stacked,
                                 RefLayout::Columns3, RefLayout::Grid3x3}) {
            const std::string name = std::string(LayoutName(layout)) + " " +
                                     std::to_string(c.viewerWidth) + "x" +
                                     std::to_string(c.viewerHeight) + " at " +
                                     std::to_string(c.width) + "x" + std::to_string(c.height);
            HostRef<RefViewer> viewer(RefViewer::Create(layout, c.viewerWidth, c.viewerHeight));
            ASSERT_TRUE(viewer);
            ZelMMediaCaptureViewer capture(viewer.get());
            MatchSupport(capture, viewer.get());
            HostRef<ZelPixelImage> image(capture.GrabTiledViewer(c.width, c.height));
            ASSERT_TRUE(image) << name;
            ASSERT_EQ(image->GetFormat(), ZelPixelImageRGBA32);
            const unsigned char* pixels = image->GetPixelsToRead();
            long long uncovered = 0;
            for (long long i = 0; i < static_cast<long long>(c.width) * c.height; ++i)
                uncovered += pixels[i * 4 + 3] == 0;
            EXPECT_EQ(uncovered, 0) << name;
            HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), c.width, c.height));
            const ImageDifference difference = CompareImages(image.get(), direct.get(), 2);
            std::printf("[ figures  ] %-32s %.4f%% within 2 levels, worst line %.2f%%\n",
                        name.c_str(), difference.withinTolerance * 100.0,
                        difference.comparable ? WorstLineShare(image.get(), direct.get(), 2) * 100.0
                                              : 0.0);
        }
}

// The renderer's antialiasing for the scope of a test, given back to ZELREF_MSAA after it.
class AntialiasingScope {
public:
    explicit AntialiasingScope(int samples) { RefSetAntialiasing(samples); }
    ~AntialiasingScope() { RefSetAntialiasing(0); }
};

// Captures as the command makes them by default: antialiased with 4 samples, labels from the
// outline font (where the build has it). Every layout, tiled at a whole scale, at a fractional
// one and at the default viewer's 6 x 5.997 (1000 x 667 captured at 6000 x 4000, scaled down),
// against one direct drawing made the same way.
TEST(TiledCapture, AntialiasedCapturesStayWithinTwoLevels) {
    AntialiasingScope antialiasing(4);
    const int viewerWidth = 200, viewerHeight = 134;
    const struct { int width, height; } sizes[] = {{600, 402}, {500, 335}, {600, 400}};
    for (const auto& size : sizes)
        for (RefLayout layout : {RefLayout::Single, RefLayout::SideBySide, RefLayout::Grid2x2,
                                 RefLayout::Stacked, RefLayout::Columns3, RefLayout::Grid3x3,
                                 RefLayout::TwoD, RefLayout::Overlay, RefLayout::SideBySide2D}) {
            const std::string name = std::string(LayoutName(layout)) + " at " +
                                     std::to_string(size.width) + "x" + std::to_string(size.height);
            HostRef<RefViewer> viewer(RefViewer::Create(layout, viewerWidth, viewerHeight));
            ASSERT_TRUE(viewer);
            ZelMMediaCaptureViewer capture(viewer.get());
            MatchSupport(capture, viewer.get());
            HostRef<ZelPixelImage> image(capture.GrabTiledViewer(size.width, size.height));
            ASSERT_TRUE(image) << name;
            HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), size.width, size.height));
            ASSERT_TRUE(direct) << name;
            const ImageDifference difference = CompareImages(image.get(), direct.get(), 2);
            ASSERT_TRUE(difference.comparable) << difference.why;
            std::printf("[ figures  ] antialiased %-24s %.4f%% within 2 levels, largest %d\n",
                        name.c_str(), difference.withinTolerance * 100.0,
                        difference.largestDifference);
            EXPECT_GE(difference.withinTolerance, 0.995) << name;
        }
}

TEST(TiledCapture, RgbResultOfTheBlocks) {
    HostRef<RefViewer> viewer(
        RefViewer::Create(RefLayout::Grid2x2, kWidth, kHeight, nullptr, RefProjection::Parallel));
    ASSERT_TRUE(viewer);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), 2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(direct);
    direct->ChangeFormat(ZelPixelImageRGB24);
    ZelMMediaCaptureViewer capture(viewer.get());
    MatchSupport(capture, viewer.get());
    capture.SetImageFormat(2);
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageRGB24);
    EXPECT_GE(CompareImages(image.get(), direct.get(), 2).withinTolerance, 0.995);
}

// ---------------------------------------------------------------------------------------------
// The capture object after a multi-viewpoint capture.

// The blocks steer the grab through the object's region, tile factors, origin and block number;
// all of them are the caller's again afterwards, so that a later plain capture with the same
// object is the one a fresh object makes. What the capture reports stays.
TEST(TiledCapture, CallersFieldsComeBackAfterTheBlocks) {
    using Access = ZelMMediaCaptureViewerTest;
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, kWidth, kHeight));
    ASSERT_TRUE(viewer);
    ZelMMediaCaptureViewer used(viewer.get());
    used.SetCaptureViewerViewport(10, 20, kWidth - 10, kHeight - 20);
    Access::SetTileFactors(used, 1.5f, 2.0f);
    Access::SetOrigin(used, 3.0f, 4.0f);
    Access::SetViewpointIndex(used, 7);
    Access::Fields before = Access::Read(used);
    HostRef<ZelPixelImage> blocks(used.GrabTiledViewer(3 * kWidth, 3 * kHeight));
    ASSERT_TRUE(blocks);

    Access::Fields after = Access::Read(used);
    // The results of the capture: the first viewport settled, the sizes, the tile counts.
    before.firstViewportPending = after.firstViewportPending;
    before.imageWidth = after.imageWidth;
    before.imageHeight = after.imageHeight;
    before.tileColumns = after.tileColumns;
    before.tileRows = after.tileRows;
    before.xPixelSize = after.xPixelSize;
    before.yPixelSize = after.yPixelSize;
    before.multiThreadMode = after.multiThreadMode;
    EXPECT_TRUE(before == after);
    EXPECT_EQ(after.tileFactorX, 1.5f);
    EXPECT_EQ(after.viewpointIndex, 7);

    ScopedEnv plain("CAPTURE_WITHOUT_TILING", "1");
    ZelMMediaCaptureViewer fresh(viewer.get());
    fresh.SetCaptureViewerViewport(10, 20, kWidth - 10, kHeight - 20);
    Access::SetTileFactors(fresh, 1.5f, 2.0f);
    Access::SetOrigin(fresh, 3.0f, 4.0f);
    Access::SetViewpointIndex(fresh, 7);
    HostRef<ZelPixelImage> again(used.GrabTiledViewer(2 * kWidth, 2 * kHeight));
    HostRef<ZelPixelImage> first(fresh.GrabTiledViewer(2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(again);
    ASSERT_TRUE(first);
    EXPECT_EQ(DifferingBytes(again.get(), first.get()), 0);
}

// ---------------------------------------------------------------------------------------------
// Failures leave the viewer as it was.

TEST(TiledCapture, TooLittleMemoryGivesNullAndRestoresEveryViewpoint) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Grid3x3, kWidth, kHeight));
    ASSERT_TRUE(viewer);
    const std::string before = ViewerState(viewer.get());
    ScopedEnv memory("ZELREF_FREE_MEMORY", "1000");
    ZelMMediaCaptureViewer capture(viewer.get());
    EXPECT_EQ(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight), nullptr);
    EXPECT_EQ(ViewerState(viewer.get()), before);
    int width = 0, height = 0;
    capture.GetImageList(nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 2 * kWidth) << "the requested size outside image-list mode";
}

TEST(TiledCapture, ResultOnlyWithMoreFreeMemoryThanItsPixels) {
    // 360 x 240 pixels at 4, 3 or 1 bytes: a result only when the host reports more than that.
    struct Case {
        int imageFormat;
        int bytesPerPixel;
        ZelPixelImageFormat format;
    } cases[] = {{1, 4, ZelPixelImageRGBA32}, {2, 3, ZelPixelImageRGB24}, {0, 1, ZelPixelImageL8}};
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, kWidth, kHeight));
    ASSERT_TRUE(viewer);
    for (const Case& c : cases)
        for (long long extra : {0, 1}) {
            const long long need = 4LL * kWidth * kHeight * c.bytesPerPixel;
            const std::string free = std::to_string(need + extra);
            ScopedEnv memory("ZELREF_FREE_MEMORY", free.c_str());
            ZelMMediaCaptureViewer capture(viewer.get());
            capture.SetImageFormat(c.imageFormat);
            HostRef<ZelPixelImage> image(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight));
            EXPECT_EQ(static_cast<bool>(image), extra > 0) << c.imageFormat << " with " << free;
            if (image) {
                EXPECT_EQ(image->GetFormat(), c.format);
            }
        }
}

TEST(TiledCapture, BlocksAreDrawnIntoTheWholeResultWithoutBuffersOfTheirOwn) {
    // One byte per pixel: room for the whole-viewer buffer (360 x 240 bytes) but not for a
    // block's own RGBA buffer (4 x 180 x 240 bytes). The blocks' tiles go straight into the
    // whole-viewer result, so the picture is the one drawn with memory to spare, and every
    // viewpoint is put back.
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, kWidth, kHeight));
    ASSERT_TRUE(viewer);
    const std::string before = ViewerState(viewer.get());
    const auto grab = [&] {
        ZelMMediaCaptureViewer capture(viewer.get());
        capture.SetImageFormat(0);
        capture.SetBackgroundColor(0.0f, 0.0f, 0.0f);
        return capture.GrabTiledViewer(2 * kWidth, 2 * kHeight);
    };
    HostRef<ZelPixelImage> spare(grab());
    ASSERT_TRUE(spare);
    ScopedEnv memory("ZELREF_FREE_MEMORY", "100000");
    HostRef<ZelPixelImage> image(grab());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageL8);
    EXPECT_EQ(std::memcmp(image->GetPixelsToRead(), spare->GetPixelsToRead(),
                          std::size_t(4) * kWidth * kHeight),
              0);
    EXPECT_EQ(ViewerState(viewer.get()), before);
}

// A viewer without the multi-viewpoint interface, counting what a grab would ask of it.
class PlainViewer : public ZelViewer {
public:
    PlainViewer() : _main(new Zel3DViewpoint()) {
        _main->_pixelRectangle[2] = 100;
        _main->_pixelRectangle[3] = 100;
    }
    void GetGraphicSize(float* width, float* height) const override {
        ++graphicSizeCalls;
        *width = 100.0f;
        *height = 100.0f;
    }
    ZelSupport* GetSupport() const override {
        ++supportCalls;
        return nullptr;
    }
    Zel3DViewpoint* GetMain3DViewpoint() const override { return _main; }
    ZelHRESULT QueryInterface(const ZelIID& iid, void** object) override {
        ++queries;
        return ZelViewer::QueryInterface(iid, object);
    }

    mutable int graphicSizeCalls = 0;
    mutable int supportCalls = 0;
    int queries = 0;

protected:
    ~PlainViewer() override { _main->Release(); }

private:
    Zel3DViewpoint* _main;
};

TEST(TiledCapture, ViewerWithoutMultiViewpointInterfaceGivesNullAndDrawsNothing) {
    HostRef<PlainViewer> viewer(new PlainViewer());
    ZelMMediaCaptureViewer capture(viewer.get());
    EXPECT_EQ(capture.GrabTiledViewer(200, 200), nullptr);
    EXPECT_EQ(viewer->queries, 1);
    // A grab would ask for the graphic size again and for the support.
    EXPECT_EQ(viewer->graphicSizeCalls, 1);
    EXPECT_EQ(viewer->supportCalls, 0);
}

// A reference viewer seen through a multi-viewpoint interface of the test's: its entries are
// given by the test (null entries, entries without a viewpoint, or none at all).
class EntriesViewer : public ZelViewer {
public:
    class Interface : public ZelI3DMultiViewpointViewer {
    public:
        explicit Interface(EntriesViewer* owner) : _owner(owner) {}
        ZelRawCollPV GetViewpointList() override { return _owner->entries; }

    private:
        EntriesViewer* _owner;
    };

    explicit EntriesViewer(RefViewer* inner) : _inner(inner) { _inner->AddRef(); }
    void GetGraphicSize(float* width, float* height) const override {
        _inner->GetGraphicSize(width, height);
    }
    ZelSupport* GetSupport() const override { return _inner->GetSupport(); }
    Zel3DViewpoint* GetMain3DViewpoint() const override { return _inner->GetMain3DViewpoint(); }
    ZelHRESULT QueryInterface(const ZelIID& iid, void** object) override {
        if (!(iid == IID_ZelI3DMultiViewpointViewer))
            return ZelViewer::QueryInterface(iid, object);
        *object = new Interface(this);
        return ZEL_S_OK;
    }

    ZelRawCollPV entries;

protected:
    ~EntriesViewer() override { _inner->Release(); }

private:
    RefViewer* _inner;
};

TEST(TiledCapture, EntriesWithoutViewpointAreSkippedAndAnEmptyListUsesTheDuplicate) {
    HostRef<RefViewer> inner(RefViewer::Create(RefLayout::SideBySide, kWidth, kHeight, nullptr,
                                               RefProjection::Parallel));
    ASSERT_TRUE(inner);
    HostRef<ZelPixelImage> direct(RefDrawDirect(inner.get(), 2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(direct);
    const std::string before = ViewerState(inner.get());
    std::vector<ZelViewpointListEntry> entries(3);
    entries[0]._viewpoint = nullptr;
    entries[1]._viewpoint = inner->GetViewpoint(0);
    entries[2]._viewpoint = inner->GetViewpoint(1);

    HostRef<EntriesViewer> viewer(new EntriesViewer(inner.get()));
    viewer->entries.Append(nullptr);
    for (ZelViewpointListEntry& entry : entries)
        viewer->entries.Append(&entry);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // An empty list: the host's duplicate list stands in.
            vpListViewerDup = viewer->entries;
            viewer->entries.RemoveAll();
        }
        ZelMMediaCaptureViewer capture(viewer.get());
        MatchSupport(capture, inner.get());
        HostRef<ZelPixelImage> image(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight));
        ASSERT_TRUE(image) << round;
        EXPECT_GE(CompareImages(image.get(), direct.get(), 2).withinTolerance, 0.995) << round;
        EXPECT_EQ(ViewerState(inner.get()), before) << round;
    }
    vpListViewerDup.RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// The first viewport sizes the capture; the result is cut to it and resampled.

class FirstViewport : public testing::Test {
protected:
    void SetUp() override {
        viewer = RefViewer::Create(RefLayout::SideBySide, kWidth, kHeight, nullptr,
                                   RefProjection::Parallel);
        ASSERT_NE(viewer, nullptr);
    }
    void TearDown() override {
        if (viewer)
            viewer->Release();
    }

    // The direct drawing at wholeWidth x wholeHeight, cut to (x0, y0, x1, y1) and zoomed to
    // width x height when that differs.
    ZelPixelImage* Expected(int wholeWidth, int wholeHeight, int x0, int y0, int x1, int y1,
                            int width, int height) const {
        HostRef<ZelPixelImage> whole(RefDrawDirect(viewer, wholeWidth, wholeHeight));
        if (!whole)
            return nullptr;
        ZelPixelImage* cut = whole->CreateSubImage(x0, y0, x1, y1);
        if (!cut || (x1 - x0 == width && y1 - y0 == height))
            return cut;
        ZelPixelImage* zoomed = cut->CreateZoomedImage(width, height, 1);
        cut->Release();
        return zoomed;
    }

    RefViewer* viewer = nullptr;
};

TEST_F(FirstViewport, CutWithoutResampling) {
    // 36 x 24 viewer pixels at 72 x 48: the whole viewer at 360 x 240, cut at (36, 168, 108, 216).
    ZelMMediaCaptureViewer capture(viewer);
    MatchSupport(capture, viewer);
    capture.SetCaptureViewerViewport(18, 12, 54, 36);
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(72, 48));
    ASSERT_TRUE(image);
    HostRef<ZelPixelImage> expected(Expected(360, 240, 36, 168, 108, 216, 72, 48));
    const ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
    EXPECT_TRUE(difference.comparable) << difference.why;
    EXPECT_GE(difference.withinTolerance, 0.995);
}

TEST_F(FirstViewport, BoundedCaptureIsResampled) {
    // With the bound 270 the whole viewer is 270 x 180; the cut (27, 126, 81, 162) of 54 x 36
    // pixels is resampled to 72 x 48.
    ScopedEnv bound("CAPTURE_MAX_PIXEL", "270");
    ZelMMediaCaptureViewer capture(viewer);
    MatchSupport(capture, viewer);
    capture.SetCaptureViewerViewport(18, 12, 54, 36);
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(72, 48));
    ASSERT_TRUE(image);
    int width = 0, height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(width, 72);
    EXPECT_EQ(height, 48);
    HostRef<ZelPixelImage> expected(Expected(270, 180, 27, 126, 81, 162, 72, 48));
    const ImageDifference difference = CompareImages(image.get(), expected.get(), 2);
    EXPECT_TRUE(difference.comparable) << difference.why;
    EXPECT_GE(difference.withinTolerance, 0.995);
}

TEST_F(FirstViewport, WholeAreaIsNotCut) {
    ZelMMediaCaptureViewer capture(viewer);
    MatchSupport(capture, viewer);
    capture.SetCaptureViewerViewport(0, 0, kWidth, kHeight);
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(image);
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer, 2 * kWidth, 2 * kHeight));
    EXPECT_GE(CompareImages(image.get(), direct.get(), 2).withinTolerance, 0.995);
}

TEST_F(FirstViewport, ZeroWidthGivesNullAndTouchesNothing) {
    const std::string before = ViewerState(viewer);
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetCaptureViewerViewport(20, 10, 20, 60);
    EXPECT_EQ(capture.GrabTiledViewer(200, 100), nullptr);
    EXPECT_EQ(ViewerState(viewer), before);
}

TEST_F(FirstViewport, SetAfterTheFirstCaptureDoesNotSizeLaterOnes) {
    ZelMMediaCaptureViewer capture(viewer);
    MatchSupport(capture, viewer);
    HostRef<ZelPixelImage> first(capture.GrabTiledViewer(kWidth, kHeight));
    capture.SetCaptureViewerViewport(18, 12, 54, 36);
    HostRef<ZelPixelImage> second(capture.GrabTiledViewer(2 * kWidth, 2 * kHeight));
    ASSERT_TRUE(second);
    int width = 0, height = 0;
    second->GetSize(width, height);
    EXPECT_EQ(width, 2 * kWidth);
    EXPECT_EQ(height, 2 * kHeight);
}

} // namespace
