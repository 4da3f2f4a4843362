// The capture size dialog in the Qt Widgets front end of the reference host, offscreen: the
// window as a person sees it (a screenshot is saved as capture_size_dialog.png in the build
// directory), typing and confirming entries, sliders, combos, OK, Cancel and the close box.
#if ZEL_HAVE_QT

#include "dialog/ZelMMediaCaptureSizeDialog.h"
#include "refhost/DialogDriver.h"
#include "refhost/qt/RefQtDialog.h"
#include "tools/asksize/AskCaptureSize.h"

#include "support/ScopedEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

// One QApplication for the whole program, offscreen unless the environment says otherwise.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform plugin while QApplication is being constructed, so the environment
        // has to be settled before that. A value already set by the caller wins.
        if (!std::getenv("QT_QPA_PLATFORM"))
            platform.emplace("QT_QPA_PLATFORM", "offscreen");
        script.emplace("ZELREF_DIALOG_SCRIPT", nullptr);
        // QApplication keeps references to argc and argv for as long as it lives, and it outlives
        // this function, so they must not be locals on the stack.
        static int argc = 1;
        static char name[] = "qt_dialog_test";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        application.reset();
        script.reset();
        platform.reset();
    }

    std::optional<ScopedEnv> platform;
    std::optional<ScopedEnv> script;
    std::unique_ptr<QApplication> application;
};

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment and deletes it.
const ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class QtDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Opens at 1000 x 750 pixels and 96 dpi with 2000 as the size limit. The dialog reports
        // through pointers to the fixture's members, so the fixture has to outlive it.
        dialog =
            new ZelMMediaCaptureSizeDialog(nullptr, 1000, 750, 96.0f, &x, &y, &dpi, 2000, &percent);
        window = std::make_unique<RefQtDialog>(dialog);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }
    void TearDown() override {
        window.reset();
        // OK, Cancel and closing destroy the dialog themselves, so it is deleted here only if a
        // test left it open; otherwise it would be deleted twice.
        if (RefDialog::IsAlive(dialog))
            delete dialog;
    }

    QLineEdit* Line(const char* name) { return window->FindWidget<QLineEdit>(name); }
    QString Text(const char* name) { return Line(name)->text(); }

    // Selects the editor's text and types over it, as a user would.
    void TypeOver(const char* name, const char* text) {
        QLineEdit* line = Line(name);
        ASSERT_NE(line, nullptr) << name;
        line->setFocus();
        line->selectAll();
        // The first key replaces the selected text. No Return or Tab is sent, so the entry stays
        // unconfirmed until the caller sends one.
        QTest::keyClicks(line, text);
    }

    ZelMMediaCaptureSizeDialog* dialog = nullptr;
    std::unique_ptr<RefQtDialog> window;
    // x, y and dpi start at zero, so the 1000, 750 and 96 expected after a cancel must have been
    // written by the dialog through its pointers.
    int x = 0;
    int y = 0;
    float dpi = 0.0f;
    int percent = 100;
};

TEST_F(QtDialog, ScreenshotOfTheWindow) {
    const QString path = QString(ZEL_SCREENSHOT_DIR) + "/capture_size_dialog.png";
    // A picture left by an earlier run must not satisfy the checks below.
    QFile::remove(path);
    ASSERT_TRUE(window->SaveScreenshot(path));
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 120);
    std::set<QRgb> colours;
    for (int row = 0; row < image.height(); row += 3)
        for (int column = 0; column < image.width(); column += 3)
            colours.insert(image.pixel(column, row));
    EXPECT_GT(colours.size(), 8u) << "the window shows more than a blank area";
    std::printf("screenshot: %s\n", QFileInfo(path).absoluteFilePath().toUtf8().constData());
}

