// The tiled capture through the capture object: its options set from the command line, the
// picture or the tile list it gives, and the tile files it could not write.
#ifndef ZELCAPTURE_TILEDCAPTURE_H
#define ZELCAPTURE_TILEDCAPTURE_H

#include "Options.h"

#include <string>

class ZelMMediaCaptureViewer;
class ZelPixelImage;

namespace ZelCapture {

class ProgressBar;

// What a capture gave: the picture, or with --image-list the combined tile list (owned by the
// caller until ReleaseList), its grid and the first tile file the library could not write.
struct CaptureResult {
    ZelPixelImage* image = nullptr;
    ZelPixelImage** list = nullptr;
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    int fileFailures = 0;             // tile files the library could not write or move
    int failedFile[4] = {0, 0, 0, 0}; // block, column, row, error number of the first
};

// Sets the capture object's options from the command line; a tileDirectory (the directory
// text, ending in a separator) has the capture write its tiles as files there.
void ConfigureCapture(ZelMMediaCaptureViewer& capture, const Options& options,
                      const std::string& tileDirectory);

// Captures the viewer at the requested size, with the progress bar when there is one.
CaptureResult CaptureTiled(ZelMMediaCaptureViewer& capture, const Options& options,
                           ProgressBar* bar);

// Gives up the tiles of an image list and the array.
void ReleaseList(CaptureResult& result);

} // namespace ZelCapture

#endif
