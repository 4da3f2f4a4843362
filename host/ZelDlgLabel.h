// A label of the host's dialog library: a text taken from the resource files by its name.
#ifndef ZELDLGLABEL_H
#define ZELDLGLABEL_H

#include "ZelDlgControl.h"

class ZelDlgLabel : public ZelDlgControl {
public:
    ZelDlgLabel(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgLabel();
};

#endif
