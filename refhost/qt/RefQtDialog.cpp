// The Qt Widgets front end of the reference host's dialog library.
#include "refhost/qt/RefQtDialog.h"

#include "host/ZelDlgCombo.h"
#include "host/ZelDlgDialog.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelDlgFrame.h"
#include "host/ZelDlgLabel.h"
#include "host/ZelDlgSlider.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Positions of a QSlider between the bounds of a slider of the library.
const int SliderSteps = 1000;

// Where a child sits on one axis of its container's grid.
struct Placement {
    // Zero-based cells, both ends included; -1 means that nothing attaches the child on this axis,
    // and PlaceChildren then picks the cell.
    int first = -1;
    int last = -1;
    Qt::Alignment alignment;
};

Placement PlaceOnAxis(ZelDialog* container, ZelDialog* child, ZelDialog::TabulationAxis axis) {
    std::set<int> starts;
    std::set<int> ends;
    for (int i = 0; i < container->GetTabulationCount(); ++i) {
        const ZelDialog::Tabulation* tabulation = container->GetTabulation(i);
        if (tabulation->axis != axis || tabulation->line < 1)
            continue;
        const auto& controls = tabulation->controls;
        if (std::find(controls.begin(), controls.end(), child) == controls.end())
            continue;
        if (tabulation->value & ZelDlgTopOrLeft)
            starts.insert(tabulation->line - 1);
        if (tabulation->value & ZelDlgRightOrBottom)
            ends.insert(tabulation->line - 1);
    }
    const bool horizontal = axis == ZelDialog::HorizontalTabulation;
    Placement placement;
    if (!starts.empty() && !ends.empty()) {
        // The lowest start and the highest end give the widest span; min and max keep first at or
        // below last even when the end lies before the start.
        placement.first = std::min(*starts.begin(), *ends.rbegin());
        placement.last = std::max(*starts.begin(), *ends.rbegin());
    } else if (!starts.empty()) {
        placement.first = placement.last = *starts.begin();
        placement.alignment = horizontal ? Qt::AlignLeft : Qt::AlignTop;
    } else if (!ends.empty()) {
        placement.first = placement.last = *ends.rbegin();
        placement.alignment = horizontal ? Qt::AlignRight : Qt::AlignBottom;
    }
    return placement;
}

QString Text(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

// Estimates the width from the digit 0 in the widget's own font, which suits the numeric editors
// it is used for.
int CharacterWidth(const QWidget* widget, int characters) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters;
}

} // namespace

RefQtDialog::RefQtDialog(ZelDlgWindow* window, QWidget* parent)
    : QDialog(parent), _window(window), _okButton(nullptr), _cancelButton(nullptr),
      _lastAction(NoAction), _accepted(false), _refreshing(0) {
    RefAddDialogObserver(this);
    if (!_window)
        return;
    setWindowTitle(Text(RefDialog::LookupText(_window)));
    const unsigned long style = _window->GetStyle();
    auto* dialog = dynamic_cast<ZelDlgDialog*>(_window);
    // A window that is not a ZelDlgDialog has no button style to read, so it gets the vertical
    // layout and, further down, no buttons.
    const bool below = !dialog || (style & ZelDlgDiaButtonsBelow);
    QBoxLayout* outer = below ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                              : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    auto* content = new QWidget(this);
    // The window itself maps to the content widget, so WidgetOf can find it like any other node.
    _widgets[_window] = content;
    _nodes[content] = _window;
    PlaceChildren(_window, content);
    outer->addWidget(content, 1);
    if (dialog && (style & (ZelDlgDiaOK | ZelDlgDiaCANCEL))) {
        // Plain buttons: a button box would make its first accepting button the default.
        QBoxLayout* buttons = below ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                    : static_cast<QBoxLayout*>(new QVBoxLayout);
        buttons->addStretch(1);
        // A button with the window's text for name (the name itself without one) that acts.
        auto addButton = [&](const char* name, Action action) {
            const std::string text = RefDialog::FindNamedText(_window, name);
            auto* button = new QPushButton(text.empty() ? QString(name) : Text(text), this);
            connect(button, &QPushButton::clicked, this, [this, action] { Act(action); });
            buttons->addWidget(button);
            return button;
        };
        if (style & ZelDlgDiaOK)
            _okButton = addButton("OK", OKAction);
        if (style & ZelDlgDiaCANCEL)
            _cancelButton = addButton("Cancel", CancelAction);
        // Return presses only the default button the dialog chose, if any; otherwise it just
        // confirms the entry of the editor that has the focus.
        const int chosen = dialog->GetDefaultButton();
        for (QPushButton* button : findChildren<QPushButton*>()) {
            // A push button inside a QDialog has autoDefault on from the start and would take
            // Return presses once focused, so it is cleared for each button before the default is
            // set: 1 chooses OK, 2 Cancel, another value neither.
            button->setAutoDefault(false);
            button->setDefault((chosen == 1 && button == _okButton) ||
                               (chosen == 2 && button == _cancelButton));
        }
        outer->addLayout(buttons, 0);
    }
}

