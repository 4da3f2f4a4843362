// The Qt Widgets front end of the reference host's dialog library: shows a dialog window of the
// library as a QDialog and feeds the user's actions back into it.
//
// The control tree becomes widgets (frames with a text become titled boxes, labels QLabel,
// editors QLineEdit, sliders QSlider, combos QComboBox) and each container's tabulation
// attachments a grid. Editors report when the user confirms an entry (Return, or leaving a
// field whose text was changed), sliders on every move, combos on every pick; OK and Cancel send
// the dialog's notifications, and the window's close box and Escape send its close
// notification. Texts come from the window's resource files. Values that the program sets are
// shown at once. When the library destroys the window the QDialog ends its modal loop.
//
// ZELREF_DIALOG_SCRIPT, a reference host setting, plays user actions once the window is shown,
// separated by ";": "Name=text" types and confirms text in an editor, moves a slider to a value
// or picks a combo line by its number or its text; "OK", "Cancel" and "Close" press them;
// "Screenshot=file.png" saves a picture of the window.
#ifndef REFHOST_QT_REFQTDIALOG_H
#define REFHOST_QT_REFQTDIALOG_H

#include "refhost/DialogDriver.h"

#include <QDialog>
#include <QString>

#include <map>
#include <string>

class QCloseEvent;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QSlider;
class QWidget;
class ZelDlgWindow;

class RefQtDialog : public QDialog, private RefDialogObserver {
public:
    // The window must outlive the front end or be destroyed by the library while it is shown.
    explicit RefQtDialog(ZelDlgWindow* window, QWidget* parent = nullptr);
    ~RefQtDialog() override;

    // The window shown, or null once the library has destroyed it.
    ZelDlgWindow* Window() const;
    // True when the library destroyed the window after the user pressed OK.
    bool Accepted() const;

    // The widget of the node named name, or null.
    QWidget* WidgetOf(const char* name) const;
    template <typename T> T* FindWidget(const char* name) const {
        return dynamic_cast<T*>(WidgetOf(name));
    }
    QWidget* OKButton() const;
    QWidget* CancelButton() const;

    // Shows the window modally until the library destroys it; 1 when OK closed it, else 0.
    int Run();

    // Plays a script of user actions (see above); false at the first step that fails.
    bool Play(const std::string& script);
    // Saves a picture of the window.
    bool SaveScreenshot(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Action { NoAction, OKAction, CancelAction, CloseAction };

    QWidget* Build(ZelDialog* node, QWidget* parent);
    QWidget* MakeWidget(ZelDialog* node, QWidget* parent);
    void PlaceChildren(ZelDialog* container, QWidget* widget);
    void Refresh(ZelDialog* node);
    void RefreshSlider(ZelDlgSlider* slider, QSlider* widget);
    void Confirm(QLineEdit* editor);
    void Moved(QSlider* widget, int position);
    void Picked(QComboBox* widget, int index);
    void Act(Action action);
    bool PlayStep(const std::string& step);
    ZelDialog* NodeOf(QObject* widget) const;

    void NodeDestroyed(ZelDialog* node) override;
    void NodeChanged(ZelDialog* node) override;

    ZelDlgWindow* _window;
    std::map<ZelDialog*, QWidget*> _widgets;
    std::map<QObject*, ZelDialog*> _nodes;
    QWidget* _okButton;
    QWidget* _cancelButton;
    Action _lastAction;
    bool _accepted;
    int _refreshing;
};

#endif
