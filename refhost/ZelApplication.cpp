// The host's application objects.
#include "host/ZelApplication.h"

#include <cstring>

namespace {
ZelApplication* _mainApplication = nullptr;
}

ZelApplication::ZelApplication() = default;
ZelApplication::~ZelApplication() = default;

ZelApplication* ZelApplication::MainApplication() {
    return _mainApplication;
}

void ZelApplication::SetMainApplication(ZelApplication* application) {
    _mainApplication = application;
}

const char* ZelApplication::ClassName() {
    return "ZelApplication";
}

int ZelApplication::IsAKindOf(const char* className) const {
    return (className && std::strcmp(className, ClassName()) == 0) ||
           ZelBaseUnknown::IsAKindOf(className);
}

ZelInteractiveApplication::ZelInteractiveApplication() : _updateDisplayCount(0) {}
ZelInteractiveApplication::~ZelInteractiveApplication() = default;

const char* ZelInteractiveApplication::ClassName() {
    return "ZelInteractiveApplication";
}

int ZelInteractiveApplication::IsAKindOf(const char* className) const {
    return (className && std::strcmp(className, ClassName()) == 0) ||
           ZelApplication::IsAKindOf(className);
}

void ZelInteractiveApplication::UpdateDisplay() {
    ++_updateDisplayCount;
}

int ZelInteractiveApplication::GetUpdateDisplayCount() const {
    return _updateDisplayCount;
}
