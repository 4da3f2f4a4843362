// Nodes of the dialog tree: parent and children, names, styles, tabulation attachments,
// resource chain and delayed destruction.
#include "host/ZelDialog.h"

#include "refhost/DialogDriver.h"

#include <algorithm>

// Builds a tree in which a parent owns its children: construction with a parent appends the dialog
// to that parent's list, and destroying a dialog deletes what is left below it. RefDialogHost is
// told of creation, assignment, new tabulations and destruction. Copies take the name and style
// but get no parent, children or tabulations.
ZelDialog::ZelDialog(ZelDialog* parent, const ZelString& name, unsigned long style)
    : _parent(parent), _name(name.CastToCharPtr()), _style(style) {
    if (_parent)
        _parent->_children.push_back(this);
    RefDialogHost::Created(this);
}

ZelDialog::ZelDialog(const ZelDialog& other)
    : ZelCommand(other), _parent(nullptr), _name(other._name), _style(other._style) {
    RefDialogHost::Created(this);
}

ZelDialog& ZelDialog::operator=(const ZelDialog& other) {
    if (this != &other) {
        _name = other._name;
        _style = other._style;
        RefDialogHost::Changed(this);
    }
    return *this;
}

ZelDialog::~ZelDialog() {
    // Each child's destructor erases it from _children through DetachFromParent, which shrinks the
    // list and ends the loop. Children must therefore be created with new, and iterating over the
    // list here would use invalidated iterators.
    while (!_children.empty())
        delete _children.back();
    DetachFromParent();
    RefDialogHost::Destroyed(this);
}

void ZelDialog::DetachFromParent() {
    if (!_parent)
        return;
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // The parent's tabulations hold plain pointers to their controls, so these entries must go as
    // well or they would dangle once this dialog is deleted.
    for (Tabulation& tabulation : _parent->_tabulations) {
        auto& controls = tabulation.controls;
        controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
    }
    _parent = nullptr;
}

ZelDialog* ZelDialog::GetParent() const {
    return _parent;
}

int ZelDialog::GetChildCount() const {
    return static_cast<int>(_children.size());
}

ZelDialog* ZelDialog::GetChild(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _children.size())
        return nullptr;
    return _children[static_cast<std::size_t>(index)];
}

const char* ZelDialog::GetName() const {
    return _name.c_str();
}

unsigned long ZelDialog::GetStyle() const {
    return _style;
}

const char* ZelDialog::GetResourceFilename(int level) const {
    return level <= 0 ? "ZelDialog" : nullptr;
}

void ZelDialog::RequestDelayedDestruction() {
    RefDialogHost::QueueDestruction(this);
}

int ZelDialog::GetTabulationCount() const {
    return static_cast<int>(_tabulations.size());
}

const ZelDialog::Tabulation* ZelDialog::GetTabulation(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _tabulations.size())
        return nullptr;
    return &_tabulations[static_cast<std::size_t>(index)];
}

void ZelDialog::AddTabulation(TabulationAxis axis, unsigned short line, ZelDlgAttachment value,
                              ZelDialog* const* controls, std::size_t count) {
    Tabulation tabulation{axis, line, value, {}};
    // The array ends at the first null entry or after count entries, whichever comes first: with
    // count 4 and {a, b, null, c} only a and b are attached. A null array gives a tabulation
    // without controls.
    for (std::size_t i = 0; controls && i < count && controls[i]; ++i)
        tabulation.controls.push_back(controls[i]);
    _tabulations.push_back(tabulation);
    RefDialogHost::TabulationAdded(this, _tabulations.back());
}
