// Reference viewers: layouts of viewpoints on a scene, an on-screen support, the multi-viewpoint
// interface and direct reference drawings.
//
// Every viewpoint's stroke unit is set to its on-screen pixel size in its image plane when the
// viewer is made, so strokes and labels are their nominal pixel size on screen and scale with
// the picture in every drawing, whole or tiled.
#include "RefViewer.h"

#include "RefScene.h"
#include "SupportAccess.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelI3DMultiViewpointViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"

#include <cmath>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// A viewpoint rectangle in viewer pixels, with x, y as its bottom-left corner. All zeros is a
// special value meaning the whole area of the viewer, so code that needs a real height goes
// through AreaHeight.
struct Rect {
    int x, y, w, h;
};

// Cells of a columns x rows grid, top row first, left to right (y upward).
std::vector<Rect> GridCells(int width, int height, int columns, int rows) {
    // Both edges of a cell come from the same product-then-divide formula, so a cell ends exactly
    // where its neighbour begins and the rounding leaves no gap or overlap. A width of 100 in 3
    // columns gives edges 0, 33, 66, 100 and widths 33, 33, 34.
    std::vector<Rect> cells;
    for (int r = 0; r < rows; ++r) {
        int top = r * height / rows, bottom = (r + 1) * height / rows; // y downward
        for (int c = 0; c < columns; ++c) {
            int left = c * width / columns, right = (c + 1) * width / columns;
            // Rows are measured downward but rectangles upward, hence height - bottom. With height
            // 101 and 2 rows, the top row becomes y = 51, h = 50 and the bottom row y = 0, h = 51.
            cells.push_back({left, height - bottom, right - left, bottom - top});
        }
    }
    return cells;
}

// The order of the cells returned here becomes the order of the viewpoints, and so the index
// callers pass to GetViewpoint. SideBySide2D shares the split of SideBySide; Create picks the kind
// of viewpoint for each half.
std::vector<Rect> LayoutCells(RefLayout layout, int width, int height) {
    switch (layout) {
    case RefLayout::SideBySide:
    case RefLayout::SideBySide2D:
        return GridCells(width, height, 2, 1);
    case RefLayout::Grid2x2:
        return GridCells(width, height, 2, 2);
    case RefLayout::Stacked: {
        // GridCells lists the top row first, while this layout promises the bottom half first, so
        // the two cells are swapped.
        std::vector<Rect> cells = GridCells(width, height, 1, 2);
        return {cells[1], cells[0]}; // bottom, then top
    }
    case RefLayout::Columns3:
        return GridCells(width, height, 3, 1);
    case RefLayout::Grid3x3:
        return GridCells(width, height, 3, 3);
    default:
        // Single and Overlay end here with one all-zero rectangle. TwoD is handled by Create
        // before it asks for cells.
        return {{0, 0, 0, 0}};
    }
}

void SetRect(ZelViewpoint* viewpoint, const Rect& r) {
    viewpoint->_pixelRectangle[0] = r.x;
    viewpoint->_pixelRectangle[1] = r.y;
    viewpoint->_pixelRectangle[2] = r.w;
    viewpoint->_pixelRectangle[3] = r.h;
}

// Height in viewer pixels of the area of rect r.
double AreaHeight(const Rect& r, int height) {
    return r.w == 0 && r.h == 0 ? height : r.h;
}

// The index-th 3D camera: around the scene centre at a few elevations.
Zel3DViewpoint* Make3D(int index, const Rect& rect, int height, RefProjection projection) {
    Zel3DViewpoint* v = new (std::nothrow) Zel3DViewpoint();
    if (!v)
        return nullptr;
    // Each index turns the camera a further 67 degrees and cycles through elevations of 28, 35 and
    // 42 degrees, so index 0 looks from 35 degrees and index 1 from 102. This keeps the cells of a
    // grid visibly different.
    double azimuth = (35.0 + 67.0 * index) * kPi / 180.0;
    double elevation = (28.0 + 7.0 * (index % 3)) * kPi / 180.0;
    double distance = 15.0;
    // Aimed below and a little beside the scene's centre, and zoomed in, so that the floor and
    // the solids on it fill the picture from edge to edge instead of leaving a band of sky.
    const double side = 0.3;
    // The offset is at right angles to the horizontal direction from target to eye, so it shifts
    // the picture purely sideways whatever the azimuth.
    ZelMathPointf target(static_cast<float>(-side * std::cos(azimuth)), -1.4f,
                         static_cast<float>(side * std::sin(azimuth)));
    ZelMathPointf eye(
        static_cast<float>(target.x + distance * std::cos(elevation) * std::sin(azimuth)),
        static_cast<float>(target.y + distance * std::sin(elevation)),
        static_cast<float>(target.z + distance * std::cos(elevation) * std::cos(azimuth)));
    v->BeginModification();
    v->_projectionType = static_cast<int>(projection);
    v->SetOrigin(eye);
    v->SetSightDirection(ZelMathDirectionf(target - eye));
    v->ResetProjectionDirection();
    v->SetUpDirection(ZelMathDirectionf(0.0f, 1.0f, 0.0f));
    v->SetBaseHalfHeight(projection == RefProjection::Perspective ? 0.41421356f : 5.5f);
    float zoom = 1.1f;
    v->SetZoom(zoom);
    SetRect(v, rect);
    // Visible height in the image plane divided by the pixels it covers. In parallel projection, 2
    // * 5.5 / 1.1 over 500 pixels gives 0.02 per stroke pixel; a cell 250 pixels high gives 0.04.
    // A change to the half height, zoom or rectangle has to be matched here, or strokes lose their
    // nominal size.
    v->SetStrokeUnit(
        static_cast<float>(2.0 * v->GetBaseHalfHeight() / zoom / AreaHeight(rect, height)));
    v->EndModification(0);
    return v;
}

