// The state of a reference viewer's viewpoints printed exactly, in hexadecimal floating point, so
// that tests can check a capture leaves every viewpoint as it was: zoom, pixel rectangle,
// projection type and the camera of a 3D viewpoint (origin, sight, projection and up directions,
// base half height) or of a 2D one (origin, anchor, zoom type, base visible height).
#ifndef VIEWPOINTSTATE_H
#define VIEWPOINTSTATE_H

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelViewpoint.h"
#include "refhost/RefViewer.h"

#include <ostream>
#include <sstream>
#include <string>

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

// One line a viewpoint, in the viewer's order.
inline std::string ViewpointStates(RefViewer* viewer) {
    std::ostringstream out;
    out << std::hexfloat;
    for (int k = 0; k < viewer->GetViewpointCount(); ++k) {
        ZelViewpoint* v = viewer->GetViewpoint(k);
        out << "[" << k << "] zoom " << v->GetZoom() << " rect " << v->_pixelRectangle[0] << ","
            << v->_pixelRectangle[1] << "," << v->_pixelRectangle[2] << "," << v->_pixelRectangle[3]
            << " type " << v->_projectionType;
        PutCameraState(out, v);
        out << "\n";
    }
    return out.str();
}

#endif
