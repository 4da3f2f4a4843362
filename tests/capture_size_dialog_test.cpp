// The capture size dialog's window, headless: the control tree with names, classes, styles and
// settings, the tabulation attachments and the bindings in their order, the resource file, the
// delayed destruction at OK and Cancel; and the parts of the reference host's dialog library
// that the dialog relies on.
#include "dialog/ZelMMediaCaptureSizeDialog.h"
#include "host/ZelDlgCombo.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelDlgFrame.h"
#include "host/ZelDlgLabel.h"
#include "host/ZelDlgSlider.h"
#include "host/ZelNotification.h"
#include "refhost/DialogDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The cast crosses from the command base to the dialog node. A source that is no dialog node, or a
// null one, makes the cast null and is written as "?", so an unexpected source shows up in the
// recorded text instead of crashing the observer.
std::string NameOf(ZelCommand* command) {
    auto* node = dynamic_cast<ZelDialog*>(command);
    return node ? node->GetName() : "?";
}

// The dialog's own class as "dialog", a control's by its class name, anything else as the
// compiler names it.
std::string ClassOf(ZelDialog* node) {
    // typeid on the dereferenced pointer gives the class the object was created as, not the static
    // type ZelDialog. The node must not be null, as typeid would then throw std::bad_typeid.
    const std::type_info& type = typeid(*node);
    // The rows hold references because std::type_info cannot be copied.
    const struct {
        const std::type_info& type;
        const char* name;
    } kClasses[] = {
        {typeid(ZelMMediaCaptureSizeDialog), "dialog"}, {typeid(ZelDlgFrame), "ZelDlgFrame"},
        {typeid(ZelDlgLabel), "ZelDlgLabel"},           {typeid(ZelDlgEditor), "ZelDlgEditor"},
        {typeid(ZelDlgSlider), "ZelDlgSlider"},         {typeid(ZelDlgCombo), "ZelDlgCombo"}};
    // The match is exact: a class derived from ZelDlgFrame is not taken for "ZelDlgFrame" but
    // falls through to the compiler's own name.
    for (const auto& entry : kClasses)
        if (type == entry.type)
            return entry.name;
    return type.name();
}

// What the dialog library reports while it exists.
class Recorder : public RefDialogObserver {
public:
    // Registration lasts as long as the object, so a test sees just what happens between the
    // recorder's construction and its destruction.
    Recorder() { RefAddDialogObserver(this); }
    ~Recorder() override { RefRemoveDialogObserver(this); }

    void NodeCreated(ZelDialog* node) override { created.push_back(node); }
    void NodeDestroyed(ZelDialog* node) override { destroyed.push_back(node); }
    // Flattens one attachment call to a line such as "Frame1 H1=5: Frame11 Frame12 Frame13":
    // container, axis and line number, edge value, then the controls in their given order. The
    // expected lists are written in this same format, blanks included.
    void TabulationAdded(ZelDialog* container, const ZelDialog::Tabulation& tabulation) override {
        std::string text = std::string(container->GetName()) +
                           (tabulation.axis == ZelDialog::HorizontalTabulation ? " H" : " V") +
                           std::to_string(tabulation.line) + "=" +
                           std::to_string(static_cast<int>(tabulation.value)) + ":";
        for (ZelDialog* control : tabulation.controls)
            text += std::string(" ") + control->GetName();
        tabulations.push_back(text);
    }
    // The user data is read as a number and not dereferenced, since the dialog passes small tags
    // in the pointer. The drag of XpixelSlider becomes "XpixelSlider SliderDrag 1", and a null
    // pointer becomes 0.
    void AnalyserAdded(ZelCommand* analyser, ZelCommand* source, ZelNotification* notification,
                       void* data) override {
        bindings.push_back(NameOf(source) + " " + notification->GetName() + " " +
                           std::to_string(reinterpret_cast<std::intptr_t>(data)));
        // Kept beside the text because the text names the source but not the receiver.
        analysers.push_back(analyser);
    }
    void NotificationSent(ZelCommand* source, ZelNotification* notification, int) override {
        sent.push_back(NameOf(source) + " " + notification->GetName());
    }

