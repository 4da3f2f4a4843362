// A combo of the host's dialog library: a drop-down list of lines, one of them selected.
//
// SetLine(text, index, flags): index -1 (or any index past the end) appends the line, an index
// of an existing line replaces its text; flags are kept with the line (ZelDlgCmbLineEnabled
// makes it selectable, which the host assumes anyway). The combo shows line 0 until another is
// selected; GetSelect answers -1 while it has no line. SetVisibleTextHeight is the number of
// lines shown at once.
//
// The report flag of SetSelect: 1 delivers GetComboSelectNotification within the call, exactly
// as when the user has picked the line; 0 delivers nothing. The host sends the notification each
// time the user picks a line, also the one already selected.
#ifndef ZELDLGCOMBO_H
#define ZELDLGCOMBO_H

#include "ZelDlgControl.h"
#include "ZelNotification.h"
#include "ZelUnicodeString.h"

#include <string>
#include <vector>

const unsigned long ZelDlgCmbLineEnabled = 0x40;

class ZelDlgCombo : public ZelDlgControl {
public:
    ZelDlgCombo(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    virtual ~ZelDlgCombo();

    void SetVisibleTextHeight(int lines);
    int GetVisibleTextHeight() const;

    void SetLine(const ZelUnicodeString& text, int index, unsigned long flags);
    int GetLineCount() const;
    const char* GetLine(int index) const;        // null out of range
    unsigned long GetLineFlags(int index) const; // 0 out of range

    int GetSelect() const;
    // Selects an existing line; other indexes are ignored.
    void SetSelect(int index, int report);

    ZelNotification* GetComboSelectNotification();

private:
    struct Line {
        std::string text;
        unsigned long flags;
    };

    int _visibleTextHeight;
    std::vector<Line> _lines;
    int _select;
    ZelNotification _comboSelect;
};

#endif
