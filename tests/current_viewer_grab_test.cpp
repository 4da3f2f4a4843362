// The grabber's current-viewer grab: read-back by default, one off-screen rendering or the tiled
// capture when "MMEDIAGRABFG" asks for off-screen rendering, the off-screen limit and
// "CAPTURE_WITHOUT_TILING", the format of each way, and the single reference held.
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"
#include "support/GrabberAccess.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/ScopedEnv.h"
#include "support/SizedViewer.h"

#include <gtest/gtest.h>

namespace {

constexpr int ViewerWidth = 200;
constexpr int ViewerHeight = 150;

// A viewer reporting a fractional graphic size around a reference viewer's support.
class FractionalViewer : public ZelViewer {
public:
    FractionalViewer(ZelViewer* inner, float width, float height)
        : _inner(inner), _width(width), _height(height) {}
    void GetGraphicSize(float* width, float* height) const override {
        *width = _width;
        *height = _height;
    }
    ZelSupport* GetSupport() const override { return _inner->GetSupport(); }
    Zel3DViewpoint* GetMain3DViewpoint() const override { return _inner->GetMain3DViewpoint(); }

private:
    ZelViewer* _inner;
    float _width;
    float _height;
};

class CurrentViewerGrab : public ::testing::Test {
protected:
    void SetUp() override {
        _viewer = RefViewer::Create(RefLayout::Single, ViewerWidth, ViewerHeight);
        ASSERT_NE(_viewer, nullptr);
    }
    void TearDown() override {
        if (_viewer != nullptr) {
            _viewer->Release();
        }
    }

    // The viewer drawn directly, as RGB or RGBA (format 2 or 3).
    ZelPixelImage* DirectDrawing(ZelPixelImageFormat format) {
        ZelPixelImage* image = RefDrawDirect(_viewer, ViewerWidth, ViewerHeight);
        if (image != nullptr) {
            image->ChangeFormat(format);
        }
        return image;
    }

    // Grabs the viewer and returns a copy of the stored image.
    ZelPixelImage* Grab() {
        ZelMMediaXGrab grabber(nullptr, _viewer);
        EXPECT_EQ(grabber.XGrabCurrentViewer(), 1);
        return grabber.GetXGrabPixelImage();
    }

