// The settings of a capture read from the environment (see CaptureSettings.h).
#include "capture/CaptureSettings.h"

#include "host/ZelSystem.h"

#include <cstdlib>

namespace ZelMMediaCapture {

CaptureSettings ReadCaptureSettings(bool readMaxPixel) {
    CaptureSettings settings;
    settings.withoutTiling = ZelGetEnv(kWithoutTilingVariable) != nullptr;
    if (readMaxPixel) {
        if (const char* text = ZelGetEnv(kMaxPixelVariable))
            settings.maxPixel = std::atoi(text);
    }
    settings.tiles = TileSettingsFromValue(ZelGetEnv(kShiftCorrectVariable));
    return settings;
}

} // namespace ZelMMediaCapture
