// Command line of zelcapturesize.
#include "SizeOptions.h"

#include "tools/common/CommandText.h"
#include "tools/common/ExitCodeText.h"
#include "tools/common/OptionTable.h"

namespace ZelCaptureSize {

namespace {

using ZelTools::OptionShown;
using ZelTools::OptionValue;

// Whether a whole number from minimum to kMaxValue was read into value.
bool ReadCount(const char* text, int minimum, int& value) {
    // The upper bound is shared, while the lower one comes from the caller: 0 for --percent, where
    // zero has a meaning of its own, and 1 for --max. Whatever error ParseInt reports, the caller
    // only learns that the value was refused.
    return ZelTools::ParseInt(text, minimum, kMaxValue, value) == ZelTools::NumberTextError::None;
}

// One value fills both sides, so 1200x800 sets width to 1200 and height to 800. Both share the
// bound kMaxValue.
bool ReadSize(SizeOptions& o, const char* value, std::string&) {
    return ZelTools::ParseSizeText(value, kMaxValue, o.width, o.height) ==
           ZelTools::SizeTextError::None;
}

bool ReadDpi(SizeOptions& o, const char* value, std::string&) {
    // Read into a local first, so that a refused value leaves the resolution already in the
    // options untouched.
    float dpi = 0.0f;
    // Written as !(dpi > 0) rather than dpi <= 0 because a NaN compares false either way and must
    // be refused here. The upper bound also keeps out infinity.
    if (!ZelTools::ParseDecimal(value, dpi) || !(dpi > 0.0f) || dpi > 1.0e6f)
        return false;
    o.dpi = dpi;
    return true;
}

// The options of zelcapturesize, in the order the usage text shows them. A refused value
// needs no words of its own: the message names the option and the value.
const ZelTools::Option<SizeOptions> kOptions[] = {
    {{"--size", nullptr, "WxH", OptionValue::Required, OptionShown::Optional,
      "size the dialog opens on, in pixels (default 1000x750)"},
     ReadSize},
    {{"--dpi", nullptr, "D", OptionValue::Required, OptionShown::Optional,
      "resolution in pixels per inch (default 96)"},
     ReadDpi},
    {{"--percent", nullptr, "P", OptionValue::Required, OptionShown::Optional,
      "percentage of the reference size that WxH represents (default 100; 0: WxH is the "
      "reference size)"},
     [](SizeOptions& o, const char* value, std::string&) {
         // Zero has to pass: main then works out the printed percentage from the width passed in
         // and the width chosen.
         return ReadCount(value, 0, o.percent);
     }},
    {{"--max", nullptr, "M", OptionValue::Required, OptionShown::Optional,
      "largest pixel count of the longer side of the reference (default 30000)"},
     [](SizeOptions& o, const char* value, std::string&) {
         return ReadCount(value, 1, o.maxPixel);
     }},
};

// Columns of the usage text, and the furthest column an option's help starts at.
const std::size_t kWidth = 88;
const std::size_t kHelpColumn = 29;

std::string MakeUsageText() {
    const std::vector<const ZelTools::OptionText*> texts = ZelTools::TextsOf(kOptions);
    return ZelTools::UsageLine("zelcapturesize", texts, kWidth) +
           ZelTools::OptionHelp(texts, kHelpColumn, kWidth) +
           "Prints width=, height=, dpi= and percent= lines at OK; exits with 1 at Cancel.\n"
           "On a machine without a display: QT_QPA_PLATFORM=offscreen and\n"
           "ZELREF_DIALOG_SCRIPT=\"XpixelEdt=2000;OK\" play the user.\n" +
           ZelTools::ExitCodeText({{ZelTools::ExitOk, "OK pressed"},
                                   {ZelTools::ExitFailed, "cancelled or closed (or no display)"},
                                   {ZelTools::ExitUsage, "bad command line"}},
                                  kWidth);
}

} // namespace

// The readers write straight into result.options, so an option that is not given keeps its default
// from SizeOptions.
SizeParseResult ParseSizeArguments(const std::vector<std::string>& arguments) {
    SizeParseResult result;
    const ZelTools::ArgumentsRead read =
        ZelTools::ReadArguments(kOptions, arguments, result.options);
    // Set whatever the fault is, since main tests help before ok.
    result.help = read.help;
    switch (read.fault) {
    case ZelTools::ArgumentFault::None:
        result.ok = true;
        break;
    case ZelTools::ArgumentFault::UnknownOption:
    case ZelTools::ArgumentFault::RefusedOperand:
        result.error = "unknown option " + read.argument;
        break;
    case ZelTools::ArgumentFault::MissingValue:
        result.error = "missing value after " + read.argument;
        break;
    // The readers above leave their error string empty, so the message is built here, for example
    // "bad value for --percent: -1".
    case ZelTools::ArgumentFault::RefusedValue:
        result.error = "bad value for " + read.argument + ": " + read.value;
        break;
    }
    return result;
}

const char* SizeUsageText() {
    // Built on the first call and kept until the process ends, so the returned pointer stays valid
    // and callers must not free it.
    static const std::string text = MakeUsageText();
    return text.c_str();
}

} // namespace ZelCaptureSize
