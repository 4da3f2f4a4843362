// The reference viewers' camera model on real drawings: a viewpoint re-framed onto a
// sub-rectangle of its area and drawn at k times that size equals the matching crop of a direct
// drawing of the whole area at k times its size; and the pixel mapping agrees with the drawing.
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/RegionFraming.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ZelPixelImage* DrawSupport(ZelSupport* parent, int width, int height) {
    ZelPixelImage* image = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
    HostRef<ZelSupport> drawing(createSupport(parent, image, nullptr, 1));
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
    HostRef<RefViewer> viewer(RefViewer::Create(c.layout, gw, gh, nullptr, c.projection));
    ZelSupport* support = viewer->GetSupport();
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), c.k * gw, c.k * gh));
    ZelViewpoint* v = viewer->GetViewpoint(0);
    HostRef<ZelViewpoint> saved(v->FullClone());
    if (v->IsAKindOf(Zel3DViewpoint::ClassName()))
        FrameOnto(static_cast<Zel3DViewpoint*>(v), c.region, float(gw), float(gh), support);
    else
        FrameOnto(static_cast<Zel2DViewpoint*>(v), c.region, float(gw), float(gh), support);
    const float k = float(c.k);
    int tw = static_cast<int>(c.region.w * k), th = static_cast<int>(c.region.h * k);
    HostRef<ZelPixelImage> tile(DrawSupport(support, tw, th));
    int x0 = static_cast<int>(c.region.x * k);
    int y0 = static_cast<int>((float(gh) - c.region.y - c.region.h) * k);
    HostRef<ZelPixelImage> crop(direct->CreateSubImage(x0, y0, x0 + tw, y0 + th));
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

// Re-frames every viewpoint of the viewer onto the region (3D first, then 2D).
void FrameAll(RefViewer* viewer, const Region& r, float gw, float gh) {
    ZelSupport* support = viewer->GetSupport();
    for (int i = 0; i < viewer->GetViewpointCount(); ++i) {
        ZelViewpoint* v = viewer->GetViewpoint(i);
        if (v->IsAKindOf(Zel3DViewpoint::ClassName()))
            FrameOnto(static_cast<Zel3DViewpoint*>(v), r, gw, gh, support);
    }
    for (int i = 0; i < viewer->GetViewpointCount(); ++i) {
        ZelViewpoint* v = viewer->GetViewpoint(i);
        if (v->IsAKindOf(Zel2DViewpoint::ClassName()))
            FrameOnto(static_cast<Zel2DViewpoint*>(v), r, gw, gh, support);
    }
}

void Restore(RefViewer* viewer, const std::vector<ZelViewpoint*>& saved) {
    for (int i = 0; i < viewer->GetViewpointCount(); ++i) {
        ZelViewpoint* v = viewer->GetViewpoint(i);
        v->BeginModification();
        if (v->IsAKindOf(Zel3DViewpoint::ClassName()))
            *static_cast<Zel3DViewpoint*>(v) = *static_cast<Zel3DViewpoint*>(saved[size_t(i)]);
        else
            *static_cast<Zel2DViewpoint*>(v) = *static_cast<Zel2DViewpoint*>(saved[size_t(i)]);
        v->EndModification(0);
    }
}

// A viewpoint framed onto a region A and then, in its new framing, onto a part B of A (a
// block of a multi-viewpoint capture cut into tiles) still draws B along the rays of the
// original framing: the second turn keeps the first image plane.
TEST(CameraModel, NestedFramingKeepsTheFirstImagePlane) {
    const int gw = 160, gh = 120, k = 3;
    const Region a{80, 40, 64, 60}, b{96, 55, 32, 24};
    const RefProjection projections[] = {RefProjection::Perspective, RefProjection::Parallel};
    for (RefProjection projection : projections) {
        HostRef<RefViewer> viewer(
            RefViewer::Create(RefLayout::Single, gw, gh, nullptr, projection));
        HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), gw * k, gh * k));
        auto* v = static_cast<Zel3DViewpoint*>(viewer->GetViewpoint(0));
        FrameOnto(v, a, gw, gh, viewer->GetSupport());
        // B in the pixels of the framing onto A: A's centre goes to the area's centre, scaled
        // by gh / A's height.
        float s = gh / a.h;
        Region inA{(b.x - (a.x + a.w * 0.5f)) * s + gw * 0.5f,
                   (b.y - (a.y + a.h * 0.5f)) * s + gh * 0.5f, b.w * s, b.h * s};
        FrameOnto(v, inA, gw, gh, viewer->GetSupport());
        int tw = int(b.w * k), th = int(b.h * k);
        HostRef<ZelPixelImage> tile(DrawSupport(viewer->GetSupport(), tw, th));
        int x0 = int(b.x * k), y0 = int((gh - b.y - b.h) * k);
        HostRef<ZelPixelImage> crop(direct->CreateSubImage(x0, y0, x0 + tw, y0 + th));
        ImageDifference d = CompareImages(tile.get(), crop.get(), 2);
        std::printf("[ nested ] %-28s k=%d tile %dx%d: %.4f%% within 2 levels, largest %d\n",
                    projection == RefProjection::Perspective ? "perspective" : "parallel", k, tw,
                    th, d.withinTolerance * 100.0, d.largestDifference);
        EXPECT_GE(d.withinTolerance, 0.995);
    }
}

