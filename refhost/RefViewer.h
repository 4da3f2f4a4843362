// Reference viewers for tests, tools and benchmarks: a scene shown through a layout of
// viewpoints, drawn by the reference host's OpenGL renderer.
//
// Layouts (viewpoint rectangles in viewer pixels, y upward from the bottom edge):
//   Single      one 3D viewpoint over the whole area (rectangle all zeros)
//   SideBySide  two 3D viewpoints, left and right halves
//   Grid2x2     four 3D viewpoints in a 2 x 2 grid
//   Stacked     two 3D viewpoints, bottom and top halves
//   Columns3    three 3D viewpoints side by side
//   Grid3x3     nine 3D viewpoints in a 3 x 3 grid
//   TwoD        one 2D viewpoint over the whole area showing a 2D drawing
//   Overlay     a 3D viewpoint with a 2D viewpoint (labels, polylines) on the same area
//   SideBySide2D  a 3D viewpoint on the left half, a 2D drawing on the right half
#ifndef REFVIEWER_H
#define REFVIEWER_H

#include "host/ZelRawCollPV.h"
#include "host/ZelViewer.h"

class ZelPixelImage;
class ZelSupport;
class ZelViewpoint;
class RefScene;

enum class RefLayout {
    Single,
    SideBySide,
    Grid2x2,
    Stacked,
    Columns3,
    Grid3x3,
    TwoD,
    Overlay,
    SideBySide2D
};

enum class RefProjection { Perspective = 1, Parallel = 0 };

class RefViewer : public ZelViewer {
public:
    // A viewer of width x height pixels showing scene (null: the built-in demo scene) through
    // the layout. The viewer's support has drawn itself once, so ReadPixelImage works.
    static RefViewer* Create(RefLayout layout, int width, int height, RefScene* scene = nullptr,
                             RefProjection projection = RefProjection::Perspective);

    void GetGraphicSize(float* width, float* height) const override;
    ZelSupport* GetSupport() const override;
    Zel3DViewpoint* GetMain3DViewpoint() const override;
    ZelHRESULT QueryInterface(const ZelIID& iid, void** object) override;

    // The viewpoints of the layout, in layout order.
    int GetViewpointCount() const;
    ZelViewpoint* GetViewpoint(int index) const;

    // Redraws the on-screen support at the graphic size.
    void Redraw();

    // The entries the multi-viewpoint interface lists: ZelViewpointListEntry* items owned by
    // the viewer, one per viewpoint in layout order.
    ZelRawCollPV GetViewpointEntries() const;

protected:
    ~RefViewer() override;

private:
    RefViewer();
    struct State;
    State* _state;
};

// The whole viewer drawn in one off-screen drawing of width x height pixels (RGBA), with the
// viewer support's background colour and no interactive overlays: the reference picture that
// tiled captures are compared with. Null above the renderer's limit.
ZelPixelImage* RefDrawDirect(ZelViewer* viewer, int width, int height);

// Antialiasing of every later drawing of the process (on screen, direct and tiled): samples per
// pixel by multisampling, 1 for none; 0 gives the choice back to ZELREF_MSAA (off when unset).
// Counts above the renderer's maximum draw with the maximum.
void RefSetAntialiasing(int samples);

// Lowers what GetMaxPBufferSize answers to width x height for the rest of the process (more,
// smaller tiles), in place of ZELREF_MAX_PBUFFER; a side below 1 gives the choice back to it.
void RefSetMaxPBufferSize(int width, int height);

#endif
