// A 3D viewpoint with square pixels whose vertical extent is set by the zoom.
//
// State: origin O (the eye for perspective), sight direction s, projection direction d (tied to
// s until SetProjectionDirection frees it; ResetProjectionDirection turns s back to d and ties
// them again), up vector, zoom z, projection type (1 perspective, 0 parallel) and base
// half-height t0 (perspective: the tangent of half the vertical field of view at zoom 1;
// parallel: half the visible model height at zoom 1).
//
// For a drawing area of Aw x Ah pixels with centre (Acx, Acy) (pixel origin top-left, y down):
// k = 2 t0 / (z Ah) per pixel on both axes; the plane offset of the sight is
// c = s / (s . d) - d (zero for parallel); pixel (px, py) maps to the image-plane point
// (cx + (px - Acx) k, cy - (py - Acy) k) at unit distance along d, with right = d x up
// normalised and up' = right x d.
#ifndef ZEL3DVIEWPOINT_H
#define ZEL3DVIEWPOINT_H

#include "ZelMath.h"
#include "ZelViewpoint.h"

class Zel3DViewpoint : public ZelViewpoint {
public:
    Zel3DViewpoint();
    Zel3DViewpoint(const Zel3DViewpoint& other);
    Zel3DViewpoint& operator=(const Zel3DViewpoint& other);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;
    ZelViewpoint* FullClone() const override;

    ZelMathPointf GetOrigin() const;
    void SetOrigin(const ZelMathPointf& origin);
    ZelMathDirectionf GetSightDirection() const;
    void SetSightDirection(const ZelMathDirectionf& sight);
    ZelMathDirectionf GetProjectionDirection() const;
    void SetProjectionDirection(const ZelMathDirectionf& direction);
    void ResetProjectionDirection();
    ZelMathDirectionf GetUpDirection() const;
    void SetUpDirection(const ZelMathDirectionf& up);
    float GetBaseHalfHeight() const;
    void SetBaseHalfHeight(float t0);

    // Two model points on the ray of viewer pixel (px, py) of a graphic area of
    // width x height: perspective gives the eye and a point one unit along the ray; parallel
    // gives the ray's point in the plane of the origin and one unit further along d.
    // The drawing area is _pixelRectangle inside the graphic area (or the whole area).
    void ComputeModelFromPixel(float px, float py, ZelMathPointf& p1, ZelMathPointf& p2,
                               float width, float height, float mappingParameter,
                               float drawingScale) const;

protected:
    ~Zel3DViewpoint() override;

private:
    ZelMathPointf _origin;
    ZelMathDirectionf _sight;
    ZelMathDirectionf _projection;
    ZelMathDirectionf _up;
    int _projectionTied;
    float _baseHalfHeight;
};

#endif