struct TiledCase {
    const char* name;
    RefLayout layout;
    RefProjection projection;
    int columns, rows, k;
};

// The whole area cut into columns x rows tiles, each drawn re-framed at k times its size and
// copied into place: labels and strokes cut by tile edges must be completed by the neighbours.
TEST(CameraModel, TiledDrawingStitchesIntoTheDirectDrawing) {
    const TiledCase cases[] = {
        {"perspective 3x3", RefLayout::Single, RefProjection::Perspective, 3, 3, 3},
        {"parallel 4x3", RefLayout::Single, RefProjection::Parallel, 4, 3, 2},
        {"2D 3x2", RefLayout::TwoD, RefProjection::Perspective, 3, 2, 3},
        // The demo's "origin" label and marker sit on the corner of four tiles.
        {"2D 2x2, label on the corner", RefLayout::TwoD, RefProjection::Perspective, 2, 2, 4},
        {"overlay 3D + 2D 3x3", RefLayout::Overlay, RefProjection::Perspective, 3, 3, 3},
    };
    const int gw = 160, gh = 120;
    for (const TiledCase& c : cases) {
        HostRef<RefViewer> viewer(RefViewer::Create(c.layout, gw, gh, nullptr, c.projection));
        const int W = gw * c.k, H = gh * c.k;
        HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), W, H));
        HostRef<ZelPixelImage> stitched(new ZelPixelImage(W, H, ZelPixelImageRGBA32));
        std::vector<ZelViewpoint*> saved;
        for (int i = 0; i < viewer->GetViewpointCount(); ++i)
            saved.push_back(viewer->GetViewpoint(i)->FullClone());
        const int tw = W / c.columns, th = H / c.rows;
        ASSERT_EQ(tw * c.columns, W);
        ASSERT_EQ(th * c.rows, H);
        for (int j = 0; j < c.rows; ++j)
            for (int i = 0; i < c.columns; ++i) {
                const float columns = float(c.columns), rows = float(c.rows);
                Region r{float(gw) * float(i) / columns, float(gh) * float(j) / rows,
                         float(gw) / columns, float(gh) / rows};
                FrameAll(viewer.get(), r, float(gw), float(gh));
                HostRef<ZelPixelImage> tile(DrawSupport(viewer->GetSupport(), tw, th));
                Restore(viewer.get(), saved);
                ASSERT_TRUE(tile.get());
                // Tile row j counts from the top; image rows from the bottom.
                int y0 = H - (j + 1) * th;
                for (int row = 0; row < th; ++row)
                    std::memcpy(stitched->GetPixelsToModify() +
                                    (size_t(y0 + row) * W + size_t(i) * tw) * 4,
                                tile->GetPixelsToRead() + size_t(row) * tw * 4, size_t(tw) * 4);
            }
        for (ZelViewpoint* v : saved)
            v->Release();
        ImageDifference d = CompareImages(stitched.get(), direct.get(), 2);
        std::printf("[ tiled  ] %-28s k=%d %dx%d tiles of %dx%d: %.4f%% within 2 levels, "
                    "largest %d\n",
                    c.name, c.k, c.columns, c.rows, tw, th, d.withinTolerance * 100.0,
                    d.largestDifference);
        EXPECT_GE(d.withinTolerance, 0.995) << c.name;
    }
}

