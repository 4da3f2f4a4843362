// zelcapturesize: opens the capture size dialog on a size and a resolution and, when the user
// presses OK, prints the chosen width, height, resolution (pixels per inch) and percentage, one
// "name=value" line each. Exit status: 0 at OK, 1 at Cancel or close (or without a display),
// 2 for a usage error.
#include "tools/asksize/AskCaptureSize.h"
#include "tools/common/CommandText.h"
#include "tools/common/ExitCode.h"

#include <cstdio>
#include <string>

namespace {

const char* const Usage =
    "usage: zelcapturesize [--size WxH] [--dpi D] [--percent P] [--max M]\n"
    "  --size WxH     size the dialog opens on, in pixels (default 1000x750)\n"
    "  --dpi D        resolution in pixels per inch (default 96)\n"
    "  --percent P    percentage of the reference size that WxH represents (default 100;\n"
    "                 0: WxH is the reference size)\n"
    "  --max M        largest pixel count of the longer side of the reference (default 30000)\n"
    "Prints width=, height=, dpi= and percent= lines at OK; exits with 1 at Cancel.\n"
    "On a machine without a display: QT_QPA_PLATFORM=offscreen and\n"
    "ZELREF_DIALOG_SCRIPT=\"XpixelEdt=2000;OK\" play the user.\n";

struct Options {
    int width = 1000;
    int height = 750;
    float dpi = 96.0f;
    int percent = 100;
    int maxPixel = 30000;
};

// The largest side and count the options take.
const int kMaxValue = 1000000000;

bool ParseInt(const char* text, int minimum, int& value) {
    return ZelTools::ParseInt(text, minimum, kMaxValue, value) == ZelTools::NumberTextError::None;
}

bool ParseSize(const char* text, int& width, int& height) {
    return ZelTools::ParseSizeText(text, kMaxValue, width, height) == ZelTools::SizeTextError::None;
}

bool ParseDpi(const char* text, float& dpi) {
    float value = 0.0f;
    if (!ZelTools::ParseDecimal(text, value) || !(value > 0.0f) || value > 1.0e6f)
        return false;
    dpi = value;
    return true;
}

bool Parse(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            error.clear();
            return false;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        bool good = false;
        if (name == "--size")
            good = ParseSize(value, options.width, options.height);
        else if (name == "--dpi")
            good = ParseDpi(value, options.dpi);
        else if (name == "--percent")
            good = ParseInt(value, 0, options.percent);
        else if (name == "--max")
            good = ParseInt(value, 1, options.maxPixel);
        else {
            error = "unknown option " + name;
            return false;
        }
        if (!good) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error = "?";
    if (!Parse(argc, argv, options, error)) {
        if (error.empty()) {
            std::fputs(Usage, stdout);
            return ZelTools::ExitOk;
        }
        std::fprintf(stderr, "zelcapturesize: %s\n%s", error.c_str(), Usage);
        return ZelTools::ExitUsage;
    }
    // Without a percentage the size passed is the reference, 100 %.
    const int reference = options.width;
    int percent = options.percent;
    if (!AskCaptureSize(options.width, options.height, options.dpi, percent, options.maxPixel))
        return ZelTools::ExitFailed;
    std::printf("width=%d\nheight=%d\ndpi=%.6g\npercent=%d\n", options.width, options.height,
                static_cast<double>(options.dpi),
                options.percent > 0 ? percent
                                    : static_cast<int>(100.0 * options.width / reference));
    return ZelTools::ExitOk;
}