    // These are observed pointers, not owned ones. The entries in created and destroyed outlive
    // their nodes, so once a window has closed they may be counted but not dereferenced.
    std::vector<ZelDialog*> created;
    std::vector<ZelDialog*> destroyed;
    std::vector<std::string> tabulations;
    std::vector<std::string> bindings;
    std::vector<ZelCommand*> analysers;
    std::vector<std::string> sent;
};

// Gives each test an open dialog of 1000 x 750 at 96 per inch with a limit of 2000 and a
// percentage of 100, plus a record of everything reported since its construction began.
class DialogWindow : public ::testing::Test {
protected:
    // Also called from within the closing test to open a fresh dialog. It overwrites the pointer
    // without deleting, so the previous dialog must be gone by then.
    void SetUp() override {
        dialog =
            new ZelMMediaCaptureSizeDialog(nullptr, 1000, 750, 96.0f, &x, &y, &dpi, 2000, &percent);
    }
    // A test may already have closed the dialog, which then destroyed itself; deleting it without
    // asking would free it twice.
    void TearDown() override {
        if (RefDialog::IsAlive(dialog))
            delete dialog;
    }

    Recorder recorder; // made before the dialog, so it sees the construction
    // Not reset when the dialog destroys itself, so after a close it must go through IsAlive
    // before any other use. The four result variables below are handed to the dialog by address
    // and stay valid because TearDown runs before the members end.
    ZelMMediaCaptureSizeDialog* dialog = nullptr;
    int x = 0;
    int y = 0;
    float dpi = 0.0f;
    int percent = 100;
};

// One expected control: its own name, its class as ClassOf writes it, the name of its direct
// parent and the exact style word.
struct TreeRow {
    const char* name;
    const char* className;
    const char* parent;
    unsigned long style;
};

// Thirty rows in creation order, each parent ahead of its children. Moving a row breaks the test,
// as row i is compared with the node created at position i + 1.
const TreeRow ExpectedTree[] = {
    {"Frame1", "ZelDlgFrame", "PixelOption", 0},
    {"Frame11", "ZelDlgFrame", "Frame1", 0xC0000},
    {"Xpixel", "ZelDlgLabel", "Frame11", 0},
    {"XpixelEdt", "ZelDlgEditor", "Frame11", 0x200000},
    {"XpixelSlider", "ZelDlgSlider", "Frame11", 0x40000},
    {"Frame12", "ZelDlgFrame", "Frame1", 0xC0000},
    {"Ypixel", "ZelDlgLabel", "Frame12", 0},
    {"YpixelEdt", "ZelDlgEditor", "Frame12", 0x200000},
    {"YpixelSlider", "ZelDlgSlider", "Frame12", 0x40000},
    {"Frame13", "ZelDlgFrame", "Frame1", 0xC0000},
    {"Percent", "ZelDlgLabel", "Frame13", 0},
    {"percentEdt", "ZelDlgEditor", "Frame13", 0x200000},
    {"percentSlider", "ZelDlgSlider", "Frame13", 0x40000},
    {"Frame3", "ZelDlgFrame", "PixelOption", 0},
    {"Frame31", "ZelDlgFrame", "Frame3", 0xC0000},
    {"Frame311", "ZelDlgFrame", "Frame31", 0xC0000},
    {"Width", "ZelDlgLabel", "Frame311", 0},
    {"WidthEdt", "ZelDlgEditor", "Frame311", 0x400000},
    {"widthSlider", "ZelDlgSlider", "Frame311", 0x40000},
    {"Frame312", "ZelDlgFrame", "Frame31", 0xC0000},
    {"Height", "ZelDlgLabel", "Frame312", 0},
    {"HeightEdt", "ZelDlgEditor", "Frame312", 0x400000},
    {"heightSlider", "ZelDlgSlider", "Frame312", 0x40000},
    {"Frame313", "ZelDlgFrame", "Frame31", 0xC0000},
    {"Dpi", "ZelDlgLabel", "Frame313", 0},
    {"DpiEdt", "ZelDlgEditor", "Frame313", 0x400000},
    {"dpiSlider", "ZelDlgSlider", "Frame313", 0x40000},
    {"Frame32", "ZelDlgFrame", "Frame3", 0xC0000},
    {"LengthUnit", "ZelDlgCombo", "Frame32", 0x40000},
    {"DpiUnit", "ZelDlgCombo", "Frame32", 0x40000},
};

