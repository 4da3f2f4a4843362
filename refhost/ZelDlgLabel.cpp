// Labels of the dialog library.
#include "host/ZelDlgLabel.h"

ZelDlgLabel::ZelDlgLabel(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDlgControl(parent, name, style) {}

ZelDlgLabel::~ZelDlgLabel() = default;
