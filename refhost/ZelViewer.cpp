// The host's viewer base: identity and the current viewer.
#include "host/ZelViewer.h"

#include <cstring>

namespace {
ZelViewer* _currentViewer = nullptr;
}

ZelViewer::ZelViewer() = default;
ZelViewer::~ZelViewer() {
    if (_currentViewer == this)
        _currentViewer = nullptr;
}

const char* ZelViewer::ClassName() {
    return "ZelViewer";
}

int ZelViewer::IsAKindOf(const char* className) const {
    return (className && std::strcmp(className, ClassName()) == 0) ||
           ZelBaseUnknown::IsAKindOf(className);
}

ZelViewer* ZelViewer::GetCurrentViewer() {
    return _currentViewer;
}

void ZelViewer::SetCurrentViewer(ZelViewer* viewer) {
    _currentViewer = viewer;
}
