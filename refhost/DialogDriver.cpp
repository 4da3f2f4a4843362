// Observers, the delayed-destruction queue, user-input simulation and resource texts of the
// reference host's dialog library.
#include "refhost/DialogDriver.h"

#include "host/ZelDlgCombo.h"
#include "host/ZelDlgDialog.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelDlgSlider.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#ifndef REFHOST_RESOURCE_DIR
// Used when the build sets no directory; being relative, it is resolved against the working
// directory of the process.
#define REFHOST_RESOURCE_DIR "resources"
#endif
// From the installed library's directory.
#ifndef REFHOST_INSTALLED_RESOURCE_DIR
#define REFHOST_INSTALLED_RESOURCE_DIR "../share/ZelMMediaCapture/resources"
#endif

namespace {

// One instance serves the whole library and holds no lock, so each access must come from the
// user-interface thread.
struct DialogHostState {
    std::vector<RefDialogObserver*> observers;
    // Addresses between their Created and Destroyed calls; a lookup here can judge a pointer
    // without reading through it.
    std::unordered_set<const ZelDialog*> alive;
    // Oldest request first, each node at most once; Destroyed takes a node out, so none is deleted
    // a second time from here.
    std::vector<ZelDialog*> pending;
    // Deliveries can nest; the pending nodes are deleted only when this returns to 0.
    int deliveryDepth = 0;
    // File path, then key, then text. A file is read once, so later edits to it are not seen by a
    // running process.
    std::map<std::string, std::map<std::string, std::string>> resourceFiles;
};

// Built on the first call, so a node created during static initialisation still finds it
// constructed.
DialogHostState& State() {
    static DialogHostState state;
    return state;
}

// Walks a copy because a callback may add or remove observers, which would invalidate iterators
// into the real list. The second lookup skips those removed meanwhile: with A, B and C registered,
// if A removes B, only C is called next. One added during the walk first hears the next event.
template <typename Call> void ForEachObserver(Call call) {
    const std::vector<RefDialogObserver*> observers = State().observers;
    for (RefDialogObserver* observer : observers) {
        auto& current = State().observers;
        if (std::find(current.begin(), current.end(), observer) != current.end())
            call(observer);
    }
}

// Removing "\r" as well lets files with Windows line ends give the same keys and texts on Linux.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The returned reference stays valid while other files are loaded, because std::map does not move
// its elements.
const std::map<std::string, std::string>& ResourceFile(const std::string& path) {
    auto& files = State().resourceFiles;
    auto found = files.find(path);
    if (found != files.end())
        return found->second;
    // The entry is made before the file is opened, so a file that cannot be opened is remembered
    // as empty and not tried again.
    std::map<std::string, std::string>& texts = files[path];
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // The first "=" divides the line: "a.Title = x = y" gives key "a.Title" and text "x = y".
        const std::size_t equal = trimmed.find('=');
        if (equal == std::string::npos)
            continue;
        // When a key is repeated in a file, its last line wins.
        texts[Trim(trimmed.substr(0, equal))] = Trim(trimmed.substr(equal + 1));
    }
    return texts;
}

// Searches level 0 first and stops at the first file having the key, so lower levels override
// higher ones. An entry with an empty text also ends the search. On a miss, text is left as it
// was.
bool FindInChain(ZelDialog* node, const std::string& key, std::string& text) {
    ZelDialog* scope = RefDialog::WindowOf(node);
    // A node outside any window supplies its own chain of files.
    if (!scope)
        scope = node;
    if (!scope)
        return false;
    const std::string directory = RefDialog::ResourceDirectory();
    // The chain is short; the bound only guards against a chain that never ends.
    for (int level = 0; level < 16; ++level) {
        const char* file = scope->GetResourceFilename(level);
        if (!file)
            break;
        const auto& texts = ResourceFile(directory + "/" + file + ".txt");
        auto found = texts.find(key);
        if (found != texts.end()) {
            text = found->second;
            return true;
        }
    }
    return false;
}

} // namespace

RefDialogObserver::~RefDialogObserver() = default;
void RefDialogObserver::NodeCreated(ZelDialog*) {}
void RefDialogObserver::NodeDestroyed(ZelDialog*) {}
void RefDialogObserver::NodeChanged(ZelDialog*) {}
void RefDialogObserver::TabulationAdded(ZelDialog*, const ZelDialog::Tabulation&) {}
void RefDialogObserver::AnalyserAdded(ZelCommand*, ZelCommand*, ZelNotification*, void*) {}
void RefDialogObserver::NotificationSent(ZelCommand*, ZelNotification*, int) {}

