// The tiles written as files of their own: --image-list's OUT-COLUMN-ROW files, and with
// --tiles-to the library's BMP tile files moved into the tile directory.
//
// Tiles are written into a staging folder first and moved into place together once all are
// complete, so that a failed run leaves no partial set behind.
#ifndef ZELCAPTURE_TILEOUTPUTS_H
#define ZELCAPTURE_TILEOUTPUTS_H

#include "Options.h"
#include "StagingDirectory.h"

#include <string>

class ZelPixelImage;

namespace ZelCapture {

struct CaptureResult;

// Gives the image the physical pixel size of the chosen resolution, which the PNG and BMP
// writers put into the file; without one the image keeps the host's pixel size.
void SetResolution(ZelPixelImage* image, float dpi);

// The capture directory text of tile files: DIR with a final separator, created when missing
// (created says so).
bool PrepareTileDirectory(const std::string& directory, std::string& text, bool& created,
                          std::string& error);

// --image-list without files: every tile of the combined list as OUT-COLUMN-ROW, all written
// into the staging folder first and moved into place together. Returns the exit code.
int WriteTiles(const Options& options, StagingDirectory& staging, CaptureResult& result);

// --tiles-to: the library wrote the tiles as BMP files into the staging folder; any file it
// could not write fails the run, each file gets the resolution dpi (when above 0) as the picture
// would, and the combined files are moved into the directory together. Returns the exit code.
int PlaceTileFiles(const std::string& directoryText, StagingDirectory& staging,
                   CaptureResult& result, float dpi);

} // namespace ZelCapture

#endif
