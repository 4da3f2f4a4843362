// Combos of the dialog library: lines, selection and the report flag.
#include "host/ZelDlgCombo.h"

#include "refhost/DialogDriver.h"

// Keeps text lines with their flags and the index of the selected one, counted from 0, or -1 while
// there is none. A selection made with the report flag sends _comboSelect only after the index is
// stored, so a receiver reads the new state.
ZelDlgCombo::ZelDlgCombo(ZelDialog* parent, const ZelString& name, unsigned long style)
    : ZelDlgControl(parent, name, style), _visibleTextHeight(1), _select(-1),
      _comboSelect("ComboSelect") {}

ZelDlgCombo::~ZelDlgCombo() = default;

void ZelDlgCombo::SetVisibleTextHeight(int lines) {
    RefDialogHost::SetProperty(this, _visibleTextHeight, lines);
}

int ZelDlgCombo::GetVisibleTextHeight() const {
    return _visibleTextHeight;
}

void ZelDlgCombo::SetLine(const ZelUnicodeString& text, int index, unsigned long flags) {
    Line line{text.CastToCharPtr(), flags};
    // An index inside the list replaces that line and any other appends: with 3 lines, 1
    // overwrites the second, while 3, 7 or -1 add a fourth.
    if (index >= 0 && static_cast<std::size_t>(index) < _lines.size())
        _lines[static_cast<std::size_t>(index)] = line;
    else
        _lines.push_back(line);
    // The first line added becomes the selection, without a notification.
    if (_select < 0)
        _select = 0;
    RefDialogHost::Changed(this);
}

int ZelDlgCombo::GetLineCount() const {
    return static_cast<int>(_lines.size());
}

const char* ZelDlgCombo::GetLine(int index) const {
    if (index < 0 || index >= GetLineCount())
        return nullptr;
    return _lines[static_cast<std::size_t>(index)].text.c_str();
}

unsigned long ZelDlgCombo::GetLineFlags(int index) const {
    if (index < 0 || index >= GetLineCount())
        return 0;
    return _lines[static_cast<std::size_t>(index)].flags;
}

int ZelDlgCombo::GetSelect() const {
    return _select;
}

void ZelDlgCombo::SetSelect(int index, int report) {
    // An index outside the list changes nothing and reports nothing, so -1 cannot clear a
    // selection.
    if (index < 0 || index >= GetLineCount())
        return;
    _select = index;
    RefDialogHost::Changed(this);
    if (report)
        SendNotification(&_comboSelect);
}

ZelNotification* ZelDlgCombo::GetComboSelectNotification() {
    return &_comboSelect;
}
