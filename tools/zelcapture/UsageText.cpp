// The usage text of zelcapture: the option table's usage line and help, the command's
// description and its exit codes.
#include "UsageText.h"

#include "Options.h"

#include "tools/common/ExitCodeText.h"

#include <string>

namespace ZelCapture {

namespace {

// Columns of the text, and the furthest column an option's help starts at.
const std::size_t kWidth = 88;
const std::size_t kHelpColumn = 29;

std::string MakeUsageText() {
    const std::vector<const ZelTools::OptionText*> texts = OptionTexts();
    return ZelTools::UsageLine("zelcapture", texts, kWidth) +
           "\n"
           "Captures a viewer of the reference host off screen at WxH pixels, tile by tile.\n"
           "\n" +
           ZelTools::OptionHelp(texts, kHelpColumn, kWidth) + "\n" +
           ZelTools::ExitCodeText(
               {{ExitOk, "done"},
                {ExitFailed, "capture failed or dialog cancelled"},
                {ExitUsage, "bad command line"},
                {ExitMemory, "not enough memory"},
                {ExitInput, "model file unreadable"},
                {ExitOutput, "output not writable"},
                {ExitLimit, "beyond a limit (--direct or --viewer beyond the renderer's, more "
                            "tiles than --max-tiles)"},
                {ExitUnavailable, "feature not built in"}},
               kWidth);
}

} // namespace

const char* UsageText() {
    static const std::string text = MakeUsageText();
    return text.c_str();
}

} // namespace ZelCapture
