// The tiled capture through the capture object.
#include "TiledCapture.h"

#include "ProgressBar.h"

#include "capture/HostRef.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"

namespace ZelCapture {

// Tile files and the first viewport are passed on only when given; without them the capture object
// keeps its own settings.
void ConfigureCapture(ZelMMediaCaptureViewer& capture, const Options& options,
                      const std::string& tileDirectory) {
    if (!tileDirectory.empty())
        capture.SetTileFiles(1, tileDirectory.c_str());
    if (options.firstViewportGiven)
        capture.SetCaptureViewerViewport(options.firstViewport.xmin, options.firstViewport.ymin,
                                         options.firstViewport.xmax, options.firstViewport.ymax);
    capture.SetImageFormat(LibraryImageFormat(options.format));
    capture.SetBackgroundColor(options.background[0], options.background[1], options.background[2]);
    // Only switches threading on or off: 2 workers and 8 both pass 1, and the count itself is not
    // handed over.
    capture.SetMultiThreadMode(WorkerCount(options) > 1 ? 1 : 0);
    capture.SetImageList(options.imageList ? 1 : 0);
}

CaptureResult CaptureTiled(ZelMMediaCaptureViewer& capture, const Options& options,
                           ProgressBar* bar) {
    if (bar) {
        bar->Activate();
        capture.SetProgessIndicator(1);
    }
    CaptureResult result;
    // Comes first, as the list, the grid counts and the file failures read below describe this
    // grab.
    result.image = capture.GrabTiledViewer(options.size.width, options.size.height);
    // Without an image list only the grid counts are fetched, so list, width and height keep their
    // initial values in result.
    if (options.imageList)
        result.list =
            capture.GetImageList(&result.columns, &result.rows, &result.width, &result.height);
    else
        capture.GetImageList(&result.columns, &result.rows, nullptr, nullptr);
    result.fileFailures = capture.GetTileFileFailures(&result.failedFile[0], &result.failedFile[1],
                                                      &result.failedFile[2], &result.failedFile[3]);
    return result;
}

void ReleaseList(CaptureResult& result) {
    // Widened before multiplying, as the product can exceed an int: 50000 columns by 50000 rows
    // are 2,500,000,000 entries.
    ZelMMediaCapture::ReleaseImageList(result.list,
                                       static_cast<long long>(result.columns) * result.rows);
}

} // namespace ZelCapture
