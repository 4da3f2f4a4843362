// Command line of zelgrab.
#include "GrabOptions.h"

#include "tools/common/CommandText.h"
#include "tools/common/ExitCodeText.h"
#include "tools/common/OptionTable.h"

namespace ZelGrab {

namespace {

// The largest side a size may give; far beyond any screen.
const int kMaxSide = 100000;

using ZelTools::OptionShown;
using ZelTools::OptionValue;

// What the options set, and whether a mode was given yet.
struct GrabLine {
    GrabOptions options;
    // Needed beside options.kind, which holds a mode from the start and so cannot tell a default
    // from a mode given on the command line.
    bool kindGiven = false;
};

// Sets the mode once; a second, different mode is an error.
bool SetKind(GrabLine& line, GrabKind kind, std::string& error) {
    // Repeating the same mode is accepted, so --fixed may come twice. With --full and then
    // --region the kinds differ, and the message reads "--full and --region cannot be combined".
    if (line.kindGiven && line.options.kind != kind) {
        // The message is made by putting two dashes before GrabKindName, so those names have to
        // match the option names in kOptions.
        error = std::string("--") + GrabKindName(line.options.kind) + " and --" +
                GrabKindName(kind) + " cannot be combined";
        return false;
    }
    line.kindGiven = true;
    line.options.kind = kind;
    return true;
}

// The mode is set before the size is read: after --region, a --fixed is refused for the conflict
// and its size is never parsed. A bad size leaves the mode set, but the reader still returns
// false.
bool ReadFixed(GrabLine& line, const char* value, std::string& error) {
    return SetKind(line, GrabKind::Fixed, error) &&
           ParseGrabSize(value, line.options.fixedWidth, line.options.fixedHeight, error);
}

bool ReadFormat(GrabLine& line, const char* value, std::string& error) {
    const std::string text = value;
    // The comparison is exact, so RGB in capitals is refused.
    if (text != "rgba" && text != "rgb") {
        error = "bad format '" + text + "': expected rgb or rgba";
        return false;
    }
    line.options.layout = text == "rgba" ? PixelLayout::Rgba : PixelLayout::Rgb;
    return true;
}

bool ReadOutput(GrabLine& line, const char* value, std::string& error) {
    line.options.output = value;
    // The name alone decides the file format; there is no separate option for it. Path and kind
    // are stored together so that they cannot disagree.
    line.options.outputKind = OutputKindOf(value);
    if (line.options.outputKind == OutputKind::None) {
        error = std::string("bad output '") + value + "': the name must end in .png or .bmp";
        return false;
    }
    return true;
}

// The options of zelgrab, in the order the usage text shows them.
const ZelTools::Option<GrabLine> kOptions[] = {
    {{"--full", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "the whole screen (default)"},
     [](GrabLine& line, const char*, std::string& error) {
         // Full is the default, yet giving it still goes through SetKind: --full --region is a
         // conflict, while --region alone is not.
         return SetKind(line, GrabKind::Full, error);
     }},
    {{"--active", nullptr, nullptr, OptionValue::None, OptionShown::Alternative,
      "the active window"},
     [](GrabLine& line, const char*, std::string& error) {
         return SetKind(line, GrabKind::Active, error);
     }},
    {{"--window", nullptr, nullptr, OptionValue::None, OptionShown::Alternative,
      "a window picked with the mouse: press the left button, move over the window (it is "
      "outlined) and release; the right button cancels"},
     [](GrabLine& line, const char*, std::string& error) {
         return SetKind(line, GrabKind::Window, error);
     }},
    {{"--region", nullptr, nullptr, OptionValue::None, OptionShown::Alternative,
      "a rectangle dragged with the left button, its size shown beside it"},
     [](GrabLine& line, const char*, std::string& error) {
         return SetKind(line, GrabKind::Region, error);
     }},
    {{"--fixed", nullptr, "WxH", OptionValue::Required, OptionShown::Alternative,
      "an area of WxH pixels that follows the pointer, placed by a click"},
     ReadFixed},
    {{"--repeat", nullptr, nullptr, OptionValue::None, OptionShown::Alternative,
      "the last selection again (rectangle or window), without asking"},
     [](GrabLine& line, const char*, std::string& error) {
         return SetKind(line, GrabKind::Repeat, error);
     }},
    {{"--frame", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "leave a frame around the grabbed area for a moment"},
     [](GrabLine& line, const char*, std::string&) {
         // Frame and cursor bypass SetKind, so they combine with whichever mode is chosen.
         line.options.frame = true;
         return true;
     }},
    {{"--cursor", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "draw the mouse cursor into the picture"},
     [](GrabLine& line, const char*, std::string&) {
         line.options.cursor = true;
         return true;
     }},
    {{"--format", nullptr, "rgba|rgb", OptionValue::Required, OptionShown::Optional,
      "pixel format of the picture (default rgba)"},
     ReadFormat},
    {{"-o", "--output", "OUT.png|OUT.bmp", OptionValue::Required, OptionShown::Required,
      "output file; PNG or BMP by its name"},
     ReadOutput},
};

// Columns of the usage text, and the furthest column an option's help starts at.
const std::size_t kWidth = 88;
const std::size_t kHelpColumn = 21;

std::string MakeUsageText() {
    // The same table drives ReadArguments, so a row added to kOptions shows up in both the parser
    // and the help.
    const std::vector<const ZelTools::OptionText*> texts = ZelTools::TextsOf(kOptions);
    return ZelTools::UsageLine("zelgrab", texts, kWidth) +
           "\n"
           "Grabs pixels from the screen into a picture.\n"
           "\n" +
           ZelTools::OptionHelp(texts, kHelpColumn, kWidth) +
           "\n"
           "The last selection is kept in %APPDATA%\\ZelMMediaCapture\\zelgrab-last.txt.\n" +
           ZelTools::ExitCodeText(
               {{ExitOk, "done"},
                {ExitFailed, "nothing grabbed (cancelled, empty, nothing to repeat)"},
                {ExitUsage, "bad command line"},
                {ExitMemory, "not enough memory"},
                {ExitOutput, "output not writable"}},
               kWidth);
}

} // namespace

// Also declared for use outside the option table. The 100000 in the message repeats kMaxSide as
// text, so the two have to change together.
bool ParseGrabSize(const std::string& text, int& width, int& height, std::string& error) {
    if (ZelTools::ParseSizeText(text, kMaxSide, width, height) != ZelTools::SizeTextError::None) {
        error = "bad size '" + text + "': expected WxH, each side from 1 to 100000";
        return false;
    }
    return true;
}

// Narrows the shared lookup to the two formats this command offers. Another kind that lookup may
// return becomes None, which ReadOutput turns into an error.
OutputKind OutputKindOf(const std::string& path) {
    const OutputKind kind = ZelTools::OutputKindOf(path);
    return kind == OutputKind::Png || kind == OutputKind::Bmp ? kind : OutputKind::None;
}

const char* GrabKindName(GrabKind kind) {
    switch (kind) {
    case GrabKind::Full:
        return "full";
    case GrabKind::Active:
        return "active";
    case GrabKind::Window:
        return "window";
    case GrabKind::Region:
        return "region";
    case GrabKind::Fixed:
        return "fixed";
    case GrabKind::Repeat:
        return "repeat";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can still warn when a new mode lacks a case.
    return "full";
}

// Arguments are read into a GrabLine, which carries the mode bookkeeping, and only its options
// reach the caller. The result holds either ok or a one-line error.
GrabParseResult ParseGrabArguments(const std::vector<std::string>& arguments) {
    GrabParseResult result;
    GrabLine line;
    const ZelTools::ArgumentsRead read = ZelTools::ReadArguments(kOptions, arguments, line);
    // Copied before the faults are looked at, so on failure the options may be partly filled;
    // callers have to test ok first.
    result.options = line.options;
    // Help returns ahead of the fault switch and the output check, so --help works without -o. It
    // also sets ok, so callers have to look at help before starting a grab.
    if (read.help) {
        result.help = true;
        result.ok = true;
        return result;
    }
    switch (read.fault) {
    case ZelTools::ArgumentFault::None:
        break;
    case ZelTools::ArgumentFault::UnknownOption:
    case ZelTools::ArgumentFault::RefusedOperand:
        result.error = "unknown argument '" + read.argument + "'";
        return result;
    case ZelTools::ArgumentFault::MissingValue:
        result.error = read.argument + " needs a value";
        return result;
    // The text comes from the reader that refused, as in the conflict of two modes or a bad size.
    // A reader that returns false therefore has to fill its error string, or the user gets an
    // empty message.
    case ZelTools::ArgumentFault::RefusedValue:
        result.error = read.error;
        return result;
    }
    // Checked once the whole line is read, so -o may stand anywhere among the arguments.
    if (result.options.output.empty()) {
        result.error = "no output file: give -o OUT.png or -o OUT.bmp";
        return result;
    }
    result.ok = true;
    return result;
}

const char* GrabUsageText() {
    // Made once, on the first call; the static string owns the text, so the pointer outlives the
    // call.
    static const std::string text = MakeUsageText();
    return text.c_str();
}

} // namespace ZelGrab
