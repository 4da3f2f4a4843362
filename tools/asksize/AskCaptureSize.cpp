// The capture size dialog as one call: opens it on a size and waits for OK or Cancel.
#include "tools/asksize/AskCaptureSize.h"

#include "dialog/ZelMMediaCaptureSizeDialog.h"
#include "refhost/DialogDriver.h"
#include "refhost/qt/RefQtDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Looks only for a variable that is set and not empty; it does not try to connect. Qt ends the
// process when it cannot start a platform, so Ask checks this first.
bool HaveDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// Runs the dialog; percent is null when the size itself is the reference.
bool Ask(int& width, int& height, float& dpi, int* percent, int maxPixel) {
    // Set only when no QApplication exists yet, and then destroyed on return; one made by the
    // caller is left alone.
    std::unique_ptr<QApplication> application;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // An application object without widget support cannot show the dialog, and Qt allows no
        // second one beside it.
        if (QCoreApplication::instance() || !HaveDisplay()) {
            std::fprintf(stderr, "capture size dialog: no display (set DISPLAY, or "
                                 "QT_QPA_PLATFORM=offscreen with ZELREF_DIALOG_SCRIPT)\n");
            return false;
        }
        // Static because QApplication keeps referring to argc and argv as long as it lives.
        static int argc = 1;
        static char name[] = "zelcapturesize";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    // The dialog edits copies, so Cancel leaves the caller's values as they were.
    int x = width;
    int y = height;
    float resolution = dpi;
    int chosenPercent = percent ? *percent : 100;
    auto* dialog = new (std::nothrow)
        ZelMMediaCaptureSizeDialog(nullptr, width, height, dpi, &x, &y, &resolution, maxPixel,
                                   percent ? &chosenPercent : nullptr);
    if (!dialog)
        return false;
    bool accepted = false;
    {
        RefQtDialog window(dialog);
        accepted = window.Run() == 1;
    }
    // The dialog may already be gone once the window is destroyed, so it is deleted only if still
    // alive.
    if (RefDialog::IsAlive(dialog))
        delete dialog;
    if (!accepted)
        return false;
    width = x;
    height = y;
    dpi = resolution;
    if (percent)
        *percent = chosenPercent;
    return true;
}

} // namespace

bool AskCaptureSize(int& width, int& height, float& dpi, int& percent, int maxPixel) {
    if (percent <= 0)
        return Ask(width, height, dpi, nullptr, maxPixel);
    return Ask(width, height, dpi, &percent, maxPixel);
}

bool AskCaptureSize(int& width, int& height, float& dpi, float& percent, int maxPixel) {
    // Written as a negation so that NaN also counts as no percentage.
    if (!(percent > 0.0f))
        return Ask(width, height, dpi, nullptr, maxPixel);
    // Fractions are cut off, so 150.7 becomes 150, but 0.4 becomes 1 rather than 0. The cap keeps
    // the conversion within the range of int.
    int whole = percent >= 1.0f ? static_cast<int>(percent < 2.0e9f ? percent : 2.0e9f) : 1;
    if (!Ask(width, height, dpi, &whole, maxPixel))
        return false;
    percent = static_cast<float>(whole);
    return true;
}