TEST_F(DialogWindow, WindowNameStyleAndDefaultButton) {
    EXPECT_STREQ(dialog->GetName(), "PixelOption");
    EXPECT_EQ(dialog->GetStyle(), 0xC0E00ul);
    // The two flag checks tie the literal above to the named button bits, which PressOK and
    // PressCancel in the closing test depend on.
    EXPECT_TRUE(dialog->GetStyle() & ZelDlgDiaOK);
    EXPECT_TRUE(dialog->GetStyle() & ZelDlgDiaCANCEL);
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_EQ(dialog->GetDefaultButton(), 0);
}

TEST_F(DialogWindow, ControlTreeInCreationOrder) {
    // The dialog itself plus the 30 controls. It is an ASSERT because the loop below indexes up to
    // created[30].
    ASSERT_EQ(recorder.created.size(), 31u);
    EXPECT_EQ(recorder.created[0], dialog);
    for (std::size_t i = 0; i < 30; ++i) {
        const TreeRow& row = ExpectedTree[i];
        ZelDialog* node = recorder.created[i + 1];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(node->GetName(), row.name);
        EXPECT_EQ(ClassOf(node), row.className);
        // Stops the test before the parent is dereferenced on the next line.
        ASSERT_NE(node->GetParent(), nullptr);
        EXPECT_STREQ(node->GetParent()->GetName(), row.parent);
        EXPECT_EQ(node->GetStyle(), row.style);
    }
    // Children in creation order under each parent.
    EXPECT_EQ(dialog->GetChildCount(), 2);
    ZelDialog* frame1 = dialog->GetChild(0);
    ASSERT_EQ(frame1->GetChildCount(), 3);
    EXPECT_STREQ(frame1->GetChild(2)->GetName(), "Frame13");
    ZelDialog* frame32 = RefDialog::FindNode(dialog, "Frame32");
    ASSERT_EQ(frame32->GetChildCount(), 2);
    EXPECT_STREQ(frame32->GetChild(0)->GetName(), "LengthUnit");
}

TEST_F(DialogWindow, ControlSettings) {
    struct EditorRow {
        const char* name;
        int width;
        bool decimal;
    };
    const EditorRow editors[] = {{"XpixelEdt", 5, false},  {"YpixelEdt", 5, false},
                                 {"percentEdt", 6, false}, {"WidthEdt", 6, true},
                                 {"HeightEdt", 6, true},   {"DpiEdt", 6, true}};
    // All six editors have equal maximum and visible widths. The precision is checked just for the
    // length and resolution editors, the ones that hold decimals.
    for (const EditorRow& row : editors) {
        auto* editor = RefDialog::FindControl<ZelDlgEditor>(dialog, row.name);
        ASSERT_NE(editor, nullptr) << row.name;
        EXPECT_EQ(editor->GetMaxCharacterWidth(), row.width) << row.name;
        EXPECT_EQ(editor->GetVisibleTextWidth(), row.width) << row.name;
        if (row.decimal) {
            EXPECT_EQ(editor->GetPrecision(), 4) << row.name;
            EXPECT_EQ(editor->GetPrecisionFormat(), 0) << row.name;
        }
    }
    struct ComboRow {
        const char* name;
        const char* line0;
        const char* line1;
    };
    const ComboRow combos[] = {{"LengthUnit", "cm", "inch"},
                               {"DpiUnit", "Pixels / inch", "Pixels / cm"}};
    for (const ComboRow& row : combos) {
        auto* combo = RefDialog::FindControl<ZelDlgCombo>(dialog, row.name);
        ASSERT_NE(combo, nullptr) << row.name;
        EXPECT_EQ(combo->GetVisibleTextHeight(), 1);
        ASSERT_EQ(combo->GetLineCount(), 2);
        EXPECT_STREQ(combo->GetLine(0), row.line0);
        EXPECT_STREQ(combo->GetLine(1), row.line1);
        EXPECT_EQ(combo->GetLineFlags(0), 0x40ul);
        EXPECT_EQ(combo->GetLineFlags(1), 0x40ul);
        // A combo without lines reports -1, so 0 shows that a line was selected while the dialog
        // was being built.
        EXPECT_EQ(combo->GetSelect(), 0) << "opens on the first line";
    }
}