    ScopedEnv _noFlag{"MMEDIAGRABFG", nullptr};
    ScopedEnv _tiling{"CAPTURE_WITHOUT_TILING", nullptr};
    ScopedEnv _limit{"ZELREF_MAX_PBUFFER", nullptr};
    RefViewer* _viewer = nullptr;
};

void ExpectSize(const ZelPixelImage* image, int width, int height) {
    ASSERT_NE(image, nullptr);
    int w = 0;
    int h = 0;
    image->GetSize(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

TEST_F(CurrentViewerGrab, ReadsTheSupportBackByDefault) {
    for (const char* flag : {static_cast<const char*>(nullptr), "0"}) {
        ScopedEnv env("MMEDIAGRABFG", flag);
        HostRef<ZelPixelImage> grabbed(Grab());
        HostRef<ZelPixelImage> reference(
            _viewer->GetSupport()->ReadPixelImage(0, 0, ViewerWidth, ViewerHeight, 0, 0));
        ExpectSize(grabbed.get(), ViewerWidth, ViewerHeight);
        ASSERT_NE(reference.get(), nullptr);
        // Stored in the format it came in, pixel for pixel.
        const ImageDifference difference = CompareImages(grabbed.get(), reference.get(), 0);
        EXPECT_TRUE(difference.comparable) << difference.why;
        EXPECT_EQ(difference.withinTolerance, 1.0);
    }
}

TEST_F(CurrentViewerGrab, OffScreenRenderingIsRgb) {
    HostRef<ZelPixelImage> reference(DirectDrawing(ZelPixelImageRGB24));
    ASSERT_NE(reference.get(), nullptr);
    struct Case {
        const char* limit;
        const char* withoutTiling;
    };
    // No limit set, a limit above the viewer, and a limit below it with tiling switched off.
    const Case cases[] = {
        {nullptr, nullptr}, {"4096x4096", nullptr}, {"200x150", nullptr}, {"64x64", "1"}};
    for (const Case& c : cases) {
        ScopedEnv flag("MMEDIAGRABFG", "1");
        ScopedEnv limit("ZELREF_MAX_PBUFFER", c.limit);
        ScopedEnv tiling("CAPTURE_WITHOUT_TILING", c.withoutTiling);
        HostRef<ZelPixelImage> grabbed(Grab());
        ExpectSize(grabbed.get(), ViewerWidth, ViewerHeight);
        EXPECT_EQ(grabbed.get()->GetFormat(), ZelPixelImageRGB24)
            << "limit " << (c.limit ? c.limit : "none");
        if (c.withoutTiling == nullptr) {
            const ImageDifference difference = CompareImages(grabbed.get(), reference.get(), 2);
            EXPECT_TRUE(difference.comparable) << difference.why;
            EXPECT_GE(difference.withinTolerance, 0.99) << "limit " << (c.limit ? c.limit : "none");
        }
    }
}

// The tiled capture draws with the capture object's defaults (white background, text on an
// opaque box) and restores the viewer's colour afterwards.
TEST_F(CurrentViewerGrab, TiledAboveTheLimitIsRgba) {
    ZelSupport* support = _viewer->GetSupport();
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    support->GetBackgroundColor(&red, &green, &blue);
    const int blanking = support->GetBlankingPolygonMode();
    support->SetBackgroundColor(1.0f, 1.0f, 1.0f);
    support->SetBlankingPolygonMode(1);
    HostRef<ZelPixelImage> reference(DirectDrawing(ZelPixelImageRGBA32));
    support->SetBackgroundColor(red, green, blue);
    support->SetBlankingPolygonMode(blanking);
    ASSERT_NE(reference.get(), nullptr);
    const char* limits[] = {"64x64", "256x100", "100x256"};
    for (const char* limitText : limits) {
        ScopedEnv flag("MMEDIAGRABFG", "1");
        ScopedEnv limit("ZELREF_MAX_PBUFFER", limitText);
        HostRef<ZelPixelImage> grabbed(Grab());
        ExpectSize(grabbed.get(), ViewerWidth, ViewerHeight);
        EXPECT_EQ(grabbed.get()->GetFormat(), ZelPixelImageRGBA32) << limitText;
        const ImageDifference difference = CompareImages(grabbed.get(), reference.get(), 2);
        EXPECT_TRUE(difference.comparable) << difference.why;
        EXPECT_GE(difference.withinTolerance, 0.99) << limitText;
        float r = -1.0f;
        float g = -1.0f;
        float b = -1.0f;
        support->GetBackgroundColor(&r, &g, &b);
        EXPECT_EQ(r, red);
        EXPECT_EQ(g, green);
        EXPECT_EQ(b, blue);
    }
}

TEST_F(CurrentViewerGrab, FractionalSizeIsCutTowardZero) {
    RefViewer* larger = RefViewer::Create(RefLayout::Single, ViewerWidth + 1, ViewerHeight + 1);
    ASSERT_NE(larger, nullptr);
    {
        FractionalViewer viewer(larger, ViewerWidth + 0.9f, ViewerHeight + 0.4f);
        for (const char* flag : {"0", "1"}) {
            ScopedEnv env("MMEDIAGRABFG", flag);
            ZelMMediaXGrab grabber(nullptr, &viewer);
            ASSERT_EQ(grabber.XGrabCurrentViewer(), 1);
            HostRef<ZelPixelImage> grabbed(grabber.GetXGrabPixelImage());
            ExpectSize(grabbed.get(), ViewerWidth, ViewerHeight);
            int width = 0;
            int height = 0;
            EXPECT_EQ(grabber.GetXGrabAreaSize(width, height), 1);
            EXPECT_EQ(width, ViewerWidth);
            EXPECT_EQ(height, ViewerHeight);
        }
    }
    larger->Release();
}

// Each grab replaces the stored image; the grabber holds exactly one reference to it, and the
// copies it hands out are independent images.
TEST_F(CurrentViewerGrab, TwoGrabsHoldOneReference) {
    ZelMMediaXGrab grabber(nullptr, _viewer);
    ASSERT_EQ(grabber.XGrabCurrentViewer(), 1);
    ZelPixelImage* first = ZelMMediaXGrabTest::StoredImage(grabber);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->AddRef(), 2u);

    ASSERT_EQ(grabber.XGrabCurrentViewer(), 1);
    ZelPixelImage* second = ZelMMediaXGrabTest::StoredImage(grabber);
    ASSERT_NE(second, nullptr);
    // The grabber gave up its reference to the first image: ours is the last.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->AddRef(), 2u);

    ZelPixelImage* copyA = grabber.GetXGrabPixelImage();
    ZelPixelImage* copyB = grabber.GetXGrabPixelImage();
    ASSERT_NE(copyA, nullptr);
    ASSERT_NE(copyB, nullptr);
    EXPECT_NE(copyA, second);
    EXPECT_NE(copyA, copyB);
    EXPECT_EQ(CompareImages(copyA, copyB, 0).withinTolerance, 1.0);
    copyA->Release();
    copyB->Release();
    EXPECT_EQ(second->Release(), 1u);
}

TEST_F(CurrentViewerGrab, DestructionReleasesTheStoredImage) {
    ZelPixelImage* stored = nullptr;
    {
        ZelMMediaXGrab grabber(nullptr, _viewer);
        ASSERT_EQ(grabber.XGrabCurrentViewer(), 1);
        stored = ZelMMediaXGrabTest::StoredImage(grabber);
        ASSERT_NE(stored, nullptr);
        stored->AddRef();
    }
    EXPECT_EQ(stored->Release(), 0u);
}

TEST_F(CurrentViewerGrab, FailuresKeepTheStoredImage) {
    ZelMMediaXGrab grabber(nullptr, nullptr);
    EXPECT_EQ(grabber.XGrabCurrentViewer(), 0);
    EXPECT_EQ(ZelMMediaXGrabTest::StoredImage(grabber), nullptr);

    grabber.SetCurrentViewer(_viewer);
    ASSERT_EQ(grabber.XGrabCurrentViewer(), 1);
    ZelPixelImage* stored = ZelMMediaXGrabTest::StoredImage(grabber);

    // A viewer without a support reads nothing back: the previous image stays.
    SizedViewer empty(64.0f, 48.0f);
    grabber.SetCurrentViewer(&empty);
    EXPECT_EQ(grabber.XGrabCurrentViewer(), 0);
    EXPECT_EQ(ZelMMediaXGrabTest::StoredImage(grabber), stored);
    // A null viewer is ignored: the empty one stays current.
    grabber.SetCurrentViewer(nullptr);
    EXPECT_EQ(grabber.XGrabCurrentViewer(), 0);
}

} // namespace
