// Base of the host's dialog controls (labels, editors, sliders, combos).
//
// SetPrecision sets how decimal values are shown: the number of digits after the decimal point,
// and a format, 0 for that many digits always, 1 for trailing zeros dropped. The default is 2
// digits, format 1.
#ifndef ZELDLGCONTROL_H
#define ZELDLGCONTROL_H

#include "ZelDialog.h"

class ZelDlgControl : public ZelDialog {
public:
    ZelDlgControl(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgControl();

    void SetPrecision(int digits, unsigned char format);
    int GetPrecision() const;
    unsigned char GetPrecisionFormat() const;

private:
    int _precision;
    unsigned char _precisionFormat;
};

#endif
