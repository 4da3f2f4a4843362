// Arithmetic of the capture size dialog, driven headless through the reference host's dialog
// library: entries, slider moves, unit switches, limits, and the results at OK and Cancel.
#include "dialog/ZelMMediaCaptureSizeDialog.h"
#include "host/ZelDlgCombo.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelDlgSlider.h"
#include "refhost/DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double Cm = 2.54;
const double CmSingle = static_cast<double>(2.54f);
const float DpiMin = 91.366905f;

float F(double value) {
    return static_cast<float>(value);
}

int Clamp(int value, int maximum, int minimum) {
    return std::max(std::min(value, maximum), minimum);
}

// Notifications sent while it exists, as "source/notification" with the number of receivers.
class NotificationLog : public RefDialogObserver {
public:
    NotificationLog() { RefAddDialogObserver(this); }
    ~NotificationLog() override { RefRemoveDialogObserver(this); }

    void NotificationSent(ZelCommand* source, ZelNotification* notification,
                          int receivers) override {
        auto* node = dynamic_cast<ZelDialog*>(source);
        entries.push_back(std::string(node ? node->GetName() : "?") + "/" +
                          notification->GetName() + ":" + std::to_string(receivers));
    }

    std::vector<std::string> entries;
};

// An open dialog with its result variables.
class SizeDialog : public ::testing::Test {
protected:
    void Open(int width, int height, float dpi, int maxPixel, int* percent) {
        if (RefDialog::IsAlive(dialog))
            delete dialog;
        dialog = new ZelMMediaCaptureSizeDialog(nullptr, width, height, dpi, &resultX, &resultY,
                                                &resultDpi, maxPixel, percent);
    }

    void TearDown() override {
        if (RefDialog::IsAlive(dialog))
            delete dialog;
    }

    ZelDlgEditor* Editor(const char* name) {
        return RefDialog::FindControl<ZelDlgEditor>(dialog, name);
    }
    ZelDlgSlider* Slider(const char* name) {
        return RefDialog::FindControl<ZelDlgSlider>(dialog, name);
    }
    ZelDlgCombo* Combo(const char* name) {
        return RefDialog::FindControl<ZelDlgCombo>(dialog, name);
    }

    int Int(const char* editor) { return Editor(editor)->GetIntegerValue(); }
    float Float(const char* editor) { return Editor(editor)->GetFloatValue(); }
    float Position(const char* slider) { return Slider(slider)->GetCurrentValue(); }
    float Maximum(const char* slider) { return Slider(slider)->GetMaximum(); }
    float Minimum(const char* slider) { return Slider(slider)->GetMinimum(); }

    void Type(const char* editor, const char* text) {
        ASSERT_TRUE(RefDialog::TypeIntoEditor(Editor(editor), text)) << editor << " " << text;
    }
    void Pick(const char* combo, int line) {
        ASSERT_TRUE(RefDialog::PickComboLine(Combo(combo), line));
    }
    // Results after OK, with the dialog gone.
    void PressOK() {
        ASSERT_TRUE(RefDialog::PressOK(dialog));
        EXPECT_FALSE(RefDialog::IsAlive(dialog));
    }

    ZelMMediaCaptureSizeDialog* dialog = nullptr;
    int resultX = -7;
    int resultY = -7;
    float resultDpi = -7.0f;
};

// 1000 x 750 at 96 per inch, reference size the size itself, limits 2000 x 1500.
class OpenedAt96 : public SizeDialog {
protected:
    void SetUp() override { Open(1000, 750, 96.0f, 2000, nullptr); }

    const float w = F(1000 * Cm / 96.0f);
    const float h = F(750 * Cm / 96.0f);
};