// Value 1 puts the top or left edge on the line, 4 the bottom or right edge, 5 both.
TEST_F(DialogWindow, AttachmentsInOrder) {
    // Listed in the order of the attachment calls: the window and Frame1, the three pixel rows,
    // Frame3 and Frame31, the three length rows, then Frame32.
    std::vector<std::string> expected = {
        "PixelOption H1=1: Frame1",
        "PixelOption H2=4: Frame1",
        "PixelOption H3=1: Frame3",
        "PixelOption H4=4: Frame3",
        "PixelOption V1=1: Frame1 Frame3",
        "PixelOption V2=4: Frame1 Frame3",
        "Frame1 H1=5: Frame11 Frame12 Frame13",
        "Frame1 V1=1: Frame11",
        "Frame1 V2=4: Frame11",
        "Frame1 V3=1: Frame12",
        "Frame1 V4=4: Frame12",
        "Frame1 V5=1: Frame13",
        "Frame1 V6=4: Frame13",
    };
    const char* pixelRows[][4] = {{"Frame11", "Xpixel", "XpixelEdt", "XpixelSlider"},
                                  {"Frame12", "Ypixel", "YpixelEdt", "YpixelSlider"},
                                  {"Frame13", "Percent", "percentEdt", "percentSlider"}};
    const char* lengthRows[][4] = {{"Frame311", "Width", "WidthEdt", "widthSlider"},
                                   {"Frame312", "Height", "HeightEdt", "heightSlider"},
                                   {"Frame313", "Dpi", "DpiEdt", "dpiSlider"}};
    // Writes the four attachments that every label, editor and slider row shares. For Frame11 with
    // "5" they are "Frame11 H1=5: Xpixel XpixelEdt", "Frame11 H2=5: XpixelSlider", "Frame11 V1=1:
    // Xpixel XpixelSlider" and "Frame11 V2=4: XpixelEdt XpixelSlider".
    auto addRow = [&](const char* const* row, const char* labelValue) {
        // A std::string is needed here, since two plain character pointers cannot be joined with
        // +.
        const std::string frame = row[0];
        expected.push_back(frame + " H1=" + labelValue + ": " + row[1] + " " + row[2]);
        expected.push_back(frame + " H2=5: " + row[3]);
        expected.push_back(frame + " V1=1: " + row[1] + " " + row[3]);
        expected.push_back(frame + " V2=4: " + row[2] + " " + row[3]);
    };
    for (const auto& row : pixelRows)
        addRow(row, "5");
    for (const char* line :
         {"Frame3 H1=5: Frame31", "Frame3 H2=5: Frame32", "Frame3 V1=5: Frame31 Frame32",
          "Frame31 H1=5: Frame311 Frame312 Frame313", "Frame31 V1=1: Frame311",
          "Frame31 V2=4: Frame311", "Frame31 V3=1: Frame312", "Frame31 V4=4: Frame312",
          "Frame31 V5=1: Frame313", "Frame31 V6=4: Frame313"})
        expected.push_back(line);
    // The length rows differ from the pixel rows in one value: their label and editor attach by
    // the top edge alone, 1 instead of 5.
    for (const auto& row : lengthRows)
        addRow(row, "1");
    for (const char* line :
         {"Frame32 H1=5: LengthUnit DpiUnit", "Frame32 V1=1: LengthUnit",
          "Frame32 V2=4: LengthUnit", "Frame32 V3=1: DpiUnit", "Frame32 V4=4: DpiUnit"})
        expected.push_back(line);
    // Comparing the whole vectors catches a missing, an extra and a reordered attachment alike.
    EXPECT_EQ(recorder.tabulations, expected);
    // The containers keep them too.
    EXPECT_EQ(dialog->GetTabulationCount(), 6);
    EXPECT_EQ(RefDialog::FindNode(dialog, "Frame11")->GetTabulationCount(), 4);
}