RefQtDialog::~RefQtDialog() {
    // Unregistering comes first, so that no node notification arrives while the maps are being
    // emptied.
    RefRemoveDialogObserver(this);
    // The widgets go with the QDialog base, after this object's members: nothing they send
    // while going (focus changes, finished edits) may reach this object any more.
    for (QObject* widget : findChildren<QObject*>()) {
        widget->removeEventFilter(this);
        QObject::disconnect(widget, nullptr, this, nullptr);
    }
    _nodes.clear();
    _widgets.clear();
    _window = nullptr;
}

ZelDlgWindow* RefQtDialog::Window() const {
    return _window;
}

bool RefQtDialog::Accepted() const {
    return _accepted;
}

// Gives null once the window is destroyed, and also when the node found has no widget here.
QWidget* RefQtDialog::WidgetOf(const char* name) const {
    if (!_window)
        return nullptr;
    auto found = _widgets.find(RefDialog::FindNode(_window, name));
    return found == _widgets.end() ? nullptr : found->second;
}

QWidget* RefQtDialog::OKButton() const {
    return _okButton;
}

QWidget* RefQtDialog::CancelButton() const {
    return _cancelButton;
}

// Creates the widget for a node and, for a frame, its children too: PlaceChildren calls back into
// Build for each child, so nested frames recurse.
QWidget* RefQtDialog::Build(ZelDialog* node, QWidget* parent) {
    QWidget* widget = MakeWidget(node, parent);
    // Both maps must be filled before Refresh, which looks the widget up by node; the signal
    // handlers use the reverse map.
    _widgets[node] = widget;
    _nodes[widget] = node;
    if (dynamic_cast<ZelDlgFrame*>(node))
        PlaceChildren(node, widget);
    Refresh(node);
    return widget;
}

