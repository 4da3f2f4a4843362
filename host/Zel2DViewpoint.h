// A 2D viewpoint with square pixels.
//
// The origin is the model point at the anchor (anchor 0: the centre of the drawing area). With
// zoom type 1 the drawing area shows V0 / zoom model units vertically, whatever its pixel size;
// pixel (px, py) of a W x H area maps to (ox + (px - W/2) V / H, oy - (py - H/2) V / H).
#ifndef ZEL2DVIEWPOINT_H
#define ZEL2DVIEWPOINT_H

#include "ZelMath.h"
#include "ZelViewpoint.h"

enum Anchor { AnchorCenter = 0, AnchorBottomLeft = 1 };

enum ZelViewpointZoomType {
    ZelZoomPerPixel = 0,     // zoom is pixels per model unit
    ZelZoomVisibleHeight = 1 // zoom divides the base visible height V0
};

class Zel2DViewpoint : public ZelViewpoint {
public:
    Zel2DViewpoint();
    Zel2DViewpoint(const Zel2DViewpoint& other);
    Zel2DViewpoint& operator=(const Zel2DViewpoint& other);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;
    ZelViewpoint* FullClone() const override;

    void SetAnchor(Anchor anchor);
    Anchor GetAnchor() const;
    void SetOrigin(const ZelMathPoint2Df& origin);
    ZelMathPoint2Df GetOrigin() const;
    void SetZoomType(ZelViewpointZoomType type);
    ZelViewpointZoomType GetZoomType() const;
    float GetBaseVisibleHeight() const;
    void SetBaseVisibleHeight(float v0);

    // Model point of viewer pixel (px, py) (origin top-left, y down) of a graphic area of
    // width x height; the drawing area is _pixelRectangle (or the whole area).
    void ComputeModelFromPixel(float px, float py, float& mx, float& my, const float& width,
                               const float& height, const float& mappingParameter,
                               const float& drawingScale) const;

protected:
    ~Zel2DViewpoint() override;

private:
    ZelMathPoint2Df _origin;
    Anchor _anchor;
    ZelViewpointZoomType _zoomType;
    float _baseVisibleHeight;
};

#endif
