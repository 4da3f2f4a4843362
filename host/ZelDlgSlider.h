// A slider of the host's dialog library: a value between two bounds chosen by dragging.
//
// SetRange takes the lower and the upper bound and the number of tick intervals shown along the
// track. A position set by the program is kept as given, even outside the range (the handle is
// then drawn at the nearer end); the user can only reach values within the range.
//
// The report flag of SetCurrentValue: 1 delivers GetSliderDragNotification within the call,
// exactly as when the user has dragged the handle there; 0 delivers nothing. SetCurrentValue
// answers the value now held. The host sends the drag notification on every move while the user
// drags.
#ifndef ZELDLGSLIDER_H
#define ZELDLGSLIDER_H

#include "ZelDlgControl.h"
#include "ZelNotification.h"

class ZelDlgSlider : public ZelDlgControl {
public:
    ZelDlgSlider(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgSlider();

    void SetRange(float minimum, float maximum, int ticks);
    float GetMinimum() const;
    float GetMaximum() const;
    int GetTicks() const;

    float SetCurrentValue(float value, int report);
    float GetCurrentValue() const;

    ZelNotification* GetSliderDragNotification();

private:
    float _minimum;
    float _maximum;
    int _ticks;
    float _value;
    ZelNotification _sliderDrag;
};

#endif
