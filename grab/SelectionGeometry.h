// Pure geometry of the screen grabber's selection: the frame bars around a grabbed area, the
// inverted bars and size label of the rubber band, the outline of a picked window, the placement
// of a fixed-size area around the pointer, and the normalisation of a dragged rectangle.
//
// Every rectangle is (left, top, right, bottom) in screen pixels with right and bottom exclusive;
// a rectangle whose right is not greater than its left, or whose bottom is not greater than its
// top, is empty. The functions never touch the screen; SelectionWindow draws what they compute.
#ifndef SELECTIONGEOMETRY_H
#define SELECTIONGEOMETRY_H

#include <array>

namespace ZelMMediaGrab {

struct GrabRect {
    int left;
    int top;
    int right;
    int bottom;
};

struct GrabPoint {
    int x;
    int y;
};

bool operator==(const GrabRect& a, const GrabRect& b);

// Frame bars in the order top, bottom, left, right.
enum FrameBar { FrameBarTop = 0, FrameBarBottom = 1, FrameBarLeft = 2, FrameBarRight = 3 };

// Thickness of the frame bars after every reset.
constexpr int DefaultFrameWidth = 5;
// Thickness of the inverted bars of the rubber band and of the window outline.
constexpr int InvertedBarWidth = 3;

bool IsEmptyRect(const GrabRect& rect);

// The four bars of width `width` that tile a band around `area` without overlap, in the order
// top, bottom, left, right. They lie wholly outside the area.
std::array<GrabRect, 4> ComputeFrameBarRects(const GrabRect& area, int width);

// The four inverted bars of a rubber band, in drawing order top, left, right, bottom. Bars that
// come out empty (bands lower than 12 pixels) are empty rectangles and are not drawn.
std::array<GrabRect, 4> ComputeRubberBandBars(const GrabRect& band);

// The four inverted bars just outside a window rectangle, in drawing order top, left, right,
// bottom.
std::array<GrabRect, 4> ComputeHighlightBars(const GrabRect& window);

// Top-left corner of a label of textWidth x textHeight pixels centred in the band, with
// integer division toward zero.
GrabPoint ComputeLabelOrigin(const GrabRect& band, int textWidth, int textHeight);

// Start of an extent `size` placed around coordinate `coordinate` along a screen extent
// `screenExtent`: centred on the coordinate, pushed back inside the screen at either end; the
// low end wins when both ends are passed.
int PlaceFixedCoordinate(int coordinate, int size, int screenExtent);

// The fixed area of width x height placed around `point` on a screen of screenWidth x
// screenHeight pixels.
GrabRect PlaceFixedArea(GrabPoint point, int width, int height, int screenWidth, int screenHeight);

// The rectangle spanned by two corners: smaller coordinates first.
GrabRect NormaliseRect(GrabPoint anchor, GrabPoint corner);

} // namespace ZelMMediaGrab

#endif
