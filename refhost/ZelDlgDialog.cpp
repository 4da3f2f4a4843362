// Dialog windows with their standard buttons.
#include "host/ZelDlgDialog.h"

#include "refhost/DialogDriver.h"

// Extends a window with a default button number, at first 1, and two notifications for its
// standard buttons. The dialog owns both, so pointers from the getters are valid only while it
// lives.
ZelDlgDialog::ZelDlgDialog(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDlgWindow(parent, name, style), _defaultButton(1), _diaOK("DiaOK"),
      _diaCANCEL("DiaCANCEL") {}

ZelDlgDialog::~ZelDlgDialog() = default;

void ZelDlgDialog::SetDefaultButton(int button) {
    RefDialogHost::SetProperty(this, _defaultButton, button);
}

int ZelDlgDialog::GetDefaultButton() const {
    return _defaultButton;
}

ZelNotification* ZelDlgDialog::GetDiaOKNotification() {
    return &_diaOK;
}

ZelNotification* ZelDlgDialog::GetDiaCANCELNotification() {
    return &_diaCANCEL;
}
