// Sizing arithmetic of the tiled capture driver: the whole-viewer size derived from a first
// viewport, the whole-viewer picture's depth and background, the re-framing of a viewpoint
// block onto the whole graphic area, each block's size, origin and tile factors, the stitching
// of a block image into the whole-viewer pixels (the buffer) and the final cut to the first
// viewport.
//
// All integer divisions cut toward zero and int(...) cuts toward zero; byte counts and products
// that can grow past 32 bits are computed in 64 bits.
//
// Caveats:
// - Viewer pixel rectangles of blocks count y upward from the bottom edge of the graphic area;
//   viewports and cut rectangles use the conventions stated at each function.
// - StitchBlockImage clips to the buffer and to the block image; it never reads or writes
//   outside either, and skips an image of another depth.
#ifndef VIEWERSIZING_H
#define VIEWERSIZING_H

#include <cstdint>

namespace ZelMMediaCapture {

// Bound of the whole-viewer size when "CAPTURE_MAX_PIXEL" is absent.
const int kDefaultMaxPixel = 30000;

struct PixelSize {
    int width = 0;
    int height = 0;
};

// A viewpoint's pixel rectangle: left and bottom edge in viewer pixels (y upward), width, height.
struct BlockRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// int(value), cut toward zero, for a value that may lie outside the int range: held to the
// range, and 0 for a value that is not a number.
int CutToInt(double value);

// A viewport (xmin, ymin, xmax, ymax) counts as set when any bound is non-zero.
bool IsViewportSet(const int viewport[4]);
// A set viewport of zero width or height: it gives no size to derive a capture from.
bool IsViewportDegenerate(const int viewport[4]);

// Size of the whole-viewer capture for a request of width x height over a graphic area of
// gw x gh. With a set first viewport the request is the size wanted for that region: the whole
// viewer is scaled up accordingly and, past maxPixel on either side, bounded with the viewer's
// aspect ratio. Without one the request is the size. A degenerate first viewport, or a graphic
// area under one pixel with a first viewport, gives 0 x 0.
PixelSize WholeViewerSize(int width, int height, const int firstViewport[4], float gw, float gh,
                          int maxPixel);

// bytesPerPixel x width x height in 64 bits; 0 for a negative side.
std::uint64_t BufferBytes(int bytesPerPixel, int width, int height);

// The background pixel of the whole-viewer picture: with one byte per pixel 0xFF whatever the
// colour, else the first bytesPerPixel bytes of (red, green, blue, 0), each colour byte being the
// low 8 bits of int(component x 255.0).
void BackgroundPixel(int bytesPerPixel, const float color[3], unsigned char pixel[4]);
// Fills bytes bytes of buffer with whole copies of the bytesPerPixel-byte pixel.
void FillWithPixel(unsigned char* buffer, std::uint64_t bytes, int bytesPerPixel,
                   const unsigned char pixel[4]);

// Re-framing of a block's 3D viewpoint drawn over the whole graphic area: it must show inside
// the block's rectangle what it shows in the viewer. fx and fy are the horizontal and vertical
// factors, (px, py) the point in viewer pixels (y downward) whose ray becomes the sight, and
// zoomScale the multiplier of the zoom (1 / fy). The point is not cut to whole pixels: a block
// of odd width or height has its centre between two pixels, and aiming half a pixel off would
// shift the whole block's picture by half a pixel of the viewer, several pixels of the capture.
// A 2D viewpoint is framed from the same values seen from its own rectangle: (centreX,
// centreY) is the viewer pixel of its present framing that the graphic area's centre must show
// and heightScale the viewer pixels of that framing that each pixel of the area must show.
struct Reframing {
    float fx = 1.0f;
    float fy = 1.0f;
    float px = 0.0f;
    float py = 0.0f;
    float zoomScale = 1.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float heightScale = 1.0f;
};

// With square pixels the picture is scaled by the same factor on both axes, gh / h, so the aim
// pixel moves from the centre by that factor in both directions. The block's rectangle then
// shows exactly what it shows in the viewer: the framing of a capture at a whole-number scale.
Reframing ComputeReframing(float gw, float gh, const BlockRect& block);

struct BlockPlacement;

// The framing for a block captured into its whole-pixel rectangle place of a W x H picture:
// the block's rectangle shows the part of the viewpoint that a direct drawing of the whole
// viewer at W x H shows in place. That drawing scales each viewpoint's rectangle by
// (W / gw, H / gh) and draws its picture with square pixels at H / gh times the viewer's,
// centred on the scaled rectangle. The rectangle place, cut to whole pixels, is a fraction of
// a pixel larger or smaller than the scaled viewpoint rectangle and off its centre by as much;
// framing the viewpoint at its true centre and scale keeps every block at the scale of the
// whole picture, where the block's own size ratio (place.width / w) would stretch it by up to
// half a pixel toward its far edge. At whole-number scales this is ComputeReframing above.
Reframing ComputeReframing(float gw, float gh, int W, int H, const BlockRect& block,
                           const BlockPlacement& place);

// The part of a viewpoint that a block's capture rectangle shows, against its own rectangle in
// the viewer: the centre's offset (offsetX, offsetY; viewer pixels of the viewpoint, y
// downward) and the size ratio (the shown height over h). Offset 0 and ratio 1 at whole-number
// scales.
struct ShownArea {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double ratio = 1.0;
};

ShownArea BlockShownArea(float gw, float gh, int W, int H, const BlockRect& block,
                         const BlockPlacement& place);

// The block's region as a capture viewport (xmin, ymin, xmax, ymax), y downward.
void BlockViewport(int ghi, const BlockRect& block, int viewport[4]);

// Size of a block's share of the W x H capture and its place in it. The block's edges are
// scaled one by one, x W / gwi and y H / ghi cut toward zero, and its size is the distance
// between them: the blocks of a layout then cover the capture without gaps or overlaps. Sizes
// scaled on their own (int(W / gw x w), int(H / gh x h)) are cut at each block and leave
// rows and columns of the capture at the background where the scale is not a whole number
// (a 2 x 2 grid in 1000 x 667 captured at 6000 x 4000 lost its bottom row).
struct BlockPlacement {
    int width = 0;   // scaled right edge - originX
    int height = 0;  // scaled bottom edge - fromTop
    int originX = 0; // x W / gwi: buffer column of the block's left edge
    int originY = 0; // y H / ghi: row of the block's bottom edge (y upward), for its origin
    int fromTop = 0; // (ghi - h - y) H / ghi: buffer rows above the block
};

BlockPlacement PlaceBlock(int W, int H, int gwi, int ghi, const BlockRect& block);

struct TileFactors {
    float x = 1.0f;
    float y = 1.0f;
};

// Multipliers of the tile grid of a block of bw x bh in the W x H capture: (1.5, 2.0) for a
// full-width block lower than the capture, (2.0, 3.0) for a full-height block narrower than it,
// (1, 1) otherwise.
TileFactors BlockTileFactors(int bw, int bh, int W, int H);

// Copies a block image of imageWidth x imageHeight pixels at imageBytes per pixel (rows bottom
// first) into the W x H buffer at bytesPerPixel, its bottom row on buffer row H - by2 - bh and
// its left column on buffer column bx, within the block's bw x bh (the block's placement:
// originX, fromTop, width, height). Only the part that lies
// inside the buffer, the block and the image is copied; an image of another depth is skipped.
// Returns the number of rows copied.
int StitchBlockImage(unsigned char* buffer, int W, int H, int bytesPerPixel,
                     const unsigned char* image, int imageWidth, int imageHeight, int imageBytes,
                     int bx, int by2, int bw, int bh);

// The first viewport's rectangle in the W x H capture as image pixels (x0, y0, x1, y1), y from
// the bottom, far corner exclusive. False when there is nothing to cut: no first viewport, one
// equal to (0, 0, gwi, ghi), or a graphic area under one pixel.
bool FirstViewportCut(const int firstViewport[4], int gwi, int ghi, int W, int H, int cut[4]);

} // namespace ZelMMediaCapture

#endif
