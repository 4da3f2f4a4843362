// Framing of viewpoints onto a sub-rectangle of their graphic area for tests, written apart
// from the library's framing: a drawing of the whole area then shows just that region, as a
// tiled capture frames its tiles.
#ifndef REGIONFRAMING_H
#define REGIONFRAMING_H

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelSupport.h"

#include <cmath>

// A sub-rectangle of the graphic area in viewer pixels, origin top-left, y downward.
struct Region {
    float x, y, w, h;
};

// Turns (perspective) or slides (parallel) a 3D viewpoint so that a drawing of its whole area
// shows the region, as a tiled capture frames its tiles.
inline void FrameOnto(Zel3DViewpoint* v, const Region& r, float gw, float gh, ZelSupport* support) {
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
inline void FrameOnto(Zel2DViewpoint* v, const Region& r, float gw, float gh, ZelSupport* support) {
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

#endif