TEST_F(DialogWindow, BindingsInOrder) {
    // The number at the end is the user data. The six sliders carry 1 to 6 in the order they are
    // bound, and every other binding carries 0.
    const std::vector<std::string> expected = {
        "PixelOption DiaOK 0",       "PixelOption DiaCANCEL 0",  "PixelOption WindClose 0",
        "XpixelEdt EditModify 0",    "YpixelEdt EditModify 0",   "XpixelSlider SliderDrag 1",
        "YpixelSlider SliderDrag 2", "percentEdt EditModify 0",  "percentSlider SliderDrag 3",
        "WidthEdt EditModify 0",     "widthSlider SliderDrag 4", "HeightEdt EditModify 0",
        "heightSlider SliderDrag 5", "DpiEdt EditModify 0",      "dpiSlider SliderDrag 6",
        "LengthUnit ComboSelect 0",  "DpiUnit ComboSelect 0",
    };
    EXPECT_EQ(recorder.bindings, expected);
    for (ZelCommand* analyser : recorder.analysers)
        EXPECT_EQ(analyser, dialog);
    // The window is laid out before the handlers are bound.
    EXPECT_EQ(recorder.tabulations.size(), 13u + 12u + 10u + 12u + 5u);
}

TEST_F(DialogWindow, ResourceFilenameChain) {
    EXPECT_STREQ(dialog->GetResourceFilename(0), "ZelMMediaCaptureSizeDialog");
    EXPECT_STREQ(dialog->GetResourceFilename(-1), "ZelMMediaCaptureSizeDialog");
    // Index 0 is the dialog's own file, and a higher index is passed to the base class lowered by
    // one, so 1 here is 0 there.
    EXPECT_STREQ(dialog->GetResourceFilename(1), dialog->ZelDialog::GetResourceFilename(0));
    // EXPECT_EQ on character pointers compares addresses, not text, so it also holds when both
    // results are null.
    EXPECT_EQ(dialog->GetResourceFilename(2), dialog->ZelDialog::GetResourceFilename(1));
    EXPECT_STREQ(dialog->GetResourceFilename(1), "ZelDialog");
}

// The reference host ships English texts for the title, the two outer frames and the labels.
TEST_F(DialogWindow, ResourceTexts) {
    for (const char* name : {"PixelOption", "Frame1", "Frame3", "Xpixel", "Ypixel", "Percent",
                             "Width", "Height", "Dpi"}) {
        // FindText returns an empty string when a node has no text, which makes the emptiness
        // check meaningful. LookupText would put the name in its place and hide the gap.
        const std::string text = RefDialog::FindText(RefDialog::FindNode(dialog, name));
        EXPECT_FALSE(text.empty()) << name;
    }
    EXPECT_EQ(RefDialog::FindText(dialog), "Capture Size");
    EXPECT_EQ(RefDialog::FindNamedText(dialog, "OK"), "OK");
    EXPECT_EQ(RefDialog::FindNamedText(dialog, "Cancel"), "Cancel");
    // Frames without a text show none; the name stands in where a text is needed.
    EXPECT_EQ(RefDialog::FindText(RefDialog::FindNode(dialog, "Frame11")), "");
    EXPECT_EQ(RefDialog::LookupText(RefDialog::FindNode(dialog, "Frame11")), "Frame11");
}

