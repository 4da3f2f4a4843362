// Sliders of the dialog library: range, position and the report flag.
#include "host/ZelDlgSlider.h"

#include "refhost/DialogDriver.h"

// Holds a range, at first 0 to 100 with 10 ticks, and a position. The two are stored
// independently: a new range does not move the position, and a position is kept as given.
// SetCurrentValue stores it before sending _sliderDrag, so a receiver already reads the new
// position.
ZelDlgSlider::ZelDlgSlider(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDlgControl(parent, name, style), _minimum(0.0f), _maximum(100.0f), _ticks(10),
      _value(0.0f), _sliderDrag("SliderDrag") {}

ZelDlgSlider::~ZelDlgSlider() = default;

void ZelDlgSlider::SetRange(float minimum, float maximum, int ticks) {
    _minimum = minimum;
    _maximum = maximum;
    _ticks = ticks;
    RefDialogHost::Changed(this);
}

float ZelDlgSlider::GetMinimum() const {
    return _minimum;
}

float ZelDlgSlider::GetMaximum() const {
    return _maximum;
}

int ZelDlgSlider::GetTicks() const {
    return _ticks;
}

float ZelDlgSlider::SetCurrentValue(float value, int report) {
    _value = value;
    RefDialogHost::Changed(this);
    if (report)
        SendNotification(&_sliderDrag);
    return value;
}

float ZelDlgSlider::GetCurrentValue() const {
    return _value;
}

ZelNotification* ZelDlgSlider::GetSliderDragNotification() {
    return &_sliderDrag;
}
