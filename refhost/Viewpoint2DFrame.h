// The frame of a 2D viewpoint for the renderer and the pixel mapping: the model point at the
// centre of its drawing area and the visible model height.
//
// Zoom type 1: the area shows V0 / zoom model units vertically, whatever its pixel size.
// Zoom type 0: zoom is viewer pixels per model unit, so the area shows (area height in viewer
// pixels) / zoom. Anchor 0 puts the origin at the area's centre, anchor 1 at its bottom-left
// corner. A zero or negative zoom counts as 1.
#ifndef VIEWPOINT2DFRAME_H
#define VIEWPOINT2DFRAME_H

#include "RendererCamera.h"

class Zel2DViewpoint;

namespace RefRender {

// areaWidth x areaHeight: the drawing area's size in viewer (reference) pixels.
Frame2D MakeFrame2D(const Zel2DViewpoint& viewpoint, double areaWidth, double areaHeight);

} // namespace RefRender

#endif
