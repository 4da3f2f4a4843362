// The reference viewers' camera model on real drawings: a viewpoint re-framed onto a
// sub-rectangle of its area and drawn at k times that size equals the matching crop of a direct
// drawing of the whole area at k times its size; and the pixel mapping agrees with the drawing.
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"
#include "support/ImageCompare.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// A sub-rectangle of the graphic area in viewer pixels, origin top-left, y downward.
struct Region {
    float x, y, w, h;
};

template <class T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

// Turns (perspective) or slides (parallel) a 3D viewpoint so that a drawing of its whole area
// shows the region, as a tiled capture frames its tiles.
void FrameOnto(Zel3DViewpoint* v, const Region& r, float gw, float gh, ZelSupport* support) {
    v->BeginModification();
    ZelMathPointf p1, p2;
    v->ComputeModelFromPixel(r.x + r.w * 0.5f, r.y + r.h * 0.5f, p1, p2, gw, gh,
                             support->_mappingParameter, support->_drawingScale);
    if (v->_projectionType == 1) {
        v->ResetProjectionDirection();
        v->SetProjectionDirection(v->GetSightDirection());
        v->SetSightDirection(ZelMathDirectionf(p2 - p1));
    } else {
        ZelMathDirectionf s = v->GetSightDirection();
        ZelMathPointf o = v->GetOrigin();
        v->SetOrigin(p2 + s * ((o - p2) * s));
    }
    v->SetZoom(v->GetZoom() * (gh / r.h));
    v->EndModification(0);
}

// The same for a 2D viewpoint: re-originated on the region's centre, visible height = region's.
void FrameOnto(Zel2DViewpoint* v, const Region& r, float gw, float gh, ZelSupport* support) {
    float m = support->_mappingParameter, s = support->_drawingScale;
    float ax, ay, bx, by;
    v->ComputeModelFromPixel(r.x, r.y, ax, ay, gw, gh, m, s);
    v->ComputeModelFromPixel(r.x + r.w, r.y + r.h, bx, by, gw, gh, m, s);
    v->BeginModification();
    v->SetAnchor(AnchorCenter);
    v->SetOrigin(ZelMathPoint2Df((ax + bx) * 0.5f, (ay + by) * 0.5f));
    v->SetZoomType(ZelZoomVisibleHeight);
    float ya, yb, x;
    v->ComputeModelFromPixel(0.0f, gh, x, ya, gw, gh, m, s);
    v->ComputeModelFromPixel(gw, 0.0f, x, yb, gw, gh, m, s);
    v->SetZoom(v->GetZoom() * (yb - ya) / std::fabs(by - ay));
    v->EndModification(0);
}

ZelPixelImage* DrawSupport(ZelSupport* parent, int width, int height) {
    ZelPixelImage* image = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
    Ref<ZelSupport> drawing(createSupport(parent, image, nullptr, 1));
    if (!drawing.get()) {
        image->Release();
        return nullptr;
    }
    drawing->_clearedOnCapture = 0;
    drawing->Draw();
    return image;
}

struct StitchCase {
    const char* name;
    RefLayout layout;
    RefProjection projection;
    int k;
    Region region;
};

ImageDifference CompareTileWithCrop(const StitchCase& c, int gw, int gh) {
    Ref<RefViewer> viewer(RefViewer::Create(c.layout, gw, gh, nullptr, c.projection));
    ZelSupport* support = viewer->GetSupport();
    Ref<ZelPixelImage> direct(RefDrawDirect(viewer.get(), c.k * gw, c.k * gh));
    ZelViewpoint* v = viewer->GetViewpoint(0);
    Ref<ZelViewpoint> saved(v->FullClone());
    if (v->IsAKindOf(Zel3DViewpoint::ClassName()))
        FrameOnto(static_cast<Zel3DViewpoint*>(v), c.region, float(gw), float(gh), support);
    else
        FrameOnto(static_cast<Zel2DViewpoint*>(v), c.region, float(gw), float(gh), support);
    int tw = static_cast<int>(c.region.w * c.k), th = static_cast<int>(c.region.h * c.k);
    Ref<ZelPixelImage> tile(DrawSupport(support, tw, th));
    int x0 = static_cast<int>(c.region.x * c.k);
    int y0 = static_cast<int>((gh - c.region.y - c.region.h) * c.k);
    Ref<ZelPixelImage> crop(direct->CreateSubImage(x0, y0, x0 + tw, y0 + th));
    ImageDifference d = CompareImages(tile.get(), crop.get(), 2);
    std::printf("[ stitch ] %-28s k=%d tile %dx%d: %.4f%% within 2 levels, largest %d\n", c.name,
                c.k, tw, th, d.withinTolerance * 100.0, d.largestDifference);
    return d;
}

TEST(CameraModel, ReframedRegionMatchesCropOfDirectDrawing) {
    const StitchCase cases[] = {
        {"perspective centre", RefLayout::Single, RefProjection::Perspective, 3, {50, 40, 60, 40}},
        {"perspective corner", RefLayout::Single, RefProjection::Perspective, 4, {0, 0, 40, 30}},
        {"perspective far corner",
         RefLayout::Single,
         RefProjection::Perspective,
         2,
         {120, 90, 40, 30}},
        {"perspective thin strip",
         RefLayout::Single,
         RefProjection::Perspective,
         3,
         {10, 55, 140, 10}},
        {"parallel centre", RefLayout::Single, RefProjection::Parallel, 3, {50, 40, 60, 40}},
        {"parallel corner", RefLayout::Single, RefProjection::Parallel, 4, {120, 0, 40, 30}},
        {"2D centre", RefLayout::TwoD, RefProjection::Perspective, 3, {50, 40, 60, 40}},
        {"2D corner", RefLayout::TwoD, RefProjection::Perspective, 4, {0, 90, 40, 30}},
    };
    for (const StitchCase& c : cases) {
        ImageDifference d = CompareTileWithCrop(c, 160, 120);
        ASSERT_TRUE(d.comparable) << c.name << ": " << d.why;
        EXPECT_GE(d.withinTolerance, 0.995) << c.name;
    }
}

} // namespace
