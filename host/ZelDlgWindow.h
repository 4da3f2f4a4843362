// A window of the host's dialog library: a top-level container of frames and controls.
//
// The window's close box sends GetWindCloseNotification; the window itself does not close: the
// analysers decide (a dialog usually asks for its delayed destruction). Style bits: the common
// growth bits of ZelDialog (the window can be resized along those axes).
#ifndef ZELDLGWINDOW_H
#define ZELDLGWINDOW_H

#include "ZelDialog.h"
#include "ZelNotification.h"

class ZelDlgWindow : public ZelDialog {
public:
    ZelDlgWindow(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgWindow();

    // Attaches the controls, a list closed by a null pointer, to a tabulation line.
    template <typename... Controls>
    void SetHorizontalAttachment(unsigned short line, ZelDlgAttachment value,
                                 Controls... controls) {
        Attach(HorizontalTabulation, line, value, controls...);
    }
    template <typename... Controls>
    void SetVerticalAttachment(unsigned short line, ZelDlgAttachment value, Controls... controls) {
        Attach(VerticalTabulation, line, value, controls...);
    }

    ZelNotification* GetWindCloseNotification();

private:
    ZelNotification _windClose;
};

#endif
