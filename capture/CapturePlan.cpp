// The plan of a capture, found without drawing: the way GrabTiledViewer takes, its grabs, the
// whole viewer's size and cut, the picture its tiles are placed in, and the library's own bound
// of its tiles and memory. Every figure comes from the arithmetic the capture itself uses, so a
// caller sizing its own buffers or checks by the plan agrees with the capture to the pixel.
#include "capture/ZelMMediaCaptureViewer.h"

#include "capture/CaptureSettings.h"
#include "capture/ViewerSizing.h"
#include "host/ZelI3DMultiViewpointViewer.h"
#include "host/ZelRawCollPV.h"
#include "host/ZelViewer.h"
#include "host/ZelViewpoint.h"

using ZelMMediaCapture::BlockPlacement;
using ZelMMediaCapture::BlockRect;

int ZelMMediaCaptureViewer::GetMaxPixel() {
    return ZelMMediaCapture::ReadCaptureSettings(true).maxPixel;
}

int ZelMMediaCaptureViewer::PlanCapture(int width, int height, ZelMMediaCapturePlan* plan) const {
    if (!plan)
        return 0;
    *plan = ZelMMediaCapturePlan();
    const ZelMMediaCapture::CaptureSettings settings = ZelMMediaCapture::ReadCaptureSettings(true);
    plan->maxPixel = settings.maxPixel;
    plan->plainCapture = UsesPlainCapture(settings) ? 1 : 0;

    // The whole viewer and the first viewport's cut of it.
    float gw = 0.0f, gh = 0.0f;
    if (_viewer)
        _viewer->GetGraphicSize(&gw, &gh);
    const int gwi = ZelMMediaCapture::CutToInt(gw);
    const int ghi = ZelMMediaCapture::CutToInt(gh);
    const ZelMMediaCapture::PixelSize whole =
        _viewer ? ZelMMediaCapture::WholeViewerSize(width, height, _firstViewport, gw, gh,
                                                    settings.maxPixel)
                : ZelMMediaCapture::PixelSize{width, height};
    plan->wholeWidth = whole.width;
    plan->wholeHeight = whole.height;
    if (!ZelMMediaCapture::FirstViewportCut(_firstViewport, gwi, ghi, whole.width, whole.height,
                                            plan->cut)) {
        plan->cut[0] = plan->cut[1] = 0;
        plan->cut[2] = whole.width;
        plan->cut[3] = whole.height;
    }

    // The grabs: one in a plain capture, else one per viewpoint block with an area.
    if (plan->plainCapture) {
        plan->pictureWidth = width;
        plan->pictureHeight = height;
        plan->blocks = 1;
    } else {
        plan->pictureWidth = whole.width;
        plan->pictureHeight = whole.height;
        ZelRawCollPV entries;
        if (whole.width >= 1 && whole.height >= 1 && gwi >= 1 && ghi >= 1 &&
            ViewpointEntries(entries)) {
            for (int k = 0; k < entries.Size(); ++k) {
                const auto* entry = static_cast<const ZelViewpointListEntry*>(entries[k + 1]);
                const ZelViewpoint* viewpoint = entry ? entry->_viewpoint : nullptr;
                if (!viewpoint)
                    continue;
                const BlockRect rect = {
                    viewpoint->_pixelRectangle[0], viewpoint->_pixelRectangle[1],
                    viewpoint->_pixelRectangle[2], viewpoint->_pixelRectangle[3]};
                const BlockPlacement place =
                    ZelMMediaCapture::PlaceBlock(whole.width, whole.height, gwi, ghi, rect);
                if (rect.w >= 1 && rect.h >= 1 && place.width >= 1 && place.height >= 1)
                    ++plan->blocks;
            }
        }
    }

    if (!EstimateCapture(width, height, &plan->memoryBytes, &plan->tiles)) {
        plan->blocks = 0;
        return 0;
    }
    return 1;
}
