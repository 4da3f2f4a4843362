// Frames of the dialog library.
#include "host/ZelDlgFrame.h"

ZelDlgFrame::ZelDlgFrame(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDialog(parent, name, style) {}

ZelDlgFrame::~ZelDlgFrame() = default;
