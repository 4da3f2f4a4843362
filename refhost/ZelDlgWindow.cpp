// Windows of the dialog library.
#include "host/ZelDlgWindow.h"

// Adds a close notification to a dialog node; the window owns it and hands out its address.
ZelDlgWindow::ZelDlgWindow(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDialog(parent, name, style), _windClose("WindClose") {}

ZelDlgWindow::~ZelDlgWindow() = default;

ZelNotification* ZelDlgWindow::GetWindCloseNotification() {
    return &_windClose;
}