// Null and repeated registrations are ignored. Only the pointer is kept, so the observer must be
// removed before it is destroyed.
void RefAddDialogObserver(RefDialogObserver* observer) {
    auto& observers = State().observers;
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void RefRemoveDialogObserver(RefDialogObserver* observer) {
    auto& observers = State().observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

namespace RefDialogHost {

// The node is entered before the observers hear of it, so IsAlive is already true inside
// NodeCreated.
void Created(ZelDialog* node) {
    State().alive.insert(node);
    ForEachObserver([&](RefDialogObserver* observer) { observer->NodeCreated(node); });
}

// Leaves the queue first: a node deleted by other means while it waits there would otherwise be
// deleted again. IsAlive is already false when NodeDestroyed is called.
void Destroyed(ZelDialog* node) {
    auto& pending = State().pending;
    pending.erase(std::remove(pending.begin(), pending.end(), node), pending.end());
    State().alive.erase(node);
    ForEachObserver([&](RefDialogObserver* observer) { observer->NodeDestroyed(node); });
}

void Changed(ZelDialog* node) {
    ForEachObserver([&](RefDialogObserver* observer) { observer->NodeChanged(node); });
}

void TabulationAdded(ZelDialog* container, const ZelDialog::Tabulation& tabulation) {
    ForEachObserver(
        [&](RefDialogObserver* observer) { observer->TabulationAdded(container, tabulation); });
}

void AnalyserAdded(ZelCommand* analyser, ZelCommand* source, ZelNotification* notification,
                   void* data) {
    ForEachObserver([&](RefDialogObserver* observer) {
        observer->AnalyserAdded(analyser, source, notification, data);
    });
}

void NotificationSent(ZelCommand* source, ZelNotification* notification, int receivers) {
    ForEachObserver([&](RefDialogObserver* observer) {
        observer->NotificationSent(source, notification, receivers);
    });
}

void DeliveryStarted() {
    ++State().deliveryDepth;
}

// Must pair with DeliveryStarted. For a delivery inside another the depth goes 1, 2, 1, 0, and
// only the last step deletes nodes, so those queued by a receiver outlive the outer delivery.
void DeliveryEnded() {
    if (--State().deliveryDepth == 0)
        RefDialog::ProcessDelayedDestructions();
}

void QueueDestruction(ZelDialog* node) {
    auto& pending = State().pending;
    if (node && State().alive.count(node) &&
        std::find(pending.begin(), pending.end(), node) == pending.end())
        pending.push_back(node);
}

} // namespace RefDialogHost

namespace RefDialog {

ZelDialog* FindNode(ZelDialog* root, const char* name) {
    if (!root || !name)
        return nullptr;
    if (std::string(root->GetName()) == name)
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (ZelDialog* found = FindNode(root->GetChild(i), name))
            return found;
    }
    return nullptr;
}

bool IsAlive(const ZelDialog* node) {
    return node && State().alive.count(node) != 0;
}

ZelDlgWindow* WindowOf(ZelDialog* node) {
    for (ZelDialog* current = node; current; current = current->GetParent()) {
        if (auto* window = dynamic_cast<ZelDlgWindow*>(current))
            return window;
    }
    return nullptr;
}

// With precision 3 and precision format 1, 2.5 is printed as "2.500" and shortened to "2.5", while
// 2 goes from "2.000" through "2." to "2".
std::string EditorText(const ZelDlgEditor* editor) {
    if (!editor)
        return std::string();
    if (editor->GetStyle() & ZelDlgEdtInteger)
        return std::to_string(editor->GetIntegerValue());
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", editor->GetPrecision(),
                  static_cast<double>(editor->GetFloatValue()));
    std::string text = buffer;
    // Without the test for a point, "100" at precision 0 would lose its zeros and become "1".
    if (editor->GetPrecisionFormat() == 1 && text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

// Writes value only on success. The whole trimmed text must be consumed, so "12a" fails, as does
// "12.5" in an integer editor.
bool ParseEditorText(const ZelDlgEditor* editor, const std::string& text, double& value) {
    if (!editor)
        return false;
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return false;
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    // The conversions set errno on a range error but do not clear it, so an older error would
    // reject good text.
    errno = 0;
    if (editor->GetStyle() & ZelDlgEdtInteger) {
        const long long number = std::strtoll(begin, &end, 10);
        // 3000000000 fits a long long but not an int, and is refused here.
        if (errno != 0 || *end != '\0' || number > std::numeric_limits<int>::max() ||
            number < std::numeric_limits<int>::min())
            return false;
        value = static_cast<double>(number);
        return true;
    }
    const double number = std::strtod(begin, &end);
    // "inf" and "nan" parse without error, and "1e39" fits a double but not a float; these tests
    // refuse them.
    if (errno != 0 || *end != '\0' || !std::isfinite(number) ||
        std::fabs(number) > std::numeric_limits<float>::max())
        return false;
    value = number;
    return true;
}

// A null editor is refused by ParseEditorText, whose range checks also make the casts below fit.
bool TypeIntoEditor(ZelDlgEditor* editor, const std::string& text) {
    double value = 0.0;
    if (!ParseEditorText(editor, text, value))
        return false;
    if (editor->GetStyle() & ZelDlgEdtInteger)
        editor->SetIntegerValue(static_cast<int>(value), 1);
    else
        editor->SetFloatValue(static_cast<float>(value), 1);
    return true;
}

// The minimum is applied last, so it wins should the range be reversed.
void DragSlider(ZelDlgSlider* slider, float value) {
    if (!slider)
        return;
    if (value > slider->GetMaximum())
        value = slider->GetMaximum();
    if (value < slider->GetMinimum())
        value = slider->GetMinimum();
    slider->SetCurrentValue(value, 1);
}

bool PickComboLine(ZelDlgCombo* combo, int index) {
    if (!combo || index < 0 || index >= combo->GetLineCount())
        return false;
    combo->SetSelect(index, 1);
    return true;
}

// The dialog is not touched after sending, because a receiver may ask for its destruction.
bool PressOK(ZelDlgDialog* dialog) {
    if (!dialog || !(dialog->GetStyle() & ZelDlgDiaOK))
        return false;
    dialog->SendNotification(dialog->GetDiaOKNotification());
    return true;
}

bool PressCancel(ZelDlgDialog* dialog) {
    if (!dialog || !(dialog->GetStyle() & ZelDlgDiaCANCEL))
        return false;
    dialog->SendNotification(dialog->GetDiaCANCELNotification());
    return true;
}

void CloseWindow(ZelDlgWindow* window) {
    if (window)
        window->SendNotification(window->GetWindCloseNotification());
}

// Each entry is removed before its delete, since the destructor calls Destroyed, which edits this
// same list. Reading the front anew each turn also covers nodes queued by destructors.
void ProcessDelayedDestructions() {
    auto& pending = State().pending;
    while (!pending.empty()) {
        ZelDialog* node = pending.front();
        pending.erase(pending.begin());
        delete node;
    }
}

int PendingDestructions() {
    return static_cast<int>(State().pending.size());
}

std::string ResourceDirectory() {
    // A variable set to an empty string counts as unset.
    const char* directory = std::getenv("ZELREF_RESOURCE_DIR");
    if (directory && *directory)
        return directory;
#if !defined(_WIN32)
    // An installed host keeps its texts at a place relative to its library.
    Dl_info library;
    // Asking for the address of this very function yields the path of the binary that contains it.
    if (dladdr(reinterpret_cast<void*>(&ResourceDirectory), &library) && library.dli_fname) {
        std::string path = library.dli_fname;
        // "/opt/lib/libx.so" keeps "/opt/lib/" before the relative part; with no slash, npos + 1
        // is 0 and the prefix is empty.
        path = path.substr(0, path.find_last_of('/') + 1) + REFHOST_INSTALLED_RESOURCE_DIR;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return path;
    }
#endif
    return REFHOST_RESOURCE_DIR;
}

std::string FindNamedText(ZelDialog* scope, const char* name, const char* key) {
    std::string text;
    if (scope && name && key)
        FindInChain(scope, std::string(name) + "." + key, text);
    return text;
}

std::string FindText(ZelDialog* node, const char* key) {
    return node ? FindNamedText(node, node->GetName(), key) : std::string();
}

// An entry with an empty text falls back to the node's name just like an absent one.
std::string LookupText(ZelDialog* node, const char* key) {
    if (!node)
        return std::string();
    std::string text = FindText(node, key);
    return text.empty() ? std::string(node->GetName()) : text;
}

} // namespace RefDialog