Zel2DViewpoint* Make2D(const Rect& rect, int height, float visibleHeight) {
    Zel2DViewpoint* v = new (std::nothrow) Zel2DViewpoint();
    if (!v)
        return nullptr;
    v->BeginModification();
    v->SetAnchor(AnchorCenter);
    v->SetOrigin(ZelMathPoint2Df(0.0f, 0.0f));
    v->SetZoomType(ZelZoomVisibleHeight);
    v->SetBaseVisibleHeight(visibleHeight);
    v->SetZoom(1.0f);
    SetRect(v, rect);
    // The zoom is 1 and so drops out of the formula: 11 units over 550 pixels give 0.02 per stroke
    // pixel.
    v->SetStrokeUnit(static_cast<float>(visibleHeight / AreaHeight(rect, height)));
    v->EndModification(0);
    return v;
}

// A separate object handed out by QueryInterface. It holds a reference to the viewer for its whole
// life, because the list it returns points at entries stored in the viewer's state.
class RefMultiViewpoint : public ZelI3DMultiViewpointViewer {
public:
    explicit RefMultiViewpoint(RefViewer* viewer) : _viewer(viewer) { _viewer->AddRef(); }
    ZelRawCollPV GetViewpointList() override { return _viewer->GetViewpointEntries(); }

protected:
    ~RefMultiViewpoint() override { _viewer->Release(); }

private:
    RefViewer* _viewer;
};

} // namespace

struct RefViewer::State {
    int width = 0;
    int height = 0;
    ZelSupport* support = nullptr;
    std::vector<ZelViewpoint*> viewpoints;
    // Filled once at the end of Create and not resized afterwards: GetViewpointEntries gives out
    // the addresses of these elements, which a reallocation would leave dangling.
    std::vector<ZelViewpointListEntry> entries;
};

RefViewer::RefViewer() : _state(nullptr) {}

RefViewer::~RefViewer() {
    // Create releases a viewer whose state could not be allocated, so a null state is a normal
    // case here.
    if (!_state)
        return;
    if (_state->support) {
        // The support is emptied and detached from the viewer while this reference still keeps it
        // alive. The viewpoints are released only after that, once the list no longer names them.
        _state->support->_viewpoints.RemoveAll();
        ZelSupportAccess::ForgetViewer(_state->support);
        _state->support->Release();
    }
    for (ZelViewpoint* v : _state->viewpoints)
        v->Release();
    delete _state;
}

