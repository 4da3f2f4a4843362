// The reference picture of --direct: the whole viewer drawn off screen in one piece, which a
// tiled capture of the same size must equal.
#ifndef ZELCAPTURE_DIRECTDRAWING_H
#define ZELCAPTURE_DIRECTDRAWING_H

#include "Options.h"

#include <string>

class RefViewer;
class ZelPixelImage;
struct ZelMMediaCapturePlan;

namespace ZelCapture {

// The reference picture: one off-screen drawing of the whole viewer (with a first viewport, at
// the enlarged whole-viewer size of the capture's plan, then cut and resampled as the capture
// does). Null with a message and an exit code when it cannot be drawn; the caller owns the image.
ZelPixelImage* DrawDirect(const Options& options, RefViewer* viewer,
                          const ZelMMediaCapturePlan& plan, PixelSize maxDrawing,
                          std::string& error, int& code);

} // namespace ZelCapture

#endif
