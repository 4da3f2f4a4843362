// Notification objects of the dialog library.
#include "host/ZelNotification.h"

ZelNotification::ZelNotification(const char* name) : _name(name ? name : "") {}

ZelNotification::~ZelNotification() = default;

const char* ZelNotification::GetName() const {
    return _name.c_str();
}