TEST_F(OpenedAt96, InitialStateAndRanges) {
    EXPECT_EQ(Float("WidthEdt"), w);
    EXPECT_EQ(Float("HeightEdt"), h);
    EXPECT_EQ(Float("DpiEdt"), 96.0f);
    EXPECT_EQ(Int("XpixelEdt"), 1000);
    EXPECT_EQ(Int("YpixelEdt"), 750);
    EXPECT_EQ(Int("percentEdt"), 100);

    EXPECT_EQ(Minimum("XpixelSlider"), 1000.0f);
    EXPECT_EQ(Maximum("XpixelSlider"), 2000.0f);
    EXPECT_EQ(Minimum("YpixelSlider"), 750.0f);
    EXPECT_EQ(Maximum("YpixelSlider"), 1500.0f);
    EXPECT_EQ(Minimum("percentSlider"), 100.0f);
    EXPECT_EQ(Maximum("percentSlider"), 200.0f);
    EXPECT_EQ(Minimum("widthSlider"), 0.0f);
    EXPECT_EQ(Maximum("widthSlider"), F(2000 * Cm / 96.0 + 1.0));
    EXPECT_EQ(Maximum("heightSlider"), F(1500 * Cm / 96.0 + 1.0));
    EXPECT_EQ(Minimum("dpiSlider"), DpiMin);
    EXPECT_EQ(Maximum("dpiSlider"), 1000.0f);
    for (const char* name : {"XpixelSlider", "YpixelSlider", "percentSlider", "widthSlider",
                             "heightSlider", "dpiSlider"})
        EXPECT_EQ(Slider(name)->GetTicks(), 10) << name;

    EXPECT_EQ(Position("XpixelSlider"), 1000.0f);
    EXPECT_EQ(Position("YpixelSlider"), 750.0f);
    EXPECT_EQ(Position("percentSlider"), 100.0f);
    EXPECT_EQ(Position("widthSlider"), w);
    EXPECT_EQ(Position("heightSlider"), h);
    EXPECT_EQ(Position("dpiSlider"), 96.0f);
}

// The single-precision lengths make H / W slightly below 3 / 4.
TEST_F(OpenedAt96, WidthOf2000GivesHeight1499) {
    Type("XpixelEdt", "2000");
    EXPECT_EQ(Int("XpixelEdt"), 2000);
    EXPECT_EQ(Int("YpixelEdt"), 1499);
    EXPECT_EQ(Position("XpixelSlider"), 2000.0f);
    EXPECT_EQ(Position("YpixelSlider"), 1499.0f);
    EXPECT_EQ(Int("percentEdt"), 200);
    EXPECT_EQ(Position("percentSlider"), 200.0f);
    // Lengths follow the pixels at the resolution; the physical size members do not.
    EXPECT_EQ(Float("WidthEdt"), F(2000 * Cm / 96.0));
    EXPECT_EQ(Float("HeightEdt"), F(1499 * Cm / 96.0));
    EXPECT_EQ(Position("widthSlider"), F(2000 * Cm / 96.0));
    PressOK();
    EXPECT_EQ(resultX, 2000);
    EXPECT_EQ(resultY, 1499);
    EXPECT_EQ(resultDpi, 96.0f);
}

struct PixelEntry {
    const char* editor;
    const char* typed;
    int x;
    int y;
    int percent;
};

// Entries out of the limits are replaced in the editor; the other side follows within its own.
TEST_F(OpenedAt96, PixelEntriesAreClampedAndTheOtherSideFollows) {
    const PixelEntry cases[] = {
        {"XpixelEdt", "5000", 2000, 1499, 200}, // above Xmax
        {"XpixelEdt", "10", 1000, 750, 100},    // below X0; trunc(H / W x 1000) = 749 < Y0
        {"XpixelEdt", "1500", 1500, 1124, 150}, // trunc(0.74999994 x 1500)
        {"YpixelEdt", "9000", 2000, 1500, 200}, // above Ymax; trunc(W / H x 1500) = 2000
        {"YpixelEdt", "3", 1000, 750, 100},     // below Y0
        {"YpixelEdt", "1000", 1333, 1000, 133},
        {"percentEdt", "50", 1000, 750, 100}, // below 100: X0, and 100 shown
        {"percentEdt", "150", 1500, 1124, 150},
        {"percentEdt", "999", 2000, 1499, 200}, // above the limit
        {"percentEdt", "133", 1330, 997, 133},
    };
    for (const PixelEntry& entry : cases) {
        Type(entry.editor, entry.typed);
        SCOPED_TRACE(std::string(entry.editor) + " " + entry.typed);
        EXPECT_EQ(Int("XpixelEdt"), entry.x);
        EXPECT_EQ(Int("YpixelEdt"), entry.y);
        EXPECT_EQ(Int("percentEdt"), entry.percent);
        EXPECT_EQ(Position("XpixelSlider"), static_cast<float>(entry.x));
        EXPECT_EQ(Position("YpixelSlider"), static_cast<float>(entry.y));
        EXPECT_EQ(Position("percentSlider"), F(entry.x / 1000.0 * 100.0));
        EXPECT_EQ(Float("WidthEdt"), F(entry.x * Cm / 96.0));
        EXPECT_EQ(Float("HeightEdt"), F(entry.y * Cm / 96.0));
    }
}

