// The host's viewer base: identity and the current viewer.
#include "host/ZelViewer.h"

#include "ClassIdentity.h"

namespace {
ZelViewer* _currentViewer = nullptr;
}

ZelViewer::ZelViewer() = default;
ZelViewer::~ZelViewer() {
    if (_currentViewer == this)
        _currentViewer = nullptr;
}

REF_CLASS_IDENTITY(ZelViewer, ZelBaseUnknown)

ZelViewer* ZelViewer::GetCurrentViewer() {
    return _currentViewer;
}

void ZelViewer::SetCurrentViewer(ZelViewer* viewer) {
    _currentViewer = viewer;
}
