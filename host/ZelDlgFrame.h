// A frame of the host's dialog library: a container of controls and frames inside a window.
//
// A frame whose name has a text in the resource files shows it as a titled box; otherwise it
// only groups its children. Style bits: the common growth bits of ZelDialog.
#ifndef ZELDLGFRAME_H
#define ZELDLGFRAME_H

#include "ZelDialog.h"

class ZelDlgFrame : public ZelDialog {
public:
    ZelDlgFrame(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgFrame();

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
};

#endif