TEST_F(QtDialog, TextsAndInitialValues) {
    EXPECT_EQ(window->windowTitle(), "Capture Size");
    EXPECT_EQ(window->FindWidget<QLabel>("Xpixel")->text(), "Width (pixels)");
    EXPECT_EQ(window->FindWidget<QLabel>("Dpi")->text(), "Resolution");
    EXPECT_EQ(window->FindWidget<QGroupBox>("Frame1")->title(), "Image Size");
    EXPECT_EQ(window->FindWidget<QGroupBox>("Frame3")->title(), "Print Size");
    EXPECT_EQ(static_cast<QPushButton*>(window->OKButton())->text(), "OK");
    EXPECT_EQ(static_cast<QPushButton*>(window->CancelButton())->text(), "Cancel");
    EXPECT_EQ(Text("XpixelEdt"), "1000");
    EXPECT_EQ(Text("YpixelEdt"), "750");
    EXPECT_EQ(Text("percentEdt"), "100");
    // Print size follows from pixels and resolution: 1000 / 96 x 2.54 = 26.4583 cm and 750 / 96 x
    // 2.54 = 19.84375 cm, shown with four decimals.
    EXPECT_EQ(Text("WidthEdt"), "26.4583");
    EXPECT_EQ(Text("HeightEdt"), "19.8438");
    EXPECT_EQ(Text("DpiEdt"), "96.0000");
    auto* unit = window->FindWidget<QComboBox>("LengthUnit");
    ASSERT_EQ(unit->count(), 2);
    EXPECT_EQ(unit->currentText(), "cm");
    EXPECT_EQ(window->FindWidget<QComboBox>("DpiUnit")->currentText(), "Pixels / inch");
    // The pixel count sits at the lower end of its slider.
    EXPECT_EQ(window->FindWidget<QSlider>("XpixelSlider")->value(), 0);
}

// Keystrokes are not reported; Return confirms the entry and the height follows.
TEST_F(QtDialog, TypedWidthConfirmedWithReturn) {
    TypeOver("XpixelEdt", "2000");
    EXPECT_EQ(Text("XpixelEdt"), "2000");
    EXPECT_EQ(Text("YpixelEdt"), "750") << "no report before the entry is confirmed";
    QTest::keyClick(Line("XpixelEdt"), Qt::Key_Return);
    // The proportions alone would give 2000 x 750 / 1000 = 1500; the value pinned here and in the
    // result after OK is 1499.
    EXPECT_EQ(Text("YpixelEdt"), "1499");
    EXPECT_EQ(Text("percentEdt"), "200");
    EXPECT_TRUE(RefDialog::IsAlive(dialog)) << "Return does not press OK";

    QTest::mouseClick(window->OKButton(), Qt::LeftButton);
    // OK ends the dialog but not the window object, which can still be asked for the outcome.
    EXPECT_FALSE(RefDialog::IsAlive(dialog));
    EXPECT_EQ(window->Window(), nullptr);
    EXPECT_TRUE(window->Accepted());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(x, 2000);
    EXPECT_EQ(y, 1499);
    EXPECT_EQ(dpi, 96.0f);
    EXPECT_EQ(percent, 200);
}

// Out-of-range entries are replaced by the limit the dialog writes back.
TEST_F(QtDialog, LeavingAChangedFieldConfirmsIt) {
    // 50 percent lies below the opening size, which is the lower limit; the upper limit is the
    // 2000 given to the dialog.
    TypeOver("percentEdt", "50");
    QTest::keyClick(Line("percentEdt"), Qt::Key_Tab);
    EXPECT_EQ(Text("percentEdt"), "100");
    EXPECT_EQ(Text("XpixelEdt"), "1000");
    TypeOver("XpixelEdt", "99999");
    QTest::keyClick(Line("XpixelEdt"), Qt::Key_Tab);
    EXPECT_EQ(Text("XpixelEdt"), "2000");
    EXPECT_EQ(Text("YpixelEdt"), "1499");
}