// The caller owns the returned reference. Once the viewer exists, every failure releases it and
// leaves the cleanup to the destructor, which copes with a partly filled state.
RefViewer* RefViewer::Create(RefLayout layout, int width, int height, RefScene* scene,
                             RefProjection projection) {
    if (width <= 0 || height <= 0)
        return nullptr;
    RefViewer* viewer = new (std::nothrow) RefViewer();
    if (!viewer)
        return nullptr;
    viewer->_state = new (std::nothrow) State();
    State* state = viewer->_state;
    if (!state) {
        viewer->Release();
        return nullptr;
    }
    state->width = width;
    state->height = height;
    state->support = ZelSupportAccess::CreateViewerSupport(viewer, float(width), float(height));
    // Taking a reference on a given scene puts it on the same footing as a newly created demo, so
    // the single Release further down is right for both.
    RefScene* shown = scene;
    if (shown)
        shown->AddRef();
    else
        shown = RefScene::CreateDemo();
    if (!state->support || !shown) {
        if (shown)
            shown->Release();
        viewer->Release();
        return nullptr;
    }

    bool ok = true;
    if (layout == RefLayout::TwoD) {
        ZelViewpoint* v = Make2D({0, 0, 0, 0}, height, 11.0f);
        ok = v != nullptr;
        if (v) {
            v->SetScene(shown);
            state->viewpoints.push_back(v);
        }
    } else {
        std::vector<Rect> cells = LayoutCells(layout, width, height);
        for (size_t i = 0; i < cells.size() && ok; ++i) {
            // Only the second cell of SideBySide2D is 2D, and both halves show the same scene
            // through its different layers. The cast gives the two branches a common type, which
            // the conditional operator needs.
            ZelViewpoint* v = layout == RefLayout::SideBySide2D && i == 1
                                  ? static_cast<ZelViewpoint*>(Make2D(cells[i], height, 11.0f))
                                  : Make3D(static_cast<int>(i), cells[i], height, projection);
            ok = v != nullptr;
            if (v) {
                v->SetScene(shown);
                state->viewpoints.push_back(v);
            }
        }
        if (ok && layout == RefLayout::Overlay) {
            // A caller's scene supplies both layers itself. Only the built-in case uses a second
            // scene, created here and therefore released below.
            RefScene* overlay = scene ? scene : RefScene::CreateDemoOverlay();
            ZelViewpoint* v = overlay ? Make2D({0, 0, 0, 0}, height, 10.0f) : nullptr;
            ok = v != nullptr;
            if (v) {
                v->SetScene(overlay);
                state->viewpoints.push_back(v);
            }
            if (overlay && !scene)
                overlay->Release();
        }
    }
    shown->Release();
    if (!ok) {
        viewer->Release();
        return nullptr;
    }
    // Reached only when every viewpoint was made, so the support never lists an incomplete layout.
    // Support list, layout and entries are filled in one pass and share the same order.
    for (ZelViewpoint* v : state->viewpoints) {
        state->support->_viewpoints.Append(v);
        ZelSupportAccess::AddToLayout(state->support, v);
        state->entries.push_back({v});
    }
    ZelViewer::SetCurrentViewer(viewer);
    viewer->Redraw();
    return viewer;
}

void RefViewer::GetGraphicSize(float* width, float* height) const {
    if (width)
        *width = static_cast<float>(_state->width);
    if (height)
        *height = static_cast<float>(_state->height);
}

ZelSupport* RefViewer::GetSupport() const {
    return _state->support;
}

// The first 3D viewpoint in layout order, or null for TwoD. The pointer is borrowed: no reference
// is added.
Zel3DViewpoint* RefViewer::GetMain3DViewpoint() const {
    for (ZelViewpoint* v : _state->viewpoints)
        if (v->IsAKindOf(Zel3DViewpoint::ClassName()))
            return static_cast<Zel3DViewpoint*>(v);
    return nullptr;
}

ZelHRESULT RefViewer::QueryInterface(const ZelIID& iid, void** object) {
    if (!object)
        return ZEL_E_FAIL;
    *object = nullptr;
    if (!(iid == IID_ZelI3DMultiViewpointViewer))
        return ZelViewer::QueryInterface(iid, object);
    // Each successful query makes a new object whose reference belongs to the caller, so two
    // queries return different pointers. Until it is released, it also keeps the viewer alive.
    ZelI3DMultiViewpointViewer* multi = new (std::nothrow) RefMultiViewpoint(this);
    if (!multi)
        return ZEL_E_FAIL;
    *object = multi;
    return ZEL_S_OK;
}

int RefViewer::GetViewpointCount() const {
    return static_cast<int>(_state->viewpoints.size());
}

ZelViewpoint* RefViewer::GetViewpoint(int index) const {
    if (index < 0 || index >= GetViewpointCount())
        return nullptr;
    return _state->viewpoints[static_cast<size_t>(index)];
}

void RefViewer::Redraw() {
    if (_state->support)
        _state->support->Draw();
}

ZelRawCollPV RefViewer::GetViewpointEntries() const {
    ZelRawCollPV list;
    for (ZelViewpointListEntry& entry : _state->entries)
        list.Append(&entry);
    return list;
}

ZelPixelImage* RefDrawDirect(ZelViewer* viewer, int width, int height) {
    ZelSupport* source = viewer ? viewer->GetSupport() : nullptr;
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    ZelPixelImage* image = new (std::nothrow) ZelPixelImage(width, height, ZelPixelImageRGBA32);
    if (!image)
        return nullptr;
    ZelSupport* drawing = nullptr;
    // A constructor cannot return an error, so the format is checked before anything is drawn into
    // the image. On a mismatch, drawing stays null and the common failure path below releases the
    // image.
    if (image->GetFormat() == ZelPixelImageRGBA32)
        drawing = createSupport(source, image, nullptr, 1);
    int drawn = 0;
    if (drawing) {
        drawing->_clearedOnCapture = 0;
        drawn = drawing->Draw();
        drawing->Release();
    }
    // Zero covers a wrong format, a support that could not be created and a failed draw alike. On
    // success the caller owns the image.
    if (!drawn) {
        image->Release();
        return nullptr;
    }
    return image;
}