TEST_F(OpenedAt96, PercentageShownIsCutNotRounded) {
    Open(3, 3, 96.0f, 100, nullptr);
    Type("XpixelEdt", "7"); // 7 / 3 x 100 = 233.33
    EXPECT_EQ(Int("percentEdt"), 233);
    EXPECT_EQ(Position("percentSlider"), F(7 / 3.0 * 100.0));
}

TEST_F(OpenedAt96, ResolutionOfZeroOrBelowBecomesOne) {
    for (const char* typed : {"0", "-25"}) {
        Type("DpiEdt", typed);
        EXPECT_EQ(Float("DpiEdt"), 1.0f) << typed;
        EXPECT_EQ(Position("dpiSlider"), 1.0f);
        EXPECT_EQ(Int("XpixelEdt"), 1000);
        EXPECT_EQ(Int("YpixelEdt"), 750);
        EXPECT_EQ(Float("WidthEdt"), F(1000 * Cm));
        EXPECT_EQ(Maximum("widthSlider"), F(F(2000 * Cm) + 1.0));
    }
    PressOK();
    EXPECT_EQ(resultDpi, 1.0f);
}

// The limit comes from the physical size of the construction, not from the lengths shown
// after the pixel entry, and X and Y keep their values.
TEST_F(OpenedAt96, HighResolutionIsLoweredToTheWidthLimit) {
    Type("XpixelEdt", "1600");
    ASSERT_EQ(Int("YpixelEdt"), 1199);
    Type("DpiEdt", "5000");
    const float limited = F(2000 * Cm / w);
    EXPECT_EQ(Float("DpiEdt"), limited);
    EXPECT_EQ(Position("dpiSlider"), limited);
    EXPECT_EQ(Int("XpixelEdt"), 1600);
    EXPECT_EQ(Int("YpixelEdt"), 1199);
    EXPECT_EQ(Float("WidthEdt"), F(1600 * Cm / limited));
    EXPECT_EQ(Maximum("widthSlider"), F(F(2000 * Cm / limited) + 1.0));
    PressOK();
    EXPECT_EQ(resultDpi, limited);
    EXPECT_EQ(resultX, 1600);
}

// The height limit is cut to whole pixels (Ymax = trunc(2 x 10 / 3) = 6), so after the width
// test has lowered the resolution the height test lowers it further.
TEST_F(SizeDialog, HighResolutionIsLoweredToTheHeightLimitAfterTheWidthLimit) {
    Open(3, 2, 100.0f, 10, nullptr);
    ASSERT_EQ(Maximum("YpixelSlider"), 6.0f);
    Type("DpiEdt", "1000");
    const float width = F(3 * Cm / 100.0f);
    const float height = F(2 * Cm / 100.0f);
    const float afterWidth = F(10 * Cm / width);
    ASSERT_GT(afterWidth * static_cast<double>(height) / Cm, 6.0);
    EXPECT_EQ(Float("DpiEdt"), F(6 * Cm / height));
    EXPECT_NEAR(Float("DpiEdt"), 300.0, 1e-3);
    EXPECT_EQ(Int("XpixelEdt"), 3);
    EXPECT_EQ(Int("YpixelEdt"), 2);
}

