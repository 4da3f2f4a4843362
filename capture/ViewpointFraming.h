// The framing of viewpoints onto one part of their picture, so that a drawing of that part
// at the size of the whole shows exactly that part: the one rule for 3D viewpoints (aim, then
// turn or slide, then zoom), and the tile-by-tile framing of every viewpoint of a support
// during a tiled grab, with the copies that put the viewpoints back.
//
// Caveats:
// - The framing follows the reference viewers' camera model: turning a perspective viewpoint's
//   sight toward a pixel while keeping its projection direction, or sliding a parallel one,
//   moves that pixel to the centre of the drawing without distorting it; tiles then stitch.
// - ViewpointFraming borrows the support and the grid; it owns the copies of the viewpoints
//   and frees them with itself. Only viewpoints still attached to the support are framed or
//   put back.
#ifndef VIEWPOINTFRAMING_H
#define VIEWPOINTFRAMING_H

#include "capture/TileGrid.h"

class Zel2DViewpoint;
class Zel3DViewpoint;
class ZelSupport;
class ZelViewpoint;

namespace ZelMMediaCapture {

// The graphic area a viewpoint is drawn in (viewer pixels) and its support's pixel mapping.
struct GraphicMapping {
    float width = 0.0f;
    float height = 0.0f;
    float mappingParameter = 0.0f;
    float drawingScale = 1.0f;
};

// Aims a 3D viewpoint at the viewer pixel (aimX, aimY) of the graphic area (y downward): a
// perspective viewpoint turns its sight toward that pixel's ray, keeping its projection
// direction; a parallel one slides its origin across so that the ray passes through its centre.
// Then its zoom is multiplied by zoom. All in one modification of the viewpoint.
void AimAndZoom(Zel3DViewpoint* viewpoint, float aimX, float aimY, float zoom,
                const GraphicMapping& area);

// Moves a 2D viewpoint from its own rectangle onto the whole graphic area: the area's centre
// shows what the viewer pixel (centreX, centreY) shows now, and each pixel of the area shows
// heightScale of its present pixels vertically (square pixels, so horizontally too). Its
// rectangle becomes all zeros, its anchor the centre and its zoom type the visible height,
// all in one modification of the viewpoint.
void FrameOverArea2D(Zel2DViewpoint* viewpoint, float centreX, float centreY, float heightScale,
                     const GraphicMapping& area);

// The viewpoints of a parent support framed for each tile of a tiled grab, from the bottom-left
// tile row by row up, and restored from copies taken before the first tile.
class ViewpointFraming {
public:
    ViewpointFraming(ZelSupport* parent, float graphicWidth, float graphicHeight, float x0,
                     float y0, float x1, float y1, const TileGrid& grid);
    ~ViewpointFraming();

    // Lists the distinct 3D and 2D viewpoints of the parent with their copies; false without
    // the memory for them.
    bool Build();
    // Frames every attached viewpoint onto the current tile.
    void Frame();
    // After a tile: the 3D viewpoints back from their copies, the next tile to the right.
    void AfterTile();
    // After a row: the 3D viewpoints back, the first tile of the row above.
    void AfterRow();
    // Frames every attached viewpoint so that a drawing of (x1 - x0) x (y1 - y0) pixels shows
    // exactly the part [x0, x1) x [y0, y1) of the grid's picture (output pixels, y from the
    // bottom), at the scale of its tiles: several neighbouring tiles drawn at once. Grids with
    // shift correction only, whose tiles all have that scale.
    void FrameArea(int x0, int y0, int x1, int y1);
    // After a drawing framed with FrameArea: the 3D viewpoints back from their copies.
    void AfterArea();
    // End of the grab: every attached viewpoint back to its copy.
    void RestoreAll();

private:
    ViewpointFraming(const ViewpointFraming&) = delete;
    ViewpointFraming& operator=(const ViewpointFraming&) = delete;

    struct View3D {
        Zel3DViewpoint* live;
        Zel3DViewpoint* saved;
    };
    struct View2D {
        Zel2DViewpoint* live;
        Zel2DViewpoint* saved;
        float rx0, rx1, ry0, ry1; // region in model coordinates
        float tx0, tx1, ty0, ty1; // current tile
    };

    bool IsAttached(const ZelViewpoint* viewpoint) const;
    bool Contains3D(const ZelViewpoint* viewpoint) const;
    bool Contains2D(const ZelViewpoint* viewpoint) const;
    bool Add3D(Zel3DViewpoint* viewpoint);
    bool Add2D(Zel2DViewpoint* viewpoint);
    void SetUp2D(View2D& view) const;
    void Frame3D(View3D& view, float zoom) const;
    void Frame2D(View2D& view) const;
    template <class View> void RestoreAttached(View* views, int count) const;
    void Restore3D();
    void FirstColumn2D(View2D& view) const;

    ZelSupport* _parent;
    float _graphicWidth, _graphicHeight;
    float _x0, _y0, _x1, _y1;
    const TileGrid& _grid;
    float _stepX2D, _stepY2D; // share of the region's model size per tile
    float _leftX2D;           // share of the region's width left of the picture
    float _cx, _cy;           // centre of the current tile in viewer pixels
    View3D* _views3D;
    int _count3D;
    View2D* _views2D;
    int _count2D;
};

} // namespace ZelMMediaCapture

#endif