// An analyser subscribed after the dialog: the dialog still exists while the notification
// that closed it is being delivered.
class LateAnalyser : public ZelCommand {
public:
    void Seen(ZelCommand*, ZelNotification*, void*) { aliveDuring = RefDialog::IsAlive(watched); }
    ZelDialog* watched = nullptr;
    // Starts at -1 so that a handler that was not called differs from one that found the window
    // already destroyed, which gives 0.
    int aliveDuring = -1;
};

TEST_F(DialogWindow, ClosingDestroysTheWholeWindowAfterTheNotification) {
    // The ways are OK (0), Cancel (1) and closing the window (2). The first uses the fixture's
    // dialog; each later one finds it destroyed and opens another.
    for (int way = 0; way < 3; ++way) {
        if (!RefDialog::IsAlive(dialog))
            SetUp();
        LateAnalyser late;
        late.watched = dialog;
        ZelNotification* notification = way == 0   ? dialog->GetDiaOKNotification()
                                        : way == 1 ? dialog->GetDiaCANCELNotification()
                                                   : dialog->GetWindCloseNotification();
        // The dialog bound its own handler during construction, so this one is added behind it and
        // looks at the window after the dialog has asked for its destruction.
        late.AddAnalyseNotificationCB(dialog, notification,
                                      static_cast<ZelCommandMethod>(&LateAnalyser::Seen), nullptr);
        // The nodes must be looked up before the close, because afterwards there is no tree left
        // to search.
        std::vector<ZelDialog*> nodes = {dialog};
        for (const TreeRow& row : ExpectedTree)
            nodes.push_back(RefDialog::FindNode(dialog, row.name));
        // The recorder serves all three ways, so without this the second way would count 62 nodes
        // instead of 31.
        recorder.destroyed.clear();
        if (way == 0)
            RefDialog::PressOK(dialog);
        else if (way == 1)
            RefDialog::PressCancel(dialog);
        else
            RefDialog::CloseWindow(dialog);
        SCOPED_TRACE(way);
        // The window was still there during delivery, and the checks below find it gone once the
        // press returns: the destruction waits for the end of the delivery but no longer.
        EXPECT_EQ(late.aliveDuring, 1);
        EXPECT_EQ(recorder.destroyed.size(), 31u);
        for (ZelDialog* node : nodes)
            EXPECT_FALSE(RefDialog::IsAlive(node));
        EXPECT_EQ(RefDialog::PendingDestructions(), 0);
    }
}

TEST_F(DialogWindow, CopySharesTheControls) {
    // Copying takes over the name and the references to the controls but not the children, so
    // destroying the copy must leave the original's controls alone.
    auto* copy = new ZelMMediaCaptureSizeDialog(*dialog);
    EXPECT_EQ(copy->GetChildCount(), 0);
    EXPECT_STREQ(copy->GetName(), "PixelOption");
    delete copy;
    auto* editor = RefDialog::FindControl<ZelDlgEditor>(dialog, "XpixelEdt");
    ASSERT_TRUE(RefDialog::IsAlive(editor));
    RefDialog::TypeIntoEditor(editor, "2000");
    // Shows that the original's handlers still work after the copy is gone. The height is 1499,
    // not 1500, because the ratio of the single-precision lengths lies slightly below 3 / 4 and
    // the product is cut to a whole number.
    EXPECT_EQ(RefDialog::FindControl<ZelDlgEditor>(dialog, "YpixelEdt")->GetIntegerValue(), 1499);
}

