// The frame of a 2D viewpoint (see Viewpoint2DFrame.h).
#include "Viewpoint2DFrame.h"

#include "host/Zel2DViewpoint.h"

#include <cmath>

namespace RefRender {

// Works out a 2D viewpoint's visible model height from its zoom, then the model point at the
// area's centre.
Frame2D MakeFrame2D(const Zel2DViewpoint& viewpoint, double areaWidth, double areaHeight) {
    Frame2D frame;
    double zoom = viewpoint.GetZoom();
    // Also catches NaN and infinity, which would spoil the divisions below.
    if (!std::isfinite(zoom) || zoom <= 0.0)
        zoom = 1.0;
    if (viewpoint.GetZoomType() == ZelZoomPerPixel)
        frame.visibleHeight = areaHeight / zoom;
    else
        frame.visibleHeight = viewpoint.GetBaseVisibleHeight() / zoom;
    ZelMathPoint2Df origin = viewpoint.GetOrigin();
    frame.centreX = origin.x;
    frame.centreY = origin.y;
    // With an 800 x 400 area and a visible height of 10, the centre moves by (10, 5) from the
    // origin.
    if (viewpoint.GetAnchor() == AnchorBottomLeft && areaHeight > 0.0) {
        frame.centreX += areaWidth / areaHeight * frame.visibleHeight * 0.5;
        frame.centreY += frame.visibleHeight * 0.5;
    }
    return frame;
}

} // namespace RefRender