// Chooses the Qt widget by the node's dynamic type and wires its signals to Confirm, Moved or
// Picked. Values are not set here; Refresh does that after registration. A node of another kind
// still gets an empty widget, so it keeps its cell in the grid.
QWidget* RefQtDialog::MakeWidget(ZelDialog* node, QWidget* parent) {
    if (dynamic_cast<ZelDlgFrame*>(node)) {
        const std::string title = RefDialog::FindText(node);
        if (title.empty())
            return new QWidget(parent);
        return new QGroupBox(Text(title), parent);
    }
    if (dynamic_cast<ZelDlgLabel*>(node))
        return new QLabel(Text(RefDialog::LookupText(node)), parent);
    if (auto* editor = dynamic_cast<ZelDlgEditor*>(node)) {
        auto* line = new QLineEdit(parent);
        if (editor->GetStyle() & ZelDlgEdtInteger) {
            line->setValidator(new QIntValidator(INT_MIN, INT_MAX, line));
        } else {
            auto* validator = new QDoubleValidator(line);
            validator->setNotation(QDoubleValidator::StandardNotation);
            // The C locale fixes the decimal separator to a point, whatever the user's system
            // locale is.
            validator->setLocale(QLocale::c());
            line->setValidator(validator);
        }
        // Room for the characters asked for, plus the sign and the decimal point.
        const int margin = 2;
        // With 6 visible characters and a digit 8 pixels wide, the minimum is (6 + 2) * 8 + 12 =
        // 76 pixels. If the maximum character width is 10, the upper bound becomes (10 + 2) * 8 +
        // 12 = 108.
        const int visible = CharacterWidth(line, editor->GetVisibleTextWidth() + margin) + 12;
        const int widest = CharacterWidth(
            line, std::max(editor->GetMaxCharacterWidth(), editor->GetVisibleTextWidth()) + margin);
        line->setMinimumWidth(visible);
        line->setMaximumWidth(std::max(visible, widest + 12));
        // Qt sends editingFinished only for text the validator accepts, so the event filter has to
        // deal with an editor left holding other text.
        line->installEventFilter(this);
        connect(line, &QLineEdit::editingFinished, this, [this, line] { Confirm(line); });
        return line;
    }
    if (dynamic_cast<ZelDlgSlider*>(node)) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, SliderSteps);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setMinimumWidth(120);
        connect(slider, &QSlider::valueChanged, this,
                [this, slider](int position) { Moved(slider, position); });
        return slider;
    }
    if (auto* combo = dynamic_cast<ZelDlgCombo*>(node)) {
        auto* box = new QComboBox(parent);
        // The popup has room for all the lines present at this point, even if the node asks for
        // fewer.
        box->setMaxVisibleItems(std::max(combo->GetVisibleTextHeight(), combo->GetLineCount()));
        // The activated signal comes from user picks only, not from setCurrentIndex, so Refresh
        // does not come back through here.
        connect(box, QOverload<int>::of(&QComboBox::activated), this,
                [this, box](int index) { Picked(box, index); });
        return box;
    }
    return new QWidget(parent);
}

// Lays the children out on a grid by their attachments. A child without horizontal attachments
// goes to column 0, and one without vertical attachments goes to the next row below those used so
// far. After a child covering rows 2 to 3, for instance, the next unattached one lands in row 4.
void RefQtDialog::PlaceChildren(ZelDialog* container, QWidget* widget) {
    auto* grid = new QGridLayout(widget);
    // A titled group box keeps its margins to stay clear of its border; plain containers drop
    // theirs so that nested frames add no extra indent.
    if (!dynamic_cast<QGroupBox*>(widget))
        grid->setContentsMargins(0, 0, 0, 0);
    int nextRow = 0;
    std::vector<std::pair<QWidget*, ZelDialog*>> placed;
    for (int i = 0; i < container->GetChildCount(); ++i) {
        ZelDialog* child = container->GetChild(i);
        Placement column = PlaceOnAxis(container, child, ZelDialog::HorizontalTabulation);
        Placement row = PlaceOnAxis(container, child, ZelDialog::VerticalTabulation);
        if (column.first < 0)
            column.first = column.last = 0;
        if (row.first < 0)
            row.first = row.last = nextRow;
        nextRow = std::max(nextRow, row.last + 1);
        QWidget* childWidget = Build(child, widget);
        grid->addWidget(childWidget, row.first, column.first, row.last - row.first + 1,
                        column.last - column.first + 1, column.alignment | row.alignment);
        // A growing child stretches each column it spans, so the extra width is shared among them.
        if (child->GetStyle() & ZelDlgGrowHorizontally) {
            for (int c = column.first; c <= column.last; ++c)
                grid->setColumnStretch(c, 1);
        }
    }
}

