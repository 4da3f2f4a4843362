// An editor of the host's dialog library: a one-line entry field.
//
// Style bits: ZelDlgEdtInteger reads and writes whole numbers, ZelDlgEdtFloat decimals shown
// with the control's precision; without either the editor holds a number but shows it as a
// decimal. The value is kept as it was set (a decimal as the float given, not rounded to the
// digits shown).
//
// SetVisibleTextWidth is the width of the field in characters, SetMaxCharacterWidth the widest
// it may grow to when its container grows; neither limits what can be typed.
//
// The report flag of SetIntegerValue and SetFloatValue: 1 delivers GetEditModifyNotification
// within the call, exactly as when the user has entered the value; 0 delivers nothing. The host
// reports a user's entry when it is confirmed (Return, or leaving a field whose text was
// changed), not on every keystroke.
#ifndef ZELDLGEDITOR_H
#define ZELDLGEDITOR_H

#include "ZelDlgControl.h"
#include "ZelNotification.h"

const unsigned long ZelDlgEdtInteger = 0x200000;
const unsigned long ZelDlgEdtFloat = 0x400000;

class ZelDlgEditor : public ZelDlgControl {
public:
    ZelDlgEditor(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgEditor();

    void SetMaxCharacterWidth(int characters);
    int GetMaxCharacterWidth() const;
    void SetVisibleTextWidth(int characters);
    int GetVisibleTextWidth() const;

    int GetIntegerValue() const;
    float GetFloatValue() const;
    // A decimal given to an integer editor is cut toward zero.
    void SetIntegerValue(int value, int report);
    void SetFloatValue(float value, int report);

    ZelNotification* GetEditModifyNotification();

private:
    int _maxCharacterWidth;
    int _visibleTextWidth;
    int _integerValue;
    float _floatValue;
    ZelNotification _editModify;
};

#endif