TEST_F(OpenedAt96, WidthEntryLocksTheReferenceProportions) {
    Type("WidthEdt", "40");
    const float wMax = F(2000 * Cm / 96.0f);
    const float hMax = F(1500 * Cm / 96.0f);
    const float height = F(750 * 40.0 / 1000);
    EXPECT_EQ(Float("WidthEdt"), 40.0f);
    EXPECT_EQ(Float("HeightEdt"), height);
    EXPECT_EQ(Position("widthSlider"), 40.0f);
    EXPECT_EQ(Position("heightSlider"), height);
    EXPECT_EQ(Maximum("widthSlider"), F(wMax + 1.0));
    EXPECT_EQ(Maximum("heightSlider"), F(hMax + 1.0));
    const int x = static_cast<int>(40.0f / Cm * 96.0f);
    const int y = static_cast<int>(height / Cm * 96.0f);
    EXPECT_EQ(Int("XpixelEdt"), x);
    EXPECT_EQ(Int("YpixelEdt"), y);
    EXPECT_EQ(Int("percentEdt"), static_cast<int>(x / 1000.0 * 100.0));

    // Above the limit: the largest width, the height in proportion within its own limit.
    Type("WidthEdt", "500");
    const float heightAtMax = std::min(F(750 * static_cast<double>(wMax) / 1000), hMax);
    EXPECT_EQ(Float("WidthEdt"), wMax);
    EXPECT_EQ(Float("HeightEdt"), heightAtMax);
    EXPECT_EQ(Int("XpixelEdt"), Clamp(static_cast<int>(wMax / Cm * 96.0f), 2000, 1000));
    EXPECT_EQ(Int("YpixelEdt"), Clamp(static_cast<int>(heightAtMax / Cm * 96.0f), 1500, 750));

    // Below the reference height: the reference lengths, and the reference pixels.
    Type("HeightEdt", "0.5");
    EXPECT_EQ(Float("HeightEdt"), h);
    EXPECT_EQ(Float("WidthEdt"), std::max(F(1000 * static_cast<double>(h) / 750), w));
    EXPECT_EQ(Int("XpixelEdt"), 1000);
    EXPECT_EQ(Int("YpixelEdt"), 750);
}

TEST_F(OpenedAt96, LengthUnitSwitchesBothWays) {
    Pick("LengthUnit", 1);
    const double inchWidth = w / Cm;
    const double inchHeight = h / Cm;
    EXPECT_EQ(Float("WidthEdt"), F(inchWidth));
    EXPECT_EQ(Float("HeightEdt"), F(inchHeight));
    EXPECT_EQ(Maximum("widthSlider"), F(2000 / 96.0 + 1.0));
    EXPECT_EQ(Maximum("heightSlider"), F(1500 / 96.0 + 1.0));
    EXPECT_EQ(Position("widthSlider"), F(inchWidth));
    EXPECT_EQ(Position("heightSlider"), F(inchHeight));

    // Picking the unit already shown changes nothing.
    Pick("LengthUnit", 1);
    EXPECT_EQ(Float("WidthEdt"), F(inchWidth));
    EXPECT_EQ(Maximum("widthSlider"), F(2000 / 96.0 + 1.0));

    // Back to centimetres from what the editors show, with the single-precision 2.54.
    Pick("LengthUnit", 0);
    EXPECT_EQ(Float("WidthEdt"), F(F(inchWidth) * CmSingle));
    EXPECT_EQ(Float("HeightEdt"), F(F(inchHeight) * CmSingle));
    EXPECT_EQ(Maximum("widthSlider"), F(2000 * Cm / 96.0 + 1.0));
    EXPECT_EQ(Position("heightSlider"), F(F(inchHeight) * CmSingle));
    // The pixels never moved.
    EXPECT_EQ(Int("XpixelEdt"), 1000);
    EXPECT_EQ(Int("YpixelEdt"), 750);
}

TEST_F(OpenedAt96, InchEntriesAndPixelEntriesInInches) {
    Pick("LengthUnit", 1);
    Type("WidthEdt", "15");
    const float width = F(15.0f * Cm);
    EXPECT_EQ(Float("WidthEdt"), F(width / Cm));
    EXPECT_EQ(Maximum("widthSlider"), F(F(2000 * Cm / 96.0f) / Cm + 1.0));
    EXPECT_EQ(Int("XpixelEdt"), static_cast<int>(width / Cm * 96.0f));
    Type("XpixelEdt", "1200");
    EXPECT_EQ(Float("WidthEdt"), F(1200 / 96.0));
    EXPECT_EQ(Maximum("widthSlider"), F(2000 / 96.0 + 1.0));
}

