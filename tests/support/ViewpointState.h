// Prints the camera of a 3D viewpoint (origin, sight, projection and up directions, base half
// height) or of a 2D one (origin, anchor, zoom type, base visible height) exactly, in hexadecimal
// floating point, so that tests can check a viewpoint is left as it was. Other kinds print
// nothing.
#ifndef VIEWPOINTSTATE_H
#define VIEWPOINTSTATE_H

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelViewpoint.h"

#include <ostream>

inline void PutCameraState(std::ostream& out, ZelViewpoint* v) {
    out << std::hexfloat;
    if (v->IsAKindOf(Zel3DViewpoint::ClassName())) {
        Zel3DViewpoint* v3 = static_cast<Zel3DViewpoint*>(v);
        auto put = [&](const char* name, const ZelMathVectorf& p) {
            out << " " << name << " " << p.x << "," << p.y << "," << p.z;
        };
        const ZelMathPointf o = v3->GetOrigin();
        out << " origin " << o.x << "," << o.y << "," << o.z;
        put("sight", v3->GetSightDirection());
        put("projection", v3->GetProjectionDirection());
        put("up", v3->GetUpDirection());
        out << " t0 " << v3->GetBaseHalfHeight();
    } else if (v->IsAKindOf(Zel2DViewpoint::ClassName())) {
        Zel2DViewpoint* v2 = static_cast<Zel2DViewpoint*>(v);
        const ZelMathPoint2Df o = v2->GetOrigin();
        out << " origin " << o.x << "," << o.y << " anchor " << v2->GetAnchor() << " ztype "
            << v2->GetZoomType() << " v0 " << v2->GetBaseVisibleHeight();
    }
}

#endif