// Copies the node's current value into its widget. Nodes without a widget in this dialog are
// ignored, so a notification about some other node does no harm.
void RefQtDialog::Refresh(ZelDialog* node) {
    auto found = _widgets.find(node);
    if (found == _widgets.end())
        return;
    // While the count is above zero, Confirm, Moved and Picked return at once, so a value shown
    // here is not sent back as user input. A counter, unlike a flag, stays set until the outermost
    // of nested refreshes ends.
    ++_refreshing;
    if (auto* editor = dynamic_cast<ZelDlgEditor*>(node)) {
        if (auto* line = dynamic_cast<QLineEdit*>(found->second)) {
            line->setText(Text(RefDialog::EditorText(editor)));
            // Confirm skips unmodified lines, so a value that was merely displayed is never typed
            // back into the editor.
            line->setModified(false);
            line->setCursorPosition(0);
        }
    } else if (auto* slider = dynamic_cast<ZelDlgSlider*>(node)) {
        if (auto* widget = dynamic_cast<QSlider*>(found->second))
            RefreshSlider(slider, widget);
    } else if (auto* combo = dynamic_cast<ZelDlgCombo*>(node)) {
        if (auto* box = dynamic_cast<QComboBox*>(found->second)) {
            QSignalBlocker blocker(box);
            // With an equal number of lines the items are renamed in place; otherwise the list is
            // rebuilt. The box rows thus match the combo's line indices, which Picked relies on.
            if (box->count() != combo->GetLineCount()) {
                box->clear();
                for (int i = 0; i < combo->GetLineCount(); ++i)
                    box->addItem(Text(combo->GetLine(i)));
            } else {
                for (int i = 0; i < combo->GetLineCount(); ++i)
                    box->setItemText(i, Text(combo->GetLine(i)));
            }
            // Needed after a rebuild too, because clearing and adding items resets the current
            // row.
            box->setCurrentIndex(combo->GetSelect());
        }
    }
    --_refreshing;
}

// Maps the node's value to a slider position. With bounds 0 and 2, a value of 0.5 gives a share of
// 0.25 and position 250; 4 ticks give an interval of 250. Signals stay blocked, or the rounded
// position would come back through Moved as a new value.
void RefQtDialog::RefreshSlider(ZelDlgSlider* slider, QSlider* widget) {
    QSignalBlocker blocker(widget);
    const int ticks = slider->GetTicks();
    widget->setTickInterval(ticks > 0 ? std::max(1, SliderSteps / ticks) : 0);
    const double minimum = slider->GetMinimum();
    const double span = static_cast<double>(slider->GetMaximum()) - minimum;
    // An empty or reversed range has no meaningful share and shows the left end, which also avoids
    // dividing by zero.
    double share = span > 0.0 ? (slider->GetCurrentValue() - minimum) / span : 0.0;
    // Written as a negated test so that NaN is caught along with negative values before the
    // rounding.
    if (!(share >= 0.0))
        share = 0.0;
    if (share > 1.0)
        share = 1.0;
    widget->setValue(static_cast<int>(std::lround(share * SliderSteps)));
}

// Gives null for a widget whose node has been destroyed, since NodeDestroyed removes the entry
// while the widget lives on; the handlers then do nothing.
ZelDialog* RefQtDialog::NodeOf(QObject* widget) const {
    auto found = _nodes.find(widget);
    return found == _nodes.end() ? nullptr : found->second;
}

// Hands text the user entered to the library. It runs on Return, on focus loss and from PlayStep.
void RefQtDialog::Confirm(QLineEdit* line) {
    auto* editor = dynamic_cast<ZelDlgEditor*>(NodeOf(line));
    if (!editor || _refreshing || !line->isModified())
        return;
    // Cleared before the library is called, so a second editingFinished for the same text, such as
    // focus loss after Return, does nothing.
    line->setModified(false);
    // When the library refuses the text, the editor's own value is shown again.
    if (!RefDialog::TypeIntoEditor(editor, line->text().toStdString()))
        Refresh(editor);
    // Kept as the last step, because nodes may go away here and the editor pointer must not be
    // used afterwards.
    RefDialog::ProcessDelayedDestructions();
}

