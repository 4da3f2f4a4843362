// The usage text of zelcapture: the option table's usage line and help, between the command's
// description and its exit codes.
#include "UsageText.h"

#include "Options.h"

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
           ZelTools::OptionHelp(texts, kHelpColumn, kWidth) +
           "\n"
           "Exit codes: 0 done, 1 capture failed or dialog cancelled, 2 bad command line,\n"
           "3 not enough memory, 4 model file unreadable, 5 output not writable,\n"
           "6 beyond a limit (--direct or --viewer beyond the renderer's, more tiles than\n"
           "--max-tiles), 7 feature not built in.\n";
}

} // namespace

const char* UsageText() {
    static const std::string text = MakeUsageText();
    return text.c_str();
}

} // namespace ZelCapture
