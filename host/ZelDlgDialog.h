// A dialog window of the host's dialog library: a window with a row of standard buttons.
//
// Style bits, besides those of ZelDlgWindow: ZelDlgDiaOK and ZelDlgDiaCANCEL add an OK and a
// Cancel button, whose presses send GetDiaOKNotification and GetDiaCANCELNotification;
// ZelDlgDiaButtonsBelow puts the buttons under the content instead of beside it. So 0xC0E00 is
// a dialog that grows both ways with OK and Cancel below. Pressing a button closes nothing by
// itself: the analysers decide.
//
// SetDefaultButton chooses the button that the Return key presses: 0 none (Return only confirms
// the entry of an editor), 1 OK, 2 Cancel.
#ifndef ZELDLGDIALOG_H
#define ZELDLGDIALOG_H

#include "ZelDlgWindow.h"

const unsigned long ZelDlgDiaOK = 0x200;
const unsigned long ZelDlgDiaCANCEL = 0x400;
const unsigned long ZelDlgDiaButtonsBelow = 0x800;

class ZelDlgDialog : public ZelDlgWindow {
public:
    ZelDlgDialog(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgDialog();

    void SetDefaultButton(int button);
    int GetDefaultButton() const;

    ZelNotification* GetDiaOKNotification();
    ZelNotification* GetDiaCANCELNotification();

private:
    int _defaultButton;
    ZelNotification _diaOK;
    ZelNotification _diaCANCEL;
};

#endif