void RefQtDialog::Moved(QSlider* widget, int position) {
    auto* slider = dynamic_cast<ZelDlgSlider*>(NodeOf(widget));
    if (!slider || _refreshing)
        return;
    const double minimum = slider->GetMinimum();
    const double span = static_cast<double>(slider->GetMaximum()) - minimum;
    // The inverse of RefreshSlider: with bounds 10 and 30, position 250 gives 10 + 20 * 250 / 1000
    // = 15. The arithmetic is in double and is narrowed to float only for the call.
    const double value = minimum + span * position / SliderSteps;
    RefDialog::DragSlider(slider, static_cast<float>(value));
    RefDialog::ProcessDelayedDestructions();
}

void RefQtDialog::Picked(QComboBox* box, int index) {
    auto* combo = dynamic_cast<ZelDlgCombo*>(NodeOf(box));
    if (!combo || _refreshing)
        return;
    RefDialog::PickComboLine(combo, index);
    RefDialog::ProcessDelayedDestructions();
}

// Passes a button press or close request to the library, which decides whether the window goes. If
// it does, NodeDestroyed ends the dialog; if not, the dialog simply stays open.
void RefQtDialog::Act(Action action) {
    auto* dialog = dynamic_cast<ZelDlgDialog*>(_window);
    if (!_window)
        return;
    // Must be set before the library call, since NodeDestroyed reads it to fill in the result.
    // After an OK that left the window open, a later close overwrites it, and the dialog counts as
    // not accepted.
    _lastAction = action;
    if (action == OKAction && dialog)
        RefDialog::PressOK(dialog);
    else if (action == CancelAction && dialog)
        RefDialog::PressCancel(dialog);
    else if (action == CloseAction)
        RefDialog::CloseWindow(_window);
    RefDialog::ProcessDelayedDestructions();
}

void RefQtDialog::closeEvent(QCloseEvent* event) {
    // The window closes only when the library destroys it.
    event->ignore();
    if (_window)
        Act(CloseAction);
}

// Escape arrives here in a QDialog. While the window exists it takes the same path as the close
// button, so the library can keep the dialog open.
void RefQtDialog::reject() {
    if (_window)
        Act(CloseAction);
    else
        QDialog::reject();
}

bool RefQtDialog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving an editor whose text would not be accepted shows its value again.
    if (event->type() == QEvent::FocusOut) {
        auto* line = dynamic_cast<QLineEdit*>(watched);
        auto* editor = dynamic_cast<ZelDlgEditor*>(NodeOf(watched));
        // The filter runs before the line edit handles the event itself. Refresh also marks the
        // line unmodified, so an editingFinished sent right after for the restored text is ignored
        // by Confirm.
        if (line && editor && !line->hasAcceptableInput())
            Refresh(editor);
    }
    return QDialog::eventFilter(watched, event);
}

void RefQtDialog::NodeChanged(ZelDialog* node) {
    Refresh(node);
}

// Forgets a node that is going away, so neither map keeps a pointer to it. Only the window's own
// destruction ends the dialog; a destroyed child just leaves its widget without a node.
void RefQtDialog::NodeDestroyed(ZelDialog* node) {
    auto found = _widgets.find(node);
    if (found != _widgets.end()) {
        _nodes.erase(found->second);
        _widgets.erase(found);
    }
    if (node != _window)
        return;
    _window = nullptr;
    // Accepted means that OK was the last action before the window was destroyed; a window
    // destroyed with no action at all counts as rejected.
    _accepted = _lastAction == OKAction;
    // Leaves the modal loop; the widgets stay until the front end is deleted.
    done(_accepted ? QDialog::Accepted : QDialog::Rejected);
}

