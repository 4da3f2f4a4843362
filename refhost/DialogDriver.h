// The reference host's view into its dialog library, for its front end and for tests.
//
// Observers learn what happens in the dialog trees (creation, changes of values and settings,
// attachments, subscriptions, notifications, destruction); the front end follows the trees with
// them and tests record them. The driver functions act as the user would (typing into an
// editor, dragging a slider, picking a combo line, pressing a button, closing a window) and run
// the delayed destructions. Texts come from resource files "<name>.txt" in the resource
// directory (ZELREF_RESOURCE_DIR, else the directory shipped with the reference host), lines of
// "<node name>.Title = <text>"; "#" starts a comment line.
//
// Everything here runs on the user-interface thread.
#ifndef REFHOST_DIALOGDRIVER_H
#define REFHOST_DIALOGDRIVER_H

#include "host/ZelDialog.h"

#include <string>

class ZelCommand;
class ZelDlgCombo;
class ZelDlgDialog;
class ZelDlgEditor;
class ZelDlgSlider;
class ZelDlgWindow;
class ZelNotification;

class RefDialogObserver {
public:
    virtual ~RefDialogObserver();

    // Called from the node's base constructor and destructor: only the address may be used.
    virtual void NodeCreated(ZelDialog* node);
    virtual void NodeDestroyed(ZelDialog* node);
    // A value, range, line, selection or display setting of the node changed.
    virtual void NodeChanged(ZelDialog* node);
    virtual void TabulationAdded(ZelDialog* container, const ZelDialog::Tabulation& tabulation);
    virtual void AnalyserAdded(ZelCommand* analyser, ZelCommand* source,
                               ZelNotification* notification, void* data);
    // Called before the delivery, with the number of analysers about to receive it.
    virtual void NotificationSent(ZelCommand* source, ZelNotification* notification, int receivers);
};

void RefAddDialogObserver(RefDialogObserver* observer);
void RefRemoveDialogObserver(RefDialogObserver* observer);

namespace RefDialog {

// The node named name in the tree of root (root included, depth first), or null.
ZelDialog* FindNode(ZelDialog* root, const char* name);

template <typename T> T* FindControl(ZelDialog* root, const char* name) {
    return dynamic_cast<T*>(FindNode(root, name));
}

// True while the node exists.
bool IsAlive(const ZelDialog* node);

// The nearest window holding node (node itself if it is one), or null.
ZelDlgWindow* WindowOf(ZelDialog* node);

// The text an editor shows: a whole number for integer editors, else a decimal with the
// control's precision.
std::string EditorText(const ZelDlgEditor* editor);
// Reads text as the editor's kind would accept it; false when it does not.
bool ParseEditorText(const ZelDlgEditor* editor, const std::string& text, double& value);

// The user types text and confirms it: the editor takes the value and reports the entry.
// False (and nothing happens) when the editor would not accept the text.
bool TypeIntoEditor(ZelDlgEditor* editor, const std::string& text);
// The user drags the handle to value, held within the range; the slider reports the move.
void DragSlider(ZelDlgSlider* slider, float value);
// The user picks line index; false when there is no such line.
bool PickComboLine(ZelDlgCombo* combo, int index);
// The user presses OK or Cancel; false when the dialog has no such button.
bool PressOK(ZelDlgDialog* dialog);
bool PressCancel(ZelDlgDialog* dialog);
// The user closes the window from its frame.
void CloseWindow(ZelDlgWindow* window);

// Destroys the nodes that asked for delayed destruction. The host does this when the
// outermost notification delivery ends; the front end also does it when idle.
void ProcessDelayedDestructions();
int PendingDestructions();

// Directory of the resource files: ZELREF_RESOURCE_DIR, else the installed texts beside an
// installed library, else the source tree's.
std::string ResourceDirectory();
// The text of node for key ("Title") through the resource chain of its window; the name of the
// node when no file has it.
std::string LookupText(ZelDialog* node, const char* key = "Title");
// Same, but empty when no file has it.
std::string FindText(ZelDialog* node, const char* key = "Title");
// The text of an entry that is not a node (such as the "OK" and "Cancel" buttons) through the
// resource chain of the window of scope; empty when no file has it.
std::string FindNamedText(ZelDialog* scope, const char* name, const char* key = "Title");

} // namespace RefDialog

namespace RefDialogHost {

// Hooks of the dialog library into the observers and the destruction queue.
void Created(ZelDialog* node);
void Destroyed(ZelDialog* node);
void Changed(ZelDialog* node);
// Stores value in a property of node and tells the observers that node changed.
template <typename Value> void SetProperty(ZelDialog* node, Value& property, Value value) {
    property = value;
    Changed(node);
}
void TabulationAdded(ZelDialog* container, const ZelDialog::Tabulation& tabulation);
void AnalyserAdded(ZelCommand* analyser, ZelCommand* source, ZelNotification* notification,
                   void* data);
void NotificationSent(ZelCommand* source, ZelNotification* notification, int receivers);
void DeliveryStarted();
void DeliveryEnded();
void QueueDestruction(ZelDialog* node);

} // namespace RefDialogHost

#endif
