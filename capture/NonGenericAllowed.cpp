#include "capture/NonGenericAllowed.h"

#include "capture/CaptureSettings.h"

#include "host/ZelSystem.h"

namespace {

// Constant-initialised: the module has no static initialisers.
int _nonGenericAllowed = -1;

} // namespace

namespace ZelMMediaCapture {

int NonGenericAllowed() {
    return _nonGenericAllowed;
}

void ReadNonGenericAllowedOnce() {
    if (_nonGenericAllowed == -1)
        _nonGenericAllowed = ZelGetEnv(ZelMMediaCapture::kForceGenericVariable) ? 0 : 1;
}

} // namespace ZelMMediaCapture
