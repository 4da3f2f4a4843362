// The screen grabber's module-wide state (see GrabState.h).
#include "grab/GrabState.h"

namespace ZelMMediaGrab {

namespace {

GrabState moduleState;

} // namespace

GrabState& ModuleState() {
    return moduleState;
}

void ResetModuleState() {
    moduleState = GrabState{};
}

} // namespace ZelMMediaGrab
