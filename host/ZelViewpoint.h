// A viewpoint of a viewer: a camera on a scene, drawn in its pixel rectangle.
//
// _pixelRectangle is (x, y, width, height) in viewer pixels, y counted upward from the bottom
// edge of the graphic area; all zeros means the whole area. State changes are made between
// BeginModification and EndModification(0). The scene a viewpoint shows is a host object that
// copies of the viewpoint share.
#ifndef ZELVIEWPOINT_H
#define ZELVIEWPOINT_H

#include "ZelBaseUnknown.h"

class ZelViewpoint : public ZelBaseUnknown {
public:
    ZelViewpoint();
    ZelViewpoint(const ZelViewpoint& other);
    ZelViewpoint& operator=(const ZelViewpoint& other);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    virtual void BeginModification();
    virtual void EndModification(int notify);
    int GetModificationDepth() const;

    virtual float GetZoom() const;
    virtual void SetZoom(const float& zoom);

    // A new viewpoint with the whole state of this one, with one reference.
    virtual ZelViewpoint* FullClone() const = 0;

    // The scene shown (a host object, shared by copies; may be null).
    ZelBaseUnknown* GetScene() const;
    void SetScene(ZelBaseUnknown* scene);

    // Size of one stroke pixel (line widths, point sizes, text) in the viewpoint's image plane
    // units, so that strokes scale with the picture under any re-framing; 0 lets the renderer
    // derive it from the base extent and the reference graphic height.
    float GetStrokeUnit() const;
    void SetStrokeUnit(float unit);

    int _projectionType; // 1 perspective, 0 parallel (3D only)
    int _pixelRectangle[4];

protected:
    ~ZelViewpoint() override;

    float _zoom;

private:
    ZelBaseUnknown* _scene;
    int _modificationDepth;
    float _strokeUnit;
};

#endif