// The reference host's dialog library, beyond the dialog.
class Counter : public ZelCommand {
public:
    // Can delete another counter in the middle of a delivery. The pointer is cleared at once, so a
    // second notification does not delete it again.
    void Count(ZelCommand*, ZelNotification*, void* data) {
        ++count;
        lastData = data;
        if (destroyDuring) {
            delete destroyDuring;
            destroyDuring = nullptr;
        }
    }
    int count = 0;
    void* lastData = nullptr;
    // Must point to an object made with new, as Count deletes it.
    Counter* destroyDuring = nullptr;
};

// Gives the handler the base class's member pointer type that the subscription takes. It may be
// used just with receivers that really are Counter objects.
ZelCommandMethod CountMethod() {
    return static_cast<ZelCommandMethod>(&Counter::Count);
}

TEST(DialogLibrary, ReportFlagAndSubscriptions) {
    ZelDlgFrame frame(nullptr, ZelString("Holder"), 0);
    // Made with new and not deleted in the test: a child is destroyed together with its parent,
    // here the frame on the stack.
    auto* editor = new ZelDlgEditor(&frame, ZelString("Edt"), ZelDlgEdtFloat);
    Counter counter;
    int tag = 0;
    counter.AddAnalyseNotificationCB(editor, editor->GetEditModifyNotification(), CountMethod(),
                                     &tag);
    editor->SetFloatValue(2.5f, 0);
    EXPECT_EQ(counter.count, 0);
    // The value is the same as before and is still reported, so the flag decides about the
    // notification, not a change of the value.
    editor->SetFloatValue(2.5f, 1);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.lastData, &tag);
    // Blanks around the number are accepted, and typed text is reported without any flag. The two
    // rejected texts below leave the count at 2.
    EXPECT_TRUE(RefDialog::TypeIntoEditor(editor, " 3.25 "));
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(editor->GetFloatValue(), 3.25f);
    EXPECT_FALSE(RefDialog::TypeIntoEditor(editor, "3.2.5"));
    EXPECT_FALSE(RefDialog::TypeIntoEditor(editor, "inf"));
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(counter.RemoveAnalyseNotificationCB(editor, editor->GetEditModifyNotification()), 1);
    editor->SetFloatValue(1.0f, 1);
    EXPECT_EQ(counter.count, 2);
}

TEST(DialogLibrary, AnalyserDestroyedDuringDelivery) {
    // Declared first so that it ends last: first and third are destroyed while the slider they are
    // subscribed to still exists.
    ZelDlgFrame frame(nullptr, ZelString("Holder"), 0);
    auto* slider = new ZelDlgSlider(&frame, ZelString("Sld"), 0);
    Counter first;
    auto* second = new Counter;
    Counter third;
    first.destroyDuring = second;
    // The subscription order matters. first runs before second and deletes it, so the delivery has
    // to skip a receiver it had not yet reached and still go on to third.
    for (Counter* counter : {&first, second, &third})
        counter->AddAnalyseNotificationCB(slider, slider->GetSliderDragNotification(),
                                          CountMethod(), nullptr);
    slider->SetCurrentValue(4.0f, 1);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(third.count, 1);
    // A second round shows that the subscription list is still usable after a receiver was removed
    // from it during delivery.
    slider->SetCurrentValue(5.0f, 1);
    EXPECT_EQ(third.count, 2);
}

