// The host's 2D viewpoint: origin at an anchor, zoom by visible height or per pixel, square
// pixels.
#include "host/Zel2DViewpoint.h"

#include "ClassIdentity.h"
#include "Viewpoint2DFrame.h"
#include "ViewpointArea.h"

// Holds the state of a 2D viewpoint and maps pixels to model points with it. The setters store
// values unchecked; MakeFrame2D interprets them each time a point is mapped, so no derived state
// can go stale. A new viewpoint is centred on (0, 0) with a base visible height of 10.
Zel2DViewpoint::Zel2DViewpoint()
    : _origin(0.0f, 0.0f), _anchor(AnchorCenter), _zoomType(ZelZoomVisibleHeight),
      _baseVisibleHeight(10.0f) {}

Zel2DViewpoint::Zel2DViewpoint(const Zel2DViewpoint& other) = default;

Zel2DViewpoint& Zel2DViewpoint::operator=(const Zel2DViewpoint& other) = default;

Zel2DViewpoint::~Zel2DViewpoint() = default;

REF_CLASS_IDENTITY(Zel2DViewpoint, ZelViewpoint)

ZelViewpoint* Zel2DViewpoint::FullClone() const {
    return new (std::nothrow) Zel2DViewpoint(*this);
}

void Zel2DViewpoint::SetAnchor(Anchor anchor) {
    _anchor = anchor;
}
Anchor Zel2DViewpoint::GetAnchor() const {
    return _anchor;
}
void Zel2DViewpoint::SetOrigin(const ZelMathPoint2Df& origin) {
    _origin = origin;
}
ZelMathPoint2Df Zel2DViewpoint::GetOrigin() const {
    return _origin;
}
void Zel2DViewpoint::SetZoomType(ZelViewpointZoomType type) {
    _zoomType = type;
}
ZelViewpointZoomType Zel2DViewpoint::GetZoomType() const {
    return _zoomType;
}
float Zel2DViewpoint::GetBaseVisibleHeight() const {
    return _baseVisibleHeight;
}
void Zel2DViewpoint::SetBaseVisibleHeight(float v0) {
    _baseVisibleHeight = v0;
}

// Chains the area, the frame and the plane window, then converts the pixel in double precision and
// narrows the result. The two unnamed parameters have no effect.
void Zel2DViewpoint::ComputeModelFromPixel(float px, float py, float& mx, float& my,
                                           const float& width, const float& height, const float&,
                                           const float&) const {
    RefRender::Area area = RefRender::ViewpointArea(_pixelRectangle, width, height);
    RefRender::Frame2D frame = RefRender::MakeFrame2D(*this, area.width, area.height);
    RefRender::PlaneWindow window = RefRender::AreaWindow2D(frame, area.width, area.height);
    // The area is measured from the bottom but pixels from the top: in a height of 600, an area
    // with bottom 100 and height 200 starts at 300.
    double top = height - (area.bottom + area.height);
    double x = 0.0, y = 0.0;
    RefRender::PixelToPlane(window, area.left, top, area.width, area.height, px, py, x, y);
    mx = static_cast<float>(x);
    my = static_cast<float>(y);
}