// In inches a length of at most one inch is shown as 1 after a length entry, while the pixel
// count follows the true length; a pixel entry then shows the true length.
TEST_F(SizeDialog, InchDisplayOfAtMostOneInch) {
    Open(50, 40, 96.0f, 2000, nullptr);
    Pick("LengthUnit", 1);
    Type("WidthEdt", "0.9");
    const float width = F(0.9f * Cm);
    const float height = F(40 * static_cast<double>(width) / 50);
    EXPECT_EQ(Float("WidthEdt"), 1.0f);
    EXPECT_EQ(Float("HeightEdt"), 1.0f);
    EXPECT_EQ(Position("widthSlider"), 1.0f);
    EXPECT_EQ(Position("heightSlider"), 1.0f);
    const int x = static_cast<int>(width / Cm * 96.0f);
    const int y = static_cast<int>(height / Cm * 96.0f);
    EXPECT_EQ(x, 86);
    EXPECT_EQ(Int("XpixelEdt"), x);
    EXPECT_EQ(Int("YpixelEdt"), y);

    Type("XpixelEdt", "86");
    EXPECT_EQ(Float("WidthEdt"), F(86 / 96.0));

    // Above one inch the true length is shown.
    Type("WidthEdt", "1.5");
    EXPECT_EQ(Float("WidthEdt"), F(F(1.5f * Cm) / Cm));
}

TEST_F(OpenedAt96, ResolutionUnitSwitchesBothWays) {
    Pick("DpiUnit", 1);
    EXPECT_EQ(Float("DpiEdt"), F(96.0 / Cm));
    EXPECT_EQ(Position("dpiSlider"), F(96.0 / Cm));
    EXPECT_EQ(Minimum("dpiSlider"), F(static_cast<double>(DpiMin) / Cm));
    EXPECT_EQ(Maximum("dpiSlider"), F(1000 / Cm));
    EXPECT_NEAR(Minimum("dpiSlider"), 35.971222, 1e-5);
    EXPECT_NEAR(Maximum("dpiSlider"), 393.70079, 1e-4);

    // An entry per centimetre is a resolution per inch inside; lengths follow it.
    Type("DpiEdt", "50");
    const float dpi = F(50.0f * Cm);
    EXPECT_EQ(Float("DpiEdt"), F(dpi / Cm));
    EXPECT_EQ(Float("WidthEdt"), F(1000 * Cm / dpi));

    Pick("DpiUnit", 0);
    const float shown = F(F(dpi / Cm) * CmSingle);
    EXPECT_EQ(Float("DpiEdt"), shown);
    EXPECT_EQ(Position("dpiSlider"), shown);
    EXPECT_EQ(Minimum("dpiSlider"), DpiMin);
    EXPECT_EQ(Maximum("dpiSlider"), 1000.0f);
    PressOK();
    EXPECT_EQ(resultDpi, dpi);
}

// Outside [Dmin, 1000] the switch shows the clamped value but the resolution stays.
TEST_F(OpenedAt96, ClampedResolutionDisplay) {
    Type("DpiEdt", "0");
    ASSERT_EQ(Float("DpiEdt"), 1.0f);
    Pick("DpiUnit", 1);
    EXPECT_EQ(Float("DpiEdt"), F(DpiMin / Cm));
    // Picking the line already selected shows nothing new.
    Pick("DpiUnit", 1);
    EXPECT_EQ(Float("DpiEdt"), F(DpiMin / Cm));
    PressOK();
    EXPECT_EQ(resultDpi, 1.0f);
}

TEST_F(SizeDialog, ResolutionBelowTheSliderOpensAtItsMinimum) {
    Open(1000, 750, 72.0f, 2000, nullptr);
    EXPECT_EQ(Float("DpiEdt"), DpiMin);
    EXPECT_EQ(Position("dpiSlider"), DpiMin);
    EXPECT_EQ(Float("WidthEdt"), F(1000 * Cm / 72.0));
    EXPECT_EQ(Float("HeightEdt"), F(750 * Cm / 72.0));
    EXPECT_EQ(Maximum("widthSlider"), F(2000 * Cm / DpiMin + 1.0));
    // H / W are those of 72 per inch, the pixels those of Dmin.
    Type("WidthEdt", "40");
    EXPECT_EQ(Int("XpixelEdt"), static_cast<int>(40.0f / Cm * DpiMin));
    PressOK();
    EXPECT_EQ(resultDpi, DpiMin);
}