TEST_F(QtDialog, SliderAndCombos) {
    auto* slider = window->FindWidget<QSlider>("XpixelSlider");
    slider->setFocus();
    // End and Home send the slider to its limits, 2000 and the opening 1000, and the editors
    // follow without a confirming key.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(Text("XpixelEdt"), "2000");
    EXPECT_EQ(Text("YpixelEdt"), "1499");
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(Text("XpixelEdt"), "1000");

    auto* unit = window->FindWidget<QComboBox>("LengthUnit");
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_Down);
    EXPECT_EQ(unit->currentText(), "inch");
    EXPECT_EQ(Text("WidthEdt"), "10.4167");

    auto* dpiUnit = window->FindWidget<QComboBox>("DpiUnit");
    dpiUnit->setFocus();
    QTest::keyClick(dpiUnit, Qt::Key_Down);
    // 96 pixels per inch / 2.54 = 37.7953 pixels per cm.
    EXPECT_EQ(Text("DpiEdt"), "37.7953");
    TypeOver("DpiEdt", "50");
    QTest::keyClick(Line("DpiEdt"), Qt::Key_Return);
    EXPECT_EQ(Text("DpiEdt"), "50.0000");
    QTest::mouseClick(window->OKButton(), Qt::LeftButton);
    // The result is in pixels per inch whatever unit was shown: 50 x 2.54 = 127. The product is
    // formed in double and then narrowed to float for an exact comparison.
    EXPECT_EQ(dpi, static_cast<float>(50.0f * 2.54));
}

TEST_F(QtDialog, CloseBoxAndEscapeAreCancel) {
    TypeOver("XpixelEdt", "1800");
    QTest::keyClick(Line("XpixelEdt"), Qt::Key_Return);
    // The width of 1800 was confirmed, yet closing discards it and the opening values come back.
    window->close();
    EXPECT_FALSE(RefDialog::IsAlive(dialog));
    EXPECT_FALSE(window->Accepted());
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 750);
    EXPECT_EQ(dpi, 96.0f);
    EXPECT_EQ(percent, 100);

    // Called by hand to get further dialogs within one test. TearDown has to come first, because
    // SetUp overwrites both pointers; GoogleTest's own TearDown cleans up after the last dialog.
    TearDown();
    SetUp();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(RefDialog::IsAlive(dialog));
    EXPECT_FALSE(window->Accepted());

    TearDown();
    SetUp();
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(RefDialog::IsAlive(dialog));
    EXPECT_FALSE(window->Accepted());
}

// The one-call form that the capture command uses, played by a script.
TEST(AskCaptureSize, ScriptedOKAndCancel) {
    // A script is a list of name=value entries ended by the button to press. The change of length
    // unit does not alter the pixel results.
    ScopedEnv script("ZELREF_DIALOG_SCRIPT", "XpixelEdt=2000;LengthUnit=inch;OK");
    int width = 1000;
    int height = 750;
    float dpi = 96.0f;
    float percent = 100.0f;
    EXPECT_TRUE(AskCaptureSize(width, height, dpi, percent, 2000));
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(height, 1499);
    EXPECT_EQ(dpi, 96.0f);
    EXPECT_EQ(percent, 200.0f);

    script.Set("XpixelEdt=1500;Cancel");
    EXPECT_FALSE(AskCaptureSize(width, height, dpi, percent, 4000));
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(height, 1499);

    script.Set("percentEdt=150;Close");
    int whole = 0; // no percentage: the size itself is the reference
    EXPECT_FALSE(AskCaptureSize(width, height, dpi, whole));
    script.Set("YpixelEdt=3000;OK");
    EXPECT_TRUE(AskCaptureSize(width, height, dpi, whole));
    EXPECT_EQ(height, 3000);
    EXPECT_EQ(width, 4002); // 3000 x 2000 / 1499, the proportions it opened with
    EXPECT_EQ(whole, 0);
}

} // namespace

#else

#include <gtest/gtest.h>

// Gives the program one test to report as skipped when the Qt branch is not compiled.
TEST(QtDialog, NeedsQt) {
    GTEST_SKIP() << "built without the Qt front end";
}

#endif
