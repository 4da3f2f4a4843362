// The settings of a capture that come from the environment: the names of the variables, and
// the one value a capture call reads them into at its start and hands down to its steps.
//
// Caveats:
// - A capture call reads its settings once: GrabTiledViewer (and EstimateCapture) for the
//   choice of the plain capture and the bound of the whole-viewer size, and each off-screen
//   grab (GrabbingViewer, one per viewpoint block) for its pixel depth and tile grid.
// - The tile-file switch and directory are not part of the value: they are read at every use,
//   once per written tile and once per combined list (TileFiles.h).
// - "ZelPrintKVTForceGeneric" is read once per process, at the first construction of a capture
//   object (NonGenericAllowed.h).
#ifndef CAPTURESETTINGS_H
#define CAPTURESETTINGS_H

#include "capture/TileGrid.h"
#include "capture/ViewerSizing.h"

namespace ZelMMediaCapture {

// The environment variables of the library.
inline constexpr char kForceGenericVariable[] = "ZelPrintKVTForceGeneric";
inline constexpr char kWithoutTilingVariable[] = "CAPTURE_WITHOUT_TILING";
inline constexpr char kMaxPixelVariable[] = "CAPTURE_MAX_PIXEL";
inline constexpr char kWithFilesVariable[] = "CAPTURE_VIEWER_WITH_FILES";
inline constexpr char kTileDirectoryVariable[] = "TILING_TEMP_DIRECTORY";
inline constexpr char kShiftCorrectVariable[] = "ZelPrintShiftCorrect";

struct CaptureSettings {
    // "CAPTURE_WITHOUT_TILING" is present: plain captures, drawn once, in RGB.
    bool withoutTiling = false;
    // Bound of the whole-viewer size derived from a first viewport: atoi of
    // "CAPTURE_MAX_PIXEL", or kDefaultMaxPixel when it is absent or was not read.
    int maxPixel = kDefaultMaxPixel;
    // Remainder handling and corner marks of the tile grid, from "ZelPrintShiftCorrect".
    TileSettings tiles;
};

// The settings as the environment has them now. "CAPTURE_MAX_PIXEL" is read only with
// readMaxPixel (a first viewport is set); otherwise maxPixel keeps its default.
CaptureSettings ReadCaptureSettings(bool readMaxPixel);

} // namespace ZelMMediaCapture

#endif
