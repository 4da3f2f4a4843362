// Editors of the dialog library: integer and decimal values with the report flag.
#include "host/ZelDlgEditor.h"

#include "refhost/DialogDriver.h"

#include <cmath>
#include <limits>

namespace {

// Keeps an editor's value as an int and as a float, and both setters update the pair before
// RefDialogHost is told and _editModify is sent, so a receiver reads matching values. Floats are
// truncated toward zero; NaN becomes 0 and values beyond int's range become its limits, because a
// plain cast of those is undefined.
int TruncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    // The bound is 2 to the power 31, which a float holds exactly; the largest int, one less, has
    // no exact float.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

ZelDlgEditor::ZelDlgEditor(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDlgControl(parent, name, style), _maxCharacterWidth(0), _visibleTextWidth(0),
      _integerValue(0), _floatValue(0.0f), _editModify("EditModify") {}

ZelDlgEditor::~ZelDlgEditor() = default;

void ZelDlgEditor::SetMaxCharacterWidth(int characters) {
    RefDialogHost::SetProperty(this, _maxCharacterWidth, characters);
}

int ZelDlgEditor::GetMaxCharacterWidth() const {
    return _maxCharacterWidth;
}

void ZelDlgEditor::SetVisibleTextWidth(int characters) {
    RefDialogHost::SetProperty(this, _visibleTextWidth, characters);
}

int ZelDlgEditor::GetVisibleTextWidth() const {
    return _visibleTextWidth;
}

int ZelDlgEditor::GetIntegerValue() const {
    return _integerValue;
}

float ZelDlgEditor::GetFloatValue() const {
    return _floatValue;
}

void ZelDlgEditor::SetIntegerValue(int value, int report) {
    _integerValue = value;
    // Large values are rounded here: 16777217 becomes 16777216.0, while _integerValue stays exact.
    _floatValue = static_cast<float>(value);
    RefDialogHost::Changed(this);
    if (report)
        SendNotification(&_editModify);
}

void ZelDlgEditor::SetFloatValue(float value, int report) {
    _integerValue = TruncateToInt(value);
    const bool whole = (GetStyle() & ZelDlgEdtInteger) != 0;
    // With the ZelDlgEdtInteger style the fraction is dropped from both values: 3.7 is kept as 3
    // and 3.0, otherwise as 3 and 3.7.
    _floatValue = whole ? static_cast<float>(_integerValue) : value;
    RefDialogHost::Changed(this);
    if (report)
        SendNotification(&_editModify);
}

ZelNotification* ZelDlgEditor::GetEditModifyNotification() {
    return &_editModify;
}