TEST_F(SizeDialog, ResolutionAboveTheSliderOpensAt1000) {
    Open(1000, 750, 2400.0f, 30000, nullptr);
    EXPECT_EQ(Float("DpiEdt"), 1000.0f);
    EXPECT_EQ(Float("WidthEdt"), F(1000 * Cm / 2400.0));
}

// A percentage of 50 doubles the reference size: the dialog opens below its own minimum.
TEST_F(SizeDialog, PercentOf50GivesReferenceOf2000) {
    int percent = 50;
    Open(1000, 750, 96.0f, 4000, &percent);
    EXPECT_EQ(Int("XpixelEdt"), 1000);
    EXPECT_EQ(Int("percentEdt"), 50);
    EXPECT_EQ(Position("percentSlider"), 50.0f);
    EXPECT_EQ(Minimum("XpixelSlider"), 2000.0f);
    EXPECT_EQ(Minimum("YpixelSlider"), 1500.0f);
    EXPECT_EQ(Maximum("XpixelSlider"), 4000.0f);
    EXPECT_EQ(Maximum("YpixelSlider"), 3000.0f);
    EXPECT_EQ(Maximum("percentSlider"), 200.0f);

    Type("XpixelEdt", "1200");
    EXPECT_EQ(Int("XpixelEdt"), 2000);
    EXPECT_EQ(Int("YpixelEdt"), 1500);
    EXPECT_EQ(Int("percentEdt"), 100);
    PressOK();
    EXPECT_EQ(resultX, 2000);
    EXPECT_EQ(resultY, 1500);
    EXPECT_EQ(percent, 100);
}

TEST_F(SizeDialog, FirstEntryOfEveryKindRaisesToTheReference) {
    const char* editors[] = {"XpixelEdt", "YpixelEdt", "percentEdt", "WidthEdt", "HeightEdt"};
    const char* typed[] = {"10", "10", "10", "0.1", "0.1"};
    for (int i = 0; i < 5; ++i) {
        int percent = 50;
        Open(1000, 750, 96.0f, 4000, &percent);
        Type(editors[i], typed[i]);
        EXPECT_GE(Int("XpixelEdt"), 2000) << editors[i];
        EXPECT_GE(Int("YpixelEdt"), 1499) << editors[i];
        delete dialog;
        dialog = nullptr;
    }
}

TEST_F(SizeDialog, LimitsFollowTheLongerSideOfTheReference) {
    Open(300, 900, 96.0f, 1000, nullptr); // Y0 > X0
    EXPECT_EQ(Maximum("YpixelSlider"), 1000.0f);
    EXPECT_EQ(Maximum("XpixelSlider"), 333.0f);
    EXPECT_EQ(Maximum("percentSlider"), F(1000 * 100.0 / 900));
    delete dialog;
    Open(500, 500, 96.0f, 1000, nullptr); // a tie counts as the height
    EXPECT_EQ(Maximum("YpixelSlider"), 1000.0f);
    EXPECT_EQ(Maximum("XpixelSlider"), 1000.0f);
    delete dialog;
    // A limit below the reference: the reference wins every clamp.
    Open(1000, 750, 96.0f, 800, nullptr);
    Type("XpixelEdt", "900");
    EXPECT_EQ(Int("XpixelEdt"), 1000);
    EXPECT_EQ(Int("YpixelEdt"), 750);
}

TEST_F(SizeDialog, CancelAndCloseWriteTheValuesPassed) {
    for (int close = 0; close < 2; ++close) {
        int percent = 40;
        Open(1000, 750, 72.0f, 4000, &percent);
        Type("XpixelEdt", "3000");
        Type("DpiEdt", "300");
        NotificationLog log;
        if (close)
            RefDialog::CloseWindow(dialog);
        else
            ASSERT_TRUE(RefDialog::PressCancel(dialog));
        EXPECT_FALSE(RefDialog::IsAlive(dialog));
        EXPECT_EQ(resultX, 1000);
        EXPECT_EQ(resultY, 750);
        EXPECT_EQ(resultDpi, 72.0f); // as passed, not the Dmin shown
        EXPECT_EQ(percent, 40);
        resultX = resultY = -7;
    }
}