// Pixel centroid of the dark pixels of a drawing at k times the viewer's size inside a
// viewpoint's rectangle, in viewer pixels (origin top-left, y down).
bool DarkCentroid(const ZelPixelImage* image, int k, int gh, const int rect[4], float& px,
                  float& py) {
    int w = 0, h = 0;
    image->GetSize(w, h);
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (rect[2] > 0 && rect[3] > 0) {
        x0 = rect[0] * k, y0 = rect[1] * k;
        x1 = (rect[0] + rect[2]) * k, y1 = (rect[1] + rect[3]) * k;
    }
    double sx = 0, sy = 0;
    long long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = image->GetPixelsToRead() + (size_t(y) * w + x) * 4;
            if (p[0] < 100 && p[1] < 100 && p[2] < 100) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    if (!n)
        return false;
    const double count = static_cast<double>(n); // pixels of one drawing, far below 2^53
    px = static_cast<float>(sx / count / k);
    py = static_cast<float>(gh - sy / count / k);
    return true;
}

struct MarkerCase {
    const char* name;
    RefLayout layout;
    RefProjection projection;
    int viewpoint;
    float point[3];
};

// A marker drawn at a model point lands on the pixel whose ray ComputeModelFromPixel gives
// through that point, also for a viewpoint in a sub-rectangle of the graphic area. The drawing
// is made at 8 times the viewer's size so that the marker's centroid is known to a small
// fraction of a viewer pixel.
TEST(CameraModel, PixelMappingAgreesWithTheDrawing) {
    const MarkerCase cases[] = {
        {"perspective whole area", RefLayout::Single, RefProjection::Perspective, 0, {1, 0.5f, -2}},
        {"perspective right half",
         RefLayout::SideBySide,
         RefProjection::Perspective,
         1,
         {-2, 1, 1.5f}},
        {"perspective grid cell", RefLayout::Grid2x2, RefProjection::Perspective, 3, {2, 2, 2}},
        {"parallel top half", RefLayout::Stacked, RefProjection::Parallel, 1, {-1.5f, 0.2f, 2.5f}},
        {"parallel whole area", RefLayout::Single, RefProjection::Parallel, 0, {3, 1, -1}},
        {"2D whole area", RefLayout::TwoD, RefProjection::Perspective, 0, {2.5f, -1.75f, 0}},
    };
    const int gw = 160, gh = 120, k = 8;
    const float black[4] = {0, 0, 0, 1};
    for (const MarkerCase& c : cases) {
        HostRef<RefScene> scene(new RefScene());
        if (c.layout == RefLayout::TwoD)
            scene->Add2DPoint(c.point[0], c.point[1], black, 3.0f);
        else
            scene->AddPoint(c.point, black, 3.0f);
        HostRef<RefViewer> viewer(RefViewer::Create(c.layout, gw, gh, scene.get(), c.projection));
        ZelSupport* support = viewer->GetSupport();
        support->SetBackgroundColor(1, 1, 1);
        HostRef<ZelPixelImage> image(RefDrawDirect(viewer.get(), gw * k, gh * k));
        ZelViewpoint* v = viewer->GetViewpoint(c.viewpoint);
        float px = 0, py = 0;
        ASSERT_TRUE(DarkCentroid(image.get(), k, gh, v->_pixelRectangle, px, py)) << c.name;
        double miss = 0.0, pixel = 0.0; // distance from the ray, and one viewer pixel there
        if (v->IsAKindOf(Zel3DViewpoint::ClassName())) {
            auto* v3 = static_cast<Zel3DViewpoint*>(v);
            ZelMathPointf p1, p2, q1, q2;
            v3->ComputeModelFromPixel(px, py, p1, p2, gw, gh, support->_mappingParameter,
                                      support->_drawingScale);
            v3->ComputeModelFromPixel(px + 1.0f, py, q1, q2, gw, gh, support->_mappingParameter,
                                      support->_drawingScale);
            ZelMathPointf point(c.point[0], c.point[1], c.point[2]);
            ZelMathVectorf ray = ZelMathDirectionf(p2 - p1);
            ZelMathVectorf to = point - p1;
            float along = to * ray;
            miss = (to - ray * along).Norm();
            // One pixel's width at the point's distance along the ray.
            ZelMathVectorf next = ZelMathDirectionf(q2 - q1);
            pixel = v3->_projectionType == 1 ? (ray - next).Norm() * along : (q1 - p1).Norm();
        } else {
            auto* v2 = static_cast<Zel2DViewpoint*>(v);
            float mx = 0, my = 0, nx = 0, ny = 0;
            v2->ComputeModelFromPixel(px, py, mx, my, gw, gh, 1.0f, 1.0f);
            v2->ComputeModelFromPixel(px + 1.0f, py, nx, ny, gw, gh, 1.0f, 1.0f);
            miss = std::hypot(mx - c.point[0], my - c.point[1]);
            pixel = std::fabs(nx - mx);
        }
        std::printf("[ marker ] %-28s pixel (%.2f, %.2f): ray misses by %.4f viewer pixels\n",
                    c.name, px, py, miss / pixel);
        EXPECT_LT(miss / pixel, 0.1) << c.name;
    }
}

