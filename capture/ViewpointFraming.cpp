// The framing of viewpoints onto parts of their picture (see ViewpointFraming.h).
#include "capture/ViewpointFraming.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelSupport.h"

#include <cmath>
#include <new>

namespace ZelMMediaCapture {

void AimAndZoom(Zel3DViewpoint* viewpoint, float aimX, float aimY, float zoom,
                const GraphicMapping& area) {
    ZelMathPointf p1(0.0f, 0.0f, 0.0f);
    ZelMathPointf p2(0.0f, 0.0f, 0.0f);
    viewpoint->BeginModification();
    viewpoint->ComputeModelFromPixel(aimX, aimY, p1, p2, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    if (viewpoint->_projectionType == 1) {
        viewpoint->ResetProjectionDirection();
        viewpoint->SetProjectionDirection(viewpoint->GetSightDirection());
        viewpoint->SetSightDirection(ZelMathDirectionf(p2 - p1));
    } else {
        const ZelMathDirectionf sight = viewpoint->GetSightDirection();
        const ZelMathPointf origin = viewpoint->GetOrigin();
        const float depth = (origin - p2) * sight;
        viewpoint->SetOrigin(p2 + sight * depth);
    }
    viewpoint->SetZoom(viewpoint->GetZoom() * zoom);
    viewpoint->EndModification(0);
}

void FrameOverArea2D(Zel2DViewpoint* viewpoint, float centreX, float centreY, float heightScale,
                     const GraphicMapping& area) {
    viewpoint->BeginModification();
    // What it shows now: the model point at the wanted centre and the model height of the
    // area's height in its present pixels.
    float mx = 0.0f, my = 0.0f, unused = 0.0f, low = 0.0f, high = 0.0f;
    const float top = 0.0f;
    viewpoint->ComputeModelFromPixel(centreX, centreY, mx, my, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    viewpoint->ComputeModelFromPixel(centreX, area.height, unused, low, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    viewpoint->ComputeModelFromPixel(centreX, top, unused, high, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    const float wanted = (high - low) * heightScale;

    for (int& side : viewpoint->_pixelRectangle)
        side = 0;
    viewpoint->SetAnchor(AnchorCenter);
    viewpoint->SetOrigin(ZelMathPoint2Df(mx, my));
    viewpoint->SetZoomType(ZelZoomVisibleHeight);
    // The model height the whole area shows at the present zoom, brought to the wanted one.
    const float zero = 0.0f;
    viewpoint->ComputeModelFromPixel(zero, area.height, unused, low, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    viewpoint->ComputeModelFromPixel(area.width, zero, unused, high, area.width, area.height,
                                     area.mappingParameter, area.drawingScale);
    const float visible = high - low;
    if (wanted > 1e-15f && visible > 1e-15f)
        viewpoint->SetZoom(viewpoint->GetZoom() * visible / wanted);
    viewpoint->EndModification(0);
}

ViewpointFraming::ViewpointFraming(ZelSupport* parent, float graphicWidth, float graphicHeight,
                                   float x0, float y0, float x1, float y1, const TileGrid& grid)
    : _parent(parent), _graphicWidth(graphicWidth), _graphicHeight(graphicHeight), _x0(x0), _y0(y0),
      _x1(x1), _y1(y1), _grid(grid), _stepX2D(0.0f), _stepY2D(0.0f), _leftX2D(0.0f),
      _cx(x0 + grid.viewerLeft + grid.viewerTileWidth * 0.5f),
      _cy(y1 - grid.viewerTileHeight * 0.5f), _views3D(nullptr), _count3D(0), _views2D(nullptr),
      _count2D(0) {
    // A 2D tile covers the same share of the region as a 3D tile (the viewer tile size over the
    // region's size), so that 2D and 3D tiles stitch alike whatever the remainders of the grid.
    _stepX2D = grid.viewerTileWidth / (x1 - x0);
    _leftX2D = grid.viewerLeft / (x1 - x0);
    _stepY2D = grid.viewerTileHeight / (y1 - y0);
}

bool ViewpointFraming::IsAttached(const ZelViewpoint* viewpoint) const {
    return _parent->_viewpoints.Locate(viewpoint) != 0;
}

ViewpointFraming::~ViewpointFraming() {
    for (int k = 0; k < _count3D; ++k)
        _views3D[k].saved->Release();
    for (int k = 0; k < _count2D; ++k)
        _views2D[k].saved->Release();
    delete[] _views3D;
    delete[] _views2D;
}

bool ViewpointFraming::Contains3D(const ZelViewpoint* viewpoint) const {
    for (int k = 0; k < _count3D; ++k)
        if (_views3D[k].live == viewpoint)
            return true;
    return false;
}

bool ViewpointFraming::Contains2D(const ZelViewpoint* viewpoint) const {
    for (int k = 0; k < _count2D; ++k)
        if (_views2D[k].live == viewpoint)
            return true;
    return false;
}

bool ViewpointFraming::Add3D(Zel3DViewpoint* viewpoint) {
    Zel3DViewpoint* saved = new (std::nothrow) Zel3DViewpoint();
    if (!saved)
        return false;
    *saved = *viewpoint;
    _views3D[_count3D++] = View3D{viewpoint, saved};
    return true;
}

bool ViewpointFraming::Add2D(Zel2DViewpoint* viewpoint) {
    Zel2DViewpoint* saved = new (std::nothrow) Zel2DViewpoint();
    if (!saved)
        return false;
    *saved = *viewpoint;
    View2D view{viewpoint, saved, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    SetUp2D(view);
    _views2D[_count2D++] = view;
    return true;
}

// The region's corners in model coordinates and the rectangle of the first tile.
void ViewpointFraming::SetUp2D(View2D& view) const {
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    const float mapping = _parent->_mappingParameter;
    const float scale = _parent->_drawingScale;
    view.live->ComputeModelFromPixel(_x0, _y0, ax, ay, _graphicWidth, _graphicHeight, mapping,
                                     scale);
    view.live->ComputeModelFromPixel(_x1, _y1, bx, by, _graphicWidth, _graphicHeight, mapping,
                                     scale);
    view.rx0 = ax < bx ? ax : bx;
    view.rx1 = ax < bx ? bx : ax;
    view.ry0 = ay < by ? ay : by;
    view.ry1 = ay < by ? by : ay;
    FirstColumn2D(view);
    view.ty0 = view.ry0;
    view.ty1 = view.ry0 + (view.ry1 - view.ry0) * _stepY2D;
}

void ViewpointFraming::FirstColumn2D(View2D& view) const {
    view.tx0 = view.rx0 + (view.rx1 - view.rx0) * _leftX2D;
    view.tx1 = view.tx0 + (view.rx1 - view.rx0) * _stepX2D;
}

// Lists of the distinct 3D and 2D viewpoints of the parent, their copies and 2D rectangles.
bool ViewpointFraming::Build() {
    const int entries = _parent->_viewpoints.Size();
    if (entries <= 0)
        return true;
    _views3D = new (std::nothrow) View3D[entries];
    _views2D = new (std::nothrow) View2D[entries];
    if (!_views3D || !_views2D)
        return false;
    for (int index = 1; index <= entries; ++index) {
        ZelViewpoint* viewpoint = static_cast<ZelViewpoint*>(_parent->_viewpoints[index]);
        if (!viewpoint)
            continue;
        if (viewpoint->IsAKindOf(Zel3DViewpoint::ClassName())) {
            if (!Contains3D(viewpoint) && !Add3D(static_cast<Zel3DViewpoint*>(viewpoint)))
                return false;
        } else if (viewpoint->IsAKindOf(Zel2DViewpoint::ClassName())) {
            if (!Contains2D(viewpoint) && !Add2D(static_cast<Zel2DViewpoint*>(viewpoint)))
                return false;
        }
    }
    return true;
}

// A 3D viewpoint aimed at the tile centre and zoomed so that a drawing of one tile shows exactly
// the tile's part of the picture.
void ViewpointFraming::Frame3D(View3D& view, float zoom) const {
    const GraphicMapping area{_graphicWidth, _graphicHeight, _parent->_mappingParameter,
                              _parent->_drawingScale};
    AimAndZoom(view.live, _cx, _cy, zoom, area);
}

// A 2D viewpoint centred on the tile's model rectangle, showing its height.
void ViewpointFraming::Frame2D(View2D& view) const {
    Zel2DViewpoint* v = view.live;
    v->BeginModification();
    const ZelMathPoint2Df centre((view.tx0 + view.tx1) * 0.5f, (view.ty0 + view.ty1) * 0.5f);
    v->SetAnchor(AnchorCenter);
    v->SetOrigin(centre);
    v->SetZoomType(ZelZoomVisibleHeight);
    const float w = std::fabs(view.tx1 - view.tx0);
    const float h = std::fabs(view.ty1 - view.ty0);
    float mx = 0.0f, ya = 0.0f, yb = 0.0f;
    const float mapping = _parent->_mappingParameter;
    const float scale = _parent->_drawingScale;
    const float zero = 0.0f;
    v->ComputeModelFromPixel(zero, _graphicHeight, mx, ya, _graphicWidth, _graphicHeight, mapping,
                             scale);
    v->ComputeModelFromPixel(_graphicWidth, zero, mx, yb, _graphicWidth, _graphicHeight, mapping,
                             scale);
    const float visible = yb - ya;
    if ((w > 1e-15 || h > 1e-15) && h != 0.0f)
        v->SetZoom(v->GetZoom() * visible / h);
    v->EndModification(0);
}

// Framing for the current tile: every attached 3D viewpoint, then every attached 2D one.
void ViewpointFraming::Frame() {
    for (int k = 0; k < _count3D; ++k)
        if (IsAttached(_views3D[k].live))
            Frame3D(_views3D[k], _grid.zoomFactor);
    for (int k = 0; k < _count2D; ++k)
        if (IsAttached(_views2D[k].live))
            Frame2D(_views2D[k]);
}

// Every attached viewpoint of views assigned back from its copy.
template <class View> void ViewpointFraming::RestoreAttached(View* views, int count) const {
    for (int k = 0; k < count; ++k) {
        View& view = views[k];
        if (!IsAttached(view.live))
            continue;
        view.live->BeginModification();
        *view.live = *view.saved;
        view.live->EndModification(0);
    }
}

void ViewpointFraming::Restore3D() {
    RestoreAttached(_views3D, _count3D);
}

// After each tile: 3D viewpoints back, the next tile to the right.
void ViewpointFraming::AfterTile() {
    Restore3D();
    _cx += _grid.viewerTileWidth;
    for (int k = 0; k < _count2D; ++k) {
        View2D& view = _views2D[k];
        const float step = (view.rx1 - view.rx0) * _stepX2D;
        view.tx0 += step;
        view.tx1 += step;
    }
}

// After each row: back to the first column of the row above.
void ViewpointFraming::AfterRow() {
    Restore3D();
    _cx = _x0 + _grid.viewerLeft + _grid.viewerTileWidth * 0.5f;
    _cy -= _grid.viewerTileHeight;
    for (int k = 0; k < _count2D; ++k) {
        View2D& view = _views2D[k];
        FirstColumn2D(view);
        const float step = (view.ry1 - view.ry0) * _stepY2D;
        view.ty0 += step;
        view.ty1 += step;
    }
}

void ViewpointFraming::FrameArea(int x0, int y0, int x1, int y1) {
    // Viewer pixels per output pixel, the same on both axes with shift correction.
    const double perX = double(_grid.viewerTileWidth) / _grid.tileWidth;
    const double perY = double(_grid.viewerTileHeight) / _grid.tileHeight;
    _cx = float(_x0 + _grid.viewerLeft + (double(x0) + x1) * 0.5 * perX);
    _cy = float(_y1 - (double(y0) + y1) * 0.5 * perY);
    const float zoom = float(_graphicHeight / ((double(y1) - y0) * perY));
    for (int k = 0; k < _count3D; ++k)
        if (IsAttached(_views3D[k].live))
            Frame3D(_views3D[k], zoom);
    // A 2D tile's share of the region per output pixel, as the tile steps give it.
    const double shareX = double(_stepX2D) / _grid.tileWidth;
    const double shareY = double(_stepY2D) / _grid.tileHeight;
    for (int k = 0; k < _count2D; ++k) {
        View2D& view = _views2D[k];
        if (!IsAttached(view.live))
            continue;
        const double width = double(view.rx1) - view.rx0;
        const double height = double(view.ry1) - view.ry0;
        view.tx0 = float(view.rx0 + width * (_leftX2D + x0 * shareX));
        view.tx1 = float(view.rx0 + width * (_leftX2D + x1 * shareX));
        view.ty0 = float(view.ry0 + height * (y0 * shareY));
        view.ty1 = float(view.ry0 + height * (y1 * shareY));
        Frame2D(view);
    }
}

void ViewpointFraming::AfterArea() {
    Restore3D();
}

// End of the grab: every attached viewpoint back to its copy.
void ViewpointFraming::RestoreAll() {
    Restore3D();
    RestoreAttached(_views2D, _count2D);
}

} // namespace ZelMMediaCapture