TEST_F(SizeDialog, OKWithoutPercentageWritesThreeResults) {
    Open(1000, 750, 96.0f, 2000, nullptr);
    Type("percentEdt", "150");
    PressOK();
    EXPECT_EQ(resultX, 1500);
    EXPECT_EQ(resultY, 1124);
    EXPECT_EQ(resultDpi, 96.0f);
}

TEST_F(SizeDialog, OKWritesThePercentageOfTheSlider) {
    int percent = 100;
    Open(1000, 750, 96.0f, 2000, &percent);
    Type("XpixelEdt", "1337");
    PressOK();
    EXPECT_EQ(resultX, 1337);
    EXPECT_EQ(percent, 133);
}

// Sliders: each move writes its paired editor with the report flag, whose handler does the
// work; that handler's own slider writes start nothing further.
TEST_F(OpenedAt96, SliderMovesRunThePairedEditorsHandler) {
    {
        NotificationLog log;
        RefDialog::DragSlider(Slider("XpixelSlider"), 1500.7f);
        EXPECT_EQ(log.entries, (std::vector<std::string>{"XpixelSlider/SliderDrag:1",
                                                         "XpixelEdt/EditModify:1"}));
    }
    EXPECT_EQ(Int("XpixelEdt"), 1500);
    EXPECT_EQ(Int("YpixelEdt"), 1124);
    EXPECT_EQ(Position("XpixelSlider"), 1500.0f);
    EXPECT_EQ(Int("percentEdt"), 150);

    {
        NotificationLog log;
        RefDialog::DragSlider(Slider("dpiSlider"), 150.0f);
        EXPECT_EQ(log.entries,
                  (std::vector<std::string>{"dpiSlider/SliderDrag:1", "DpiEdt/EditModify:1"}));
    }
    EXPECT_EQ(Float("DpiEdt"), 150.0f);
    EXPECT_EQ(Float("WidthEdt"), F(1500 * Cm / 150.0));
}

struct SliderCase {
    const char* slider;
    float position;
    int x;
    int y;
};

// Positions below the reference (set with the report flag, as the user could not drag there)
// are raised to it.
TEST_F(OpenedAt96, SliderPositionsBelowTheReferenceAreRaised) {
    const SliderCase cases[] = {
        {"XpixelSlider", 400.0f, 1000, 750}, {"XpixelSlider", 1999.9f, 1999, 1499},
        {"YpixelSlider", 100.0f, 1000, 750}, {"YpixelSlider", 1200.5f, 1600, 1200},
        {"percentSlider", 57.9f, 1000, 750}, {"percentSlider", 120.9f, 1200, 899},
        {"widthSlider", 0.5f, 1000, 750},    {"heightSlider", 0.5f, 1000, 750},
    };
    for (const SliderCase& entry : cases) {
        Type("XpixelEdt", "1800");
        Slider(entry.slider)->SetCurrentValue(entry.position, 1);
        SCOPED_TRACE(std::string(entry.slider) + " " + std::to_string(entry.position));
        EXPECT_EQ(Int("XpixelEdt"), entry.x);
        EXPECT_EQ(Int("YpixelEdt"), entry.y);
    }
}

TEST_F(OpenedAt96, LengthSliderBelowTheReferenceGivesTheReferenceLength) {
    Slider("widthSlider")->SetCurrentValue(1.0f, 1);
    EXPECT_EQ(Float("WidthEdt"), F(1000 * Cm / 96.0f));
    Pick("LengthUnit", 1);
    Slider("heightSlider")->SetCurrentValue(0.25f, 1);
    // 750 / 96 inch = 7.8 inch is shown as it is; the height comes out at the reference.
    EXPECT_EQ(Int("YpixelEdt"), 750);
    EXPECT_EQ(Float("HeightEdt"), F(F(F(750 / 96.0f) * Cm) / Cm));
}