TEST(CameraModel, CopiesCarryTheWholeState) {
    HostRef<Zel3DViewpoint> v(new Zel3DViewpoint());
    v->_projectionType = 0;
    v->_pixelRectangle[2] = 40;
    v->SetOrigin(ZelMathPointf(1, 2, 3));
    v->SetSightDirection(ZelMathDirectionf(0, -1, -1));
    v->SetProjectionDirection(ZelMathDirectionf(0, 0, -1));
    v->SetUpDirection(ZelMathDirectionf(1, 0, 0));
    v->SetBaseHalfHeight(4.0f);
    v->SetZoom(2.5f);
    v->SetStrokeUnit(0.01f);
    HostRef<Zel3DViewpoint> copy(static_cast<Zel3DViewpoint*>(v->FullClone()));
    HostRef<Zel3DViewpoint> assigned(new Zel3DViewpoint());
    assigned->BeginModification();
    *assigned.get() = *v.get();
    EXPECT_EQ(assigned->GetModificationDepth(), 1); // the target's own
    assigned->EndModification(0);
    for (Zel3DViewpoint* c : {copy.get(), assigned.get()}) {
        EXPECT_EQ(c->_projectionType, 0);
        EXPECT_EQ(c->_pixelRectangle[2], 40);
        EXPECT_TRUE(c->GetOrigin() == ZelMathPointf(1, 2, 3));
        EXPECT_FLOAT_EQ(c->GetProjectionDirection().z, -1.0f);
        EXPECT_FLOAT_EQ(c->GetSightDirection().y, -std::sqrt(0.5f));
        EXPECT_FLOAT_EQ(c->GetUpDirection().x, 1.0f);
        EXPECT_FLOAT_EQ(c->GetBaseHalfHeight(), 4.0f);
        EXPECT_FLOAT_EQ(c->GetZoom(), 2.5f);
        EXPECT_FLOAT_EQ(c->GetStrokeUnit(), 0.01f);
        // Still free: a new sight leaves the projection direction alone; a reset turns the
        // sight back onto it and ties the two again.
        c->SetSightDirection(ZelMathDirectionf(1, 0, 0));
        EXPECT_FLOAT_EQ(c->GetProjectionDirection().z, -1.0f);
        c->ResetProjectionDirection();
        EXPECT_FLOAT_EQ(c->GetSightDirection().z, -1.0f);
        c->SetSightDirection(ZelMathDirectionf(0, 1, 0));
        EXPECT_FLOAT_EQ(c->GetProjectionDirection().y, 1.0f);
    }
    HostRef<Zel2DViewpoint> flat(new Zel2DViewpoint());
    flat->SetAnchor(AnchorBottomLeft);
    flat->SetOrigin(ZelMathPoint2Df(5, 6));
    flat->SetZoomType(ZelZoomPerPixel);
    flat->SetBaseVisibleHeight(7.0f);
    flat->SetZoom(3.0f);
    HostRef<Zel2DViewpoint> flatCopy(static_cast<Zel2DViewpoint*>(flat->FullClone()));
    HostRef<Zel2DViewpoint> flatAssigned(new Zel2DViewpoint());
    *flatAssigned.get() = *flat.get();
    for (Zel2DViewpoint* c : {flatCopy.get(), flatAssigned.get()}) {
        EXPECT_EQ(c->GetAnchor(), AnchorBottomLeft);
        EXPECT_TRUE(c->GetOrigin() == ZelMathPoint2Df(5, 6));
        EXPECT_EQ(c->GetZoomType(), ZelZoomPerPixel);
        EXPECT_FLOAT_EQ(c->GetBaseVisibleHeight(), 7.0f);
        EXPECT_FLOAT_EQ(c->GetZoom(), 3.0f);
    }
    // Zoom type 0 counts viewer pixels per model unit; anchor 1 is the bottom-left corner.
    float mx = 0, my = 0;
    flat->ComputeModelFromPixel(0.0f, 90.0f, mx, my, 120.0f, 90.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(mx, 5.0f);
    EXPECT_FLOAT_EQ(my, 6.0f);
    flat->ComputeModelFromPixel(30.0f, 0.0f, mx, my, 120.0f, 90.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(mx, 15.0f);
    EXPECT_FLOAT_EQ(my, 36.0f);
}

} // namespace
