// Pure geometry of the screen grabber's selection (see SelectionGeometry.h).
#include "grab/SelectionGeometry.h"

#include <algorithm>

namespace ZelMMediaGrab {

// Turns selection coordinates into the rectangles and points to draw or grab, using integer
// arithmetic and no state. The frame, band and outline functions each split a border into four
// bars that meet without overlapping at ordinary sizes, which matters for inverted bars because a
// pixel hit twice looks untouched. PlaceFixedArea applies PlaceFixedCoordinate to each axis
// separately.
bool operator==(const GrabRect& a, const GrabRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsEmptyRect(const GrabRect& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Each bar takes one corner, so the four interlock like a pinwheel. Area (100, 100, 200, 200) with
// width 5 gives the top bar (100, 95, 205, 100) and the right bar (200, 100, 205, 205).
std::array<GrabRect, 4> ComputeFrameBarRects(const GrabRect& area, int width) {
    const int l = area.left;
    const int t = area.top;
    const int r = area.right;
    const int b = area.bottom;
    const int e = width;
    std::array<GrabRect, 4> bars{};
    bars[FrameBarTop] = {l, t - e, r + e, t};
    bars[FrameBarBottom] = {l - e, b, r, b + e};
    bars[FrameBarLeft] = {l - e, t - e, l, b};
    bars[FrameBarRight] = {r, t, r + e, b + e};
    return bars;
}

// For a band from row 0 to 20 the top bar covers rows 3 to 5, the sides 6 to 13 and the bottom bar
// 14 to 16.
std::array<GrabRect, 4> ComputeRubberBandBars(const GrabRect& band) {
    const int l = band.left;
    const int t = band.top;
    const int r = band.right;
    const int b = band.bottom;
    const int w = InvertedBarWidth;
    return {{{l - w, t + w, r + w, t + 2 * w},
             {l - w, t + 2 * w, l, b - 2 * w},
             {r, t + 2 * w, r + w, b - 2 * w},
             {l - w, b - 2 * w, r + w, b - w}}};
}

// The side bars take all four corners.
std::array<GrabRect, 4> ComputeHighlightBars(const GrabRect& window) {
    const int l = window.left;
    const int t = window.top;
    const int r = window.right;
    const int b = window.bottom;
    const int w = InvertedBarWidth;
    return {
        {{l, t - w, r, t}, {l - w, t - w, l, b + w}, {r, t - w, r + w, b + w}, {l, b, r, b + w}}};
}

GrabPoint ComputeLabelOrigin(const GrabRect& band, int textWidth, int textHeight) {
    return {(band.left + band.right - textWidth) / 2, (band.top + band.bottom - textHeight) / 2};
}

// With size 100 on an extent of 1920, coordinate 30 gives 0, 960 gives 910 and 1900 gives 1820.
int PlaceFixedCoordinate(int coordinate, int size, int screenExtent) {
    const int half = size / 2;
    if (coordinate < half) {
        return 0;
    }
    if (coordinate > screenExtent - half) {
        return screenExtent - size;
    }
    return coordinate - half;
}

GrabRect PlaceFixedArea(GrabPoint point, int width, int height, int screenWidth, int screenHeight) {
    const int x = PlaceFixedCoordinate(point.x, width, screenWidth);
    const int y = PlaceFixedCoordinate(point.y, height, screenHeight);
    return {x, y, x + width, y + height};
}

GrabRect NormaliseRect(GrabPoint anchor, GrabPoint corner) {
    return {std::min(anchor.x, corner.x), std::min(anchor.y, corner.y),
            std::max(anchor.x, corner.x), std::max(anchor.y, corner.y)};
}

} // namespace ZelMMediaGrab
