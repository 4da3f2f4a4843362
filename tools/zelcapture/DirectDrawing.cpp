// The reference picture drawn in one piece (--direct).
#include "DirectDrawing.h"

#include "capture/HostRef.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"

using ZelMMediaCapture::HostRef;

namespace ZelCapture {

namespace {

// Converts an RGBA drawing to the requested format; false when the host cannot.
bool ConvertFormat(ZelPixelImage* image, PixelFormat format) {
    // The drawing arrives as RGBA, so any format other than RGB and grey needs no conversion and
    // counts as success.
    if (format == PixelFormat::Rgb)
        return image->ChangeFormat(ZelPixelImageRGB24) != 0;
    if (format == PixelFormat::Grey)
        return image->ChangeFormat(ZelPixelImageL8) != 0;
    return true;
}

} // namespace

ZelPixelImage* DrawDirect(const Options& options, RefViewer* viewer,
                          const ZelMMediaCapturePlan& plan, PixelSize maxDrawing,
                          std::string& error, int& code) {
    // With a first viewport, the limit applies to the enlarged whole viewer, not to the smaller
    // picture asked for, because the whole is what gets drawn.
    PixelSize whole = options.size;
    if (options.firstViewportGiven)
        whole = {plan.wholeWidth, plan.wholeHeight};
    // A limit of 0 or less means none for that side. One side is enough to refuse: 20000 x 10000
    // fails against 16384 x 16384.
    if ((maxDrawing.width > 0 && whole.width > maxDrawing.width) ||
        (maxDrawing.height > 0 && whole.height > maxDrawing.height)) {
        error = "--direct: " + std::to_string(whole.width) + " x " + std::to_string(whole.height) +
                " is beyond the renderer's largest drawing of " + std::to_string(maxDrawing.width) +
                " x " + std::to_string(maxDrawing.height) +
                " (leave out --direct to capture it in tiles)";
        code = ExitLimit;
        return nullptr;
    }
    // The drawing inherits the viewer support's colour and label boxes: give it those of a
    // capture (the chosen background, labels over opaque boxes).
    if (ZelSupport* support = viewer->GetSupport()) {
        support->SetBackgroundColor(options.background[0], options.background[1],
                                    options.background[2]);
        support->SetBlankingPolygonMode(1);
    }
    // The HostRef owns the drawing, so the early returns below release it.
    HostRef<ZelPixelImage> image(RefDrawDirect(viewer, whole.width, whole.height));
    if (!image) {
        error = "--direct: the renderer could not draw " + std::to_string(whole.width) + " x " +
                std::to_string(whole.height);
        code = ExitFailed;
        return nullptr;
    }
    // Converted before the cut, so that cutting and resampling work on pixels of the requested
    // format.
    if (!ConvertFormat(image.get(), options.format)) {
        error = "--direct: not enough memory to convert the drawing";
        code = ExitMemory;
        return nullptr;
    }
    if (options.firstViewportGiven) {
        image.ReplaceWith(
            image->CreateSubImage(plan.cut[0], plan.cut[1], plan.cut[2], plan.cut[3]));
        int w = 0, h = 0;
        image->GetSize(w, h);
        // Resampled only when the cut differs from the requested size; a cut that already fits
        // keeps its pixels exactly as drawn.
        if (w != options.size.width || h != options.size.height)
            image.ReplaceWith(image->CreateZoomedImage(options.size.width, options.size.height, 1));
    }
    // Ownership passes to the caller. code is set only on failure and is left untouched here.
    return image.release();
}

} // namespace ZelCapture
