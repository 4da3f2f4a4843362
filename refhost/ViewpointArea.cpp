// The drawing area of a viewpoint (see ViewpointArea.h).
#include "ViewpointArea.h"

namespace RefRender {

// Scales a viewpoint's pixel rectangle; four zeros select the whole graphic area instead. Only
// that exact case does: a rectangle with a position but no size stays empty.
Area ViewpointArea(const int rect[4], double width, double height, double scaleX, double scaleY) {
    Area area;
    if (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0) {
        area.width = width * scaleX;
        area.height = height * scaleY;
        return area;
    }
    area.left = rect[0] * scaleX;
    area.bottom = rect[1] * scaleY;
    area.width = rect[2] * scaleX;
    area.height = rect[3] * scaleY;
    return area;
}

} // namespace RefRender