TEST_F(OpenedAt96, ResolutionSliderBelowDminGivesDmin) {
    RefDialog::DragSlider(Slider("dpiSlider"), 20.0f); // held at the slider's minimum
    EXPECT_EQ(Float("DpiEdt"), DpiMin);
    Slider("dpiSlider")->SetCurrentValue(50.0f, 1);
    EXPECT_EQ(Float("DpiEdt"), DpiMin);
    PressOK();
    EXPECT_EQ(resultDpi, DpiMin);
}

TEST_F(OpenedAt96, ResolutionSliderPerCentimetre) {
    Pick("DpiUnit", 1);
    Slider("dpiSlider")->SetCurrentValue(10.0f, 1);
    const float shown = F(static_cast<double>(DpiMin) / Cm);
    EXPECT_EQ(Float("DpiEdt"), shown);
    RefDialog::DragSlider(Slider("dpiSlider"), 50.0f);
    EXPECT_EQ(Float("DpiEdt"), 50.0f);
    PressOK();
    EXPECT_EQ(resultDpi, F(50.0f * Cm));
}

TEST_F(SizeDialog, ConstructionRunsNoHandler) {
    NotificationLog log;
    Open(1000, 750, 96.0f, 2000, nullptr);
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"widthSlider/SliderDrag:0", "heightSlider/SliderDrag:0",
                                        "dpiSlider/SliderDrag:0"}));
}

// A value set with the report flag 0 reaches no handler; 1 reaches it as a user's entry.
TEST_F(OpenedAt96, ReportFlag) {
    Editor("XpixelEdt")->SetIntegerValue(1800, 0);
    EXPECT_EQ(Int("YpixelEdt"), 750);
    Editor("XpixelEdt")->SetIntegerValue(1800, 1);
    EXPECT_EQ(Int("YpixelEdt"), 1349);
}

// Values that would divide by zero are taken at their smallest valid value.
TEST_F(SizeDialog, DegenerateArgumentsGiveFiniteSizes) {
    struct Degenerate {
        int width;
        int height;
        float dpi;
        int percent; // -1: none
        int maxPixel;
    };
    const Degenerate cases[] = {
        {1000, 750, 0.0f, -1, 2000},      {1000, 750, -96.0f, -1, 2000},
        {1000, 750, NAN, -1, 2000},       {1000, 750, 96.0f, 0, 2000},
        {1000, 750, 96.0f, -20, 2000},    {0, 0, 96.0f, -1, 2000},
        {-10, 750, 96.0f, 100, 2000},     {1000, 750, 96.0f, -1, 0},
        {2000000000, 3, 96.0f, 1, 30000}, {1, 30000, 96.0f, -1, 30000},
    };
    for (const Degenerate& entry : cases) {
        int percent = entry.percent;
        Open(entry.width, entry.height, entry.dpi, entry.maxPixel,
             entry.percent < 0 ? nullptr : &percent);
        SCOPED_TRACE(std::to_string(entry.width) + " x " + std::to_string(entry.height) + " at " +
                     std::to_string(entry.dpi) + " percent " + std::to_string(entry.percent));
        for (const char* name : {"WidthEdt", "HeightEdt", "DpiEdt"})
            EXPECT_TRUE(std::isfinite(Float(name))) << name;
        for (const char* name : {"XpixelSlider", "percentSlider", "widthSlider", "dpiSlider"})
            EXPECT_TRUE(std::isfinite(Maximum(name))) << name;
        EXPECT_GE(Minimum("XpixelSlider"), 1.0f);
        EXPECT_GE(Minimum("YpixelSlider"), 1.0f);
        Type("XpixelEdt", "500");
        Type("WidthEdt", "3");
        Type("DpiEdt", "200");
        Type("percentEdt", "150");
        RefDialog::DragSlider(Slider("heightSlider"), 2.0f);
        for (const char* name : {"WidthEdt", "HeightEdt", "DpiEdt"})
            EXPECT_TRUE(std::isfinite(Float(name))) << name;
        EXPECT_GE(Int("XpixelEdt"), 1);
        EXPECT_GE(Int("YpixelEdt"), 1);
        PressOK();
        EXPECT_TRUE(std::isfinite(resultDpi));
        EXPECT_GT(resultDpi, 0.0f);
        EXPECT_GE(resultX, 1);
    }
}

} // namespace
