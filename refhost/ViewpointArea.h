// The drawing area of a viewpoint inside a graphic area: its pixel rectangle, or the whole
// area when the rectangle is all zeros. Shared by the viewpoints' pixel mapping and the renderer.
#ifndef VIEWPOINTAREA_H
#define VIEWPOINTAREA_H

namespace RefRender {

struct Area {
    double left = 0.0;   // from the left edge
    double bottom = 0.0; // from the bottom edge (y upward)
    double width = 0.0;
    double height = 0.0;
};

// The area of rect (x, y, w, h; y upward) in a graphic area width x height, scaled by
// (scaleX, scaleY).
Area ViewpointArea(const int rect[4], double width, double height, double scaleX = 1.0,
                   double scaleY = 1.0);

} // namespace RefRender

#endif
