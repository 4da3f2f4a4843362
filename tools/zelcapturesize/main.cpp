// zelcapturesize: opens the capture size dialog on a size and a resolution and, when the user
// presses OK, prints the chosen width, height, resolution (pixels per inch) and percentage, one
// "name=value" line each. Exit status: 0 at OK, 1 at Cancel or close (or without a display),
// 2 for a usage error.
#include "SizeOptions.h"

#include "tools/asksize/AskCaptureSize.h"
#include "tools/common/ExitCode.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const ZelCaptureSize::SizeParseResult parsed =
        ZelCaptureSize::ParseSizeArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(ZelCaptureSize::SizeUsageText(), stdout);
        return ZelTools::ExitOk;
    }
    if (!parsed.ok) {
        std::fprintf(stderr, "zelcapturesize: %s\n%s", parsed.error.c_str(),
                     ZelCaptureSize::SizeUsageText());
        return ZelTools::ExitUsage;
    }
    ZelCaptureSize::SizeOptions options = parsed.options;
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
