// ZelMMediaXGrab::XGrabCurrentViewer: the picture of the grabber's current viewer at the
// viewer's own pixel size, from its rendering rather than from the screen.
//
// Three ways: read back from the viewer's support (the default), one off-screen rendering, or the
// tiled capture when "MMEDIAGRABFG" asks for off-screen rendering and the picture exceeds the
// largest off-screen drawing (unless "CAPTURE_WITHOUT_TILING" is set). The new image is no one
// else's: the grabber takes its one reference over into _pixelImage, without a copy.
#include "grab/ZelMMediaXGrab.h"

#include "capture/CaptureSettings.h"
#include "capture/HostRef.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "host/ZelSystem.h"
#include "host/ZelViewer.h"

#include <new>

namespace {

using ZelMMediaCapture::HostRef;

// Non-zero: the current viewer is rendered off screen instead of read back.
constexpr char kOffScreenVariable[] = "MMEDIAGRABFG";

ZelPixelImage* ReadBackViewer(ZelViewer* viewer, int width, int height) {
    ZelSupport* support = viewer->GetSupport();
    if (support == nullptr) {
        return nullptr;
    }
    return support->ReadPixelImage(0, 0, width, height, 0, 0);
}

// The viewer captured tile by tile on its own support, as RGBA.
ZelPixelImage* CaptureViewerTiled(ZelViewer* viewer, int width, int height) {
    ZelMMediaCaptureViewer capture(viewer, ZelMMediaCaptureViewerSupport, nullptr, nullptr);
    capture.SetMultiThreadMode(1);
    ZelPixelImage* image = capture.GrabTiledViewer(width, height);
    if (image != nullptr) {
        image->ChangeFormat(ZelPixelImageRGBA32);
    }
    return image;
}

// Draws the viewer once at scale 1 into the image through a support of its own; without a
// drawing support nothing is drawn. The support is gone when this returns.
void DrawOnce(ZelViewer* viewer, ZelPixelImage* image) {
    HostRef<ZelSupport> support(createSupport(viewer->GetSupport(), image, nullptr, 1));
    if (support) {
        support->_drawingScale = 1.0f;
        support->Draw();
    }
}

// The viewer drawn once off screen into a new image, as RGB. Without a drawing support the
// image stays undrawn but is still returned.
ZelPixelImage* RenderViewerOffScreen(ZelViewer* viewer, int width, int height) {
    HostRef<ZelPixelImage> image(new (std::nothrow)
                                     ZelPixelImage(width, height, ZelPixelImageRGBA32));
    if (!image || image->GetFormat() == ZelPixelImageNotCreated) {
        return nullptr;
    }
    DrawOnce(viewer, image.get());
    image->ChangeFormat(ZelPixelImageRGB24);
    return image.release();
}

bool ExceedsOffScreenLimit(int width, int height) {
    int maxWidth = 0;
    int maxHeight = 0;
    GetMaxPBufferSize(maxWidth, maxHeight);
    const bool limitKnown = maxWidth != 0 && maxHeight != 0;
    return limitKnown && (width > maxWidth || height > maxHeight);
}

ZelPixelImage* RenderViewer(ZelViewer* viewer, int width, int height) {
    if (ZelGetEnvValue(kOffScreenVariable, 0) == 0) {
        return ReadBackViewer(viewer, width, height);
    }
    const bool tilingAllowed = ZelGetEnv(ZelMMediaCapture::kWithoutTilingVariable) == nullptr;
    if (tilingAllowed && ExceedsOffScreenLimit(width, height)) {
        return CaptureViewerTiled(viewer, width, height);
    }
    return RenderViewerOffScreen(viewer, width, height);
}

} // namespace

int ZelMMediaXGrab::XGrabCurrentViewer() {
    if (_currentViewer == nullptr) {
        return 0;
    }
    float viewerWidth = 0.0f;
    float viewerHeight = 0.0f;
    _currentViewer->GetGraphicSize(&viewerWidth, &viewerHeight);
    const int width = static_cast<int>(viewerWidth);
    const int height = static_cast<int>(viewerHeight);

    ZelPixelImage* image = RenderViewer(_currentViewer, width, height);
    if (image == nullptr) {
        return 0;
    }
    ReleasePixelImage();
    _pixelImage = image;
    return 1;
}