int RefQtDialog::Run() {
    // Without a window nothing could end the modal loop through NodeDestroyed, so the result
    // already known is returned at once.
    if (!_window)
        return _accepted ? 1 : 0;
    const char* script = std::getenv("ZELREF_DIALOG_SCRIPT");
    if (script && *script) {
        const std::string steps = script;
        // The zero timer fires only once exec has started its event loop, so the steps act on a
        // running dialog. The lambda holds its own copy of the text.
        QTimer::singleShot(0, this, [this, steps] { Play(steps); });
    }
    exec();
    return _accepted ? 1 : 0;
}

// Runs steps separated by semicolons, in order, and stops at the first that fails. For example,
// \"Width=12;OK\" sets the node named Width and then presses OK; empty steps, as after a trailing
// semicolon, are skipped.
bool RefQtDialog::Play(const std::string& script) {
    std::stringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        if (step.empty())
            continue;
        if (!PlayStep(step))
            return false;
    }
    return true;
}

// Plays one step: a bare OK, Cancel or Close, or a name and value joined by an equals sign. False
// means the step is malformed, names no usable widget or has a value that does not fit.
bool RefQtDialog::PlayStep(const std::string& step) {
    if (step == "OK" || step == "Cancel" || step == "Close") {
        if (!_window)
            return false;
        if (step == "Close") {
            // Goes through closeEvent, and so through Act, just as the title bar's close button
            // does.
            close();
        } else {
            auto* button = dynamic_cast<QPushButton*>(step == "OK" ? _okButton : _cancelButton);
            if (!button)
                return false;
            button->click();
        }
        return true;
    }
    // Only the first equals sign splits the step, so the value may contain more of them.
    const std::size_t equal = step.find('=');
    if (equal == std::string::npos)
        return false;
    const std::string name = step.substr(0, equal);
    const std::string value = step.substr(equal + 1);
    // This name is taken before the node lookup, so a node called Screenshot cannot be set by a
    // script.
    if (name == "Screenshot")
        return SaveScreenshot(Text(value));
    QWidget* widget = WidgetOf(name.c_str());
    if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
        line->setFocus();
        line->setText(Text(value));
        // Setting text from code clears the modified flag, and Confirm would ignore the line
        // without it.
        line->setModified(true);
        Confirm(line);
        return true;
    }
    if (auto* box = dynamic_cast<QComboBox*>(widget)) {
        // The item text wins over the row number: \"2\" selects an item reading 2 if there is one,
        // and otherwise row 2, counted from zero.
        int index = box->findText(Text(value));
        if (index < 0) {
            char* end = nullptr;
            index = static_cast<int>(std::strtol(value.c_str(), &end, 10));
            if (!end || *end != '\0')
                return false;
        }
        if (index < 0 || index >= box->count())
            return false;
        box->setCurrentIndex(index);
        // Changing the row from code does not send activated, so the handler is called directly.
        Picked(box, index);
        return true;
    }
    if (dynamic_cast<QSlider*>(widget)) {
        auto* slider = dynamic_cast<ZelDlgSlider*>(NodeOf(widget));
        char* end = nullptr;
        const float position = std::strtof(value.c_str(), &end);
        if (!slider || !end || *end != '\0')
            return false;
        // The value is in the node's own units, not slider steps, and goes straight to the library
        // without being rounded to one of the 1000 steps.
        RefDialog::DragSlider(slider, position);
        RefDialog::ProcessDelayedDestructions();
        return true;
    }
    return false;
}

// Shows the dialog first if needed and fits it to its contents, so that the grabbed picture has
// the final layout. The result is false when the file cannot be written.
bool RefQtDialog::SaveScreenshot(const QString& path) {
    if (!isVisible())
        show();
    adjustSize();
    return grab().save(path, "PNG");
}
