// The host's viewpoint base: pixel rectangle, zoom, scene, stroke unit and modification depth.
#include "host/ZelViewpoint.h"

#include "ClassIdentity.h"

#include <cstring>

// Keeps the settings of a view and shares ownership of one scene object by reference count. Copy
// construction and SetScene each take a reference, assignment goes through SetScene, and the
// destructor gives back the one still held. Begin and end calls only move a depth counter, which
// starts at zero in a copy.
ZelViewpoint::ZelViewpoint()
    : _projectionType(1), _pixelRectangle{0, 0, 0, 0}, _zoom(1.0f), _scene(nullptr),
      _modificationDepth(0), _strokeUnit(0.0f) {}

ZelViewpoint::ZelViewpoint(const ZelViewpoint& other)
    : ZelBaseUnknown(other), _projectionType(other._projectionType), _zoom(other._zoom),
      _scene(other._scene), _modificationDepth(0), _strokeUnit(other._strokeUnit) {
    std::memcpy(_pixelRectangle, other._pixelRectangle, sizeof(_pixelRectangle));
    if (_scene)
        _scene->AddRef();
}

// Copies the whole viewing state; the modification depth belongs to the target and stays.
ZelViewpoint& ZelViewpoint::operator=(const ZelViewpoint& other) {
    if (this == &other)
        return *this;
    ZelBaseUnknown::operator=(other);
    _projectionType = other._projectionType;
    std::memcpy(_pixelRectangle, other._pixelRectangle, sizeof(_pixelRectangle));
    _zoom = other._zoom;
    _strokeUnit = other._strokeUnit;
    SetScene(other._scene);
    return *this;
}

ZelViewpoint::~ZelViewpoint() {
    if (_scene)
        _scene->Release();
}

REF_CLASS_IDENTITY(ZelViewpoint, ZelBaseUnknown)

void ZelViewpoint::BeginModification() {
    ++_modificationDepth;
}

void ZelViewpoint::EndModification(int) {
    // An end without a matching begin leaves the depth at zero instead of making it negative.
    if (_modificationDepth > 0)
        --_modificationDepth;
}

int ZelViewpoint::GetModificationDepth() const {
    return _modificationDepth;
}

float ZelViewpoint::GetZoom() const {
    return _zoom;
}

void ZelViewpoint::SetZoom(const float& zoom) {
    _zoom = zoom;
}

ZelBaseUnknown* ZelViewpoint::GetScene() const {
    return _scene;
}

void ZelViewpoint::SetScene(ZelBaseUnknown* scene) {
    if (scene == _scene)
        return;
    // The new scene gains its reference before the old one loses its own, so a scene kept alive
    // only by the old one survives the switch.
    if (scene)
        scene->AddRef();
    if (_scene)
        _scene->Release();
    _scene = scene;
}

float ZelViewpoint::GetStrokeUnit() const {
    return _strokeUnit;
}

void ZelViewpoint::SetStrokeUnit(float unit) {
    // Negative and NaN units both fail the comparison and become 0.
    _strokeUnit = unit > 0.0f ? unit : 0.0f;
}
