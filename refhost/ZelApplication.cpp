// The host's application objects.
#include "host/ZelApplication.h"

#include "ClassIdentity.h"

namespace {
// Keeps one process-wide pointer to the main application and counts display updates of interactive
// ones. The pointer is null until SetMainApplication is called.
ZelApplication* _mainApplication = nullptr;
}

ZelApplication::ZelApplication() = default;
ZelApplication::~ZelApplication() = default;

ZelApplication* ZelApplication::MainApplication() {
    return _mainApplication;
}

// Stores the bare pointer without AddRef, so registering an application does not keep it alive.
void ZelApplication::SetMainApplication(ZelApplication* application) {
    _mainApplication = application;
}

REF_CLASS_IDENTITY(ZelApplication, ZelBaseUnknown)

ZelInteractiveApplication::ZelInteractiveApplication() : _updateDisplayCount(0) {}
ZelInteractiveApplication::~ZelInteractiveApplication() = default;

REF_CLASS_IDENTITY(ZelInteractiveApplication, ZelApplication)

void ZelInteractiveApplication::UpdateDisplay() {
    // Only counts the request; nothing is drawn here.
    ++_updateDisplayCount;
}

int ZelInteractiveApplication::GetUpdateDisplayCount() const {
    return _updateDisplayCount;
}
