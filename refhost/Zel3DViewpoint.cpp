// The host's 3D viewpoint: camera state and the pixel-to-model mapping of the shared camera
// model (RendererCamera.h), computed in double precision.
#include "host/Zel3DViewpoint.h"

#include "ClassIdentity.h"
#include "RendererCamera.h"
#include "ViewpointArea.h"

#include <cmath>

namespace {

RefRender::Vec3 ToVec(const ZelMathVectorf& v) {
    return {v.x, v.y, v.z};
}
RefRender::Vec3 ToVec(const ZelMathPointf& p) {
    return {p.x, p.y, p.z};
}
ZelMathPointf ToPoint(const RefRender::Vec3& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

const float kDefaultHalfHeight = 0.41421356f; // tan(22.5 degrees): 45 degrees vertically

} // namespace

Zel3DViewpoint::Zel3DViewpoint()
    : _origin(0.0f, 0.0f, 10.0f), _sight(0.0f, 0.0f, -1.0f), _projection(0.0f, 0.0f, -1.0f),
      _up(0.0f, 1.0f, 0.0f), _projectionTied(1), _baseHalfHeight(kDefaultHalfHeight) {}

Zel3DViewpoint::Zel3DViewpoint(const Zel3DViewpoint& other) = default;

Zel3DViewpoint& Zel3DViewpoint::operator=(const Zel3DViewpoint& other) = default;

Zel3DViewpoint::~Zel3DViewpoint() = default;

REF_CLASS_IDENTITY(Zel3DViewpoint, ZelViewpoint)

ZelViewpoint* Zel3DViewpoint::FullClone() const {
    return new (std::nothrow) Zel3DViewpoint(*this);
}

ZelMathPointf Zel3DViewpoint::GetOrigin() const {
    return _origin;
}
void Zel3DViewpoint::SetOrigin(const ZelMathPointf& origin) {
    _origin = origin;
}

ZelMathDirectionf Zel3DViewpoint::GetSightDirection() const {
    return _sight;
}

void Zel3DViewpoint::SetSightDirection(const ZelMathDirectionf& sight) {
    _sight = ZelMathDirectionf(sight);
    if (_projectionTied)
        _projection = _sight;
}

ZelMathDirectionf Zel3DViewpoint::GetProjectionDirection() const {
    return _projectionTied ? _sight : _projection;
}

void Zel3DViewpoint::SetProjectionDirection(const ZelMathDirectionf& direction) {
    _projection = ZelMathDirectionf(direction);
    _projectionTied = 0;
}

// Undoes an off-axis turn: the sight goes back to the projection direction, and the two are tied
// again. A framing that turns the sight of an already turned viewpoint therefore keeps the image
// plane of the viewpoint's first framing.
void Zel3DViewpoint::ResetProjectionDirection() {
    if (!_projectionTied)
        _sight = _projection;
    _projectionTied = 1;
}

ZelMathDirectionf Zel3DViewpoint::GetUpDirection() const {
    return _up;
}
void Zel3DViewpoint::SetUpDirection(const ZelMathDirectionf& up) {
    _up = ZelMathDirectionf(up);
}

float Zel3DViewpoint::GetBaseHalfHeight() const {
    return _baseHalfHeight;
}
void Zel3DViewpoint::SetBaseHalfHeight(float t0) {
    _baseHalfHeight = t0;
}

// The mapping parameter and the drawing scale do not change the mapping: pixels are square and
// the drawing scale only sizes strokes and text.
void Zel3DViewpoint::ComputeModelFromPixel(float px, float py, ZelMathPointf& p1, ZelMathPointf& p2,
                                           float width, float height, float, float) const {
    RefRender::CameraInput input;
    input.origin = ToVec(_origin);
    input.sight = ToVec(_sight);
    input.projection = ToVec(GetProjectionDirection());
    input.up = ToVec(_up);
    input.baseHalfHeight = _baseHalfHeight;
    input.zoom = _zoom;
    input.perspective = _projectionType == 1;
    RefRender::CameraFrame frame = RefRender::MakeCameraFrame(input);

    RefRender::Area area = RefRender::ViewpointArea(_pixelRectangle, width, height);
    double top = height - (area.bottom + area.height); // y downward
    RefRender::PlaneWindow window = RefRender::AreaWindow(frame, area.width, area.height);
    double xi = 0.0, eta = 0.0;
    RefRender::PixelToPlane(window, area.left, top, area.width, area.height, px, py, xi, eta);

    using namespace RefRender;
    Vec3 offset = Add(Scale(frame.right, xi), Scale(frame.up, eta));
    if (frame.perspective) {
        Vec3 ray = Normalise(Add(frame.dir, offset));
        p1 = ToPoint(frame.eye);
        p2 = ToPoint(Add(frame.eye, ray));
    } else {
        Vec3 start = Add(frame.eye, offset);
        p1 = ToPoint(start);
        p2 = ToPoint(Add(start, frame.dir));
    }
}
