// The reference host's OpenGL renderer: draws a list of viewpoints into pixels.
//
// The drawing of width x height pixels is cleared to the background colour; each viewpoint is
// then drawn in its pixel rectangle scaled by (width / reference width, height / reference
// height) (all zeros: the whole drawing), in list order, clipped to that rectangle. 3D viewpoints
// draw the 3D layer of their scene with depth testing and simple lighting, 2D viewpoints the 2D
// layer in painter's order; labels come last, over a box in the background colour when the
// blanking mode is 1. Interactive overlays (an axis triad in each 3D viewpoint) are drawn only
// when asked for.
//
// Strokes and labels are sized in the viewpoint's image plane (see RefScene.h), so their pixel
// size follows the picture's scale exactly as geometry does.
//
// Rendering happens in a framebuffer object of the drawing's size on the process's one context;
// ZELREF_MSAA=N (read at every drawing) switches on N-sample multisampling, off by default so
// that drawings are bit-stable.
#ifndef RENDERER_H
#define RENDERER_H

#include "refhost/PixelFormat.h"

class ZelRawCollPV;

struct RenderRequest {
    const ZelRawCollPV* viewpoints = nullptr; // ZelViewpoint* items; nulls are skipped
    double referenceWidth = 0.0;
    double referenceHeight = 0.0;
    float background[3] = {0.0f, 0.0f, 0.0f};
    int blankingMode = 0;
    float drawingScale = 1.0f;
    bool overlays = false;
};

// Draws into pixels (width x height, bottom row first, RGB or RGBA with alpha 255).
// Returns false when nothing could be drawn (no context, no memory, bad size, a format without
// colour).
bool RenderViewpoints(const RenderRequest& request, int width, int height, unsigned char* pixels,
                      ZelRefHost::PixelFormat format);

// The largest drawing the renderer can make (the smaller of the largest renderbuffer and
// viewport); zeros when no context can be made.
void GetRendererLimit(int& width, int& height);

#endif
