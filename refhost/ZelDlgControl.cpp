// Common settings of the dialog library's controls.
#include "host/ZelDlgControl.h"

#include "refhost/DialogDriver.h"

// Adds a number precision to a dialog node, at first 2 digits in format 1. SetPrecision limits the
// digits to 0 through 9, so 12 is kept as 9 and -4 as 0.
ZelDlgControl::ZelDlgControl(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDialog(parent, name, style), _precision(2), _precisionFormat(1) {}

ZelDlgControl::~ZelDlgControl() = default;

void ZelDlgControl::SetPrecision(int digits, unsigned char format) {
    _precision = digits < 0 ? 0 : (digits > 9 ? 9 : digits);
    _precisionFormat = format;
    RefDialogHost::Changed(this);
}

int ZelDlgControl::GetPrecision() const {
    return _precision;
}

unsigned char ZelDlgControl::GetPrecisionFormat() const {
    return _precisionFormat;
}