TEST(DialogLibrary, EditorsCombosAndAttachmentLists) {
    ZelDlgWindow window(nullptr, ZelString("Win"), 0);
    ZelDlgFrame* frame = new ZelDlgFrame(&window, ZelString("Frm"), 0);
    auto* whole = new ZelDlgEditor(frame, ZelString("Int"), ZelDlgEdtInteger);
    // An integer editor cuts toward zero: -7.9 becomes -7, where rounding down would give -8.
    whole->SetFloatValue(-7.9f, 0);
    EXPECT_EQ(whole->GetIntegerValue(), -7);
    EXPECT_EQ(RefDialog::EditorText(whole), "-7");
    EXPECT_FALSE(RefDialog::TypeIntoEditor(whole, "12.5"));
    // A whole number, but beyond the range of a 32-bit int, so it is refused rather than wrapped
    // or limited.
    EXPECT_FALSE(RefDialog::TypeIntoEditor(whole, "99999999999"));

    auto* decimal = new ZelDlgEditor(frame, ZelString("Dec"), ZelDlgEdtFloat);
    decimal->SetPrecision(4, 0);
    decimal->SetFloatValue(26.458334f, 0);
    // The precision affects the text alone: four decimals are shown, while the value keeps its
    // full single precision.
    EXPECT_EQ(RefDialog::EditorText(decimal), "26.4583");
    EXPECT_EQ(decimal->GetFloatValue(), 26.458334f) << "kept as set";
    // With format 1 the trailing zeros are left out, so 2.5 is not filled up to four decimals.
    decimal->SetPrecision(4, 1);
    decimal->SetFloatValue(2.5f, 0);
    EXPECT_EQ(RefDialog::EditorText(decimal), "2.5");

    auto* combo = new ZelDlgCombo(frame, ZelString("Cmb"), 0);
    EXPECT_EQ(combo->GetSelect(), -1);
    combo->SetLine(ZelUnicodeString("a"), -1, 0x40);
    combo->SetLine(ZelUnicodeString("b"), -1, 0x40);
    combo->SetLine(ZelUnicodeString("B"), 1, 0);
    EXPECT_EQ(combo->GetSelect(), 0);
    EXPECT_STREQ(combo->GetLine(1), "B");
    EXPECT_FALSE(RefDialog::PickComboLine(combo, 2));
    EXPECT_TRUE(RefDialog::PickComboLine(combo, 1));
    EXPECT_EQ(combo->GetSelect(), 1);

    // The control list ends at the first null pointer, so whole, given after it, is not attached.
    window.SetHorizontalAttachment(1, ZelDlgTopOrLeft, frame, nullptr, whole, nullptr);
    const ZelDialog::Tabulation* tabulation = window.GetTabulation(0);
    ASSERT_NE(tabulation, nullptr);
    EXPECT_EQ(tabulation->controls, std::vector<ZelDialog*>{frame}) << "stops at the null";
    frame->SetVerticalAttachment(2, ZelDlgRightOrBottom, whole, decimal, nullptr);
    // Destroying a control must also take it out of its container's attachments, or the list would
    // keep a dangling pointer. Of whole and decimal, decimal remains.
    delete whole;
    EXPECT_EQ(frame->GetTabulation(0)->controls, std::vector<ZelDialog*>{decimal});
}

TEST(DialogLibrary, DelayedDestructionOutsideDeliveryWaitsForTheQueue) {
    // Made with new because the window is deleted by the destruction queue; an object on the stack
    // would be destroyed a second time at the end of the test.
    auto* window = new ZelDlgDialog(nullptr, ZelString("Win"), ZelDlgDiaOK);
    window->RequestDelayedDestruction();
    // A repeated request must not queue the window twice, as it would then be deleted twice. The
    // pending count stays at 1.
    window->RequestDelayedDestruction();
    EXPECT_TRUE(RefDialog::IsAlive(window));
    EXPECT_EQ(RefDialog::PendingDestructions(), 1);
    // Refused because the style has no Cancel flag. Nothing is delivered, so the queue does not
    // run and the window is still there for the next line.
    EXPECT_FALSE(RefDialog::PressCancel(window)) << "no Cancel button";
    EXPECT_TRUE(RefDialog::PressOK(window)); // a delivery: the queue runs when it ends
    EXPECT_FALSE(RefDialog::IsAlive(window));
}

} // namespace
