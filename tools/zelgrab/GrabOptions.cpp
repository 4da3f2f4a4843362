// Command line of zelgrab.
#include "GrabOptions.h"

#include "tools/common/CommandText.h"

namespace ZelGrab {

namespace {

// The largest side a size may give; far beyond any screen.
const int kMaxSide = 100000;

// Sets the mode once; a second, different mode is an error.
bool SetKind(GrabParseResult& result, bool& kindGiven, GrabKind kind) {
    if (kindGiven && result.options.kind != kind) {
        result.error = std::string("--") + GrabKindName(result.options.kind) + " and --" +
                       GrabKindName(kind) + " cannot be combined";
        return false;
    }
    kindGiven = true;
    result.options.kind = kind;
    return true;
}

// The mode that a flag without a value selects, or null.
const GrabKind* ModeOfFlag(const std::string& flag) {
    static const struct {
        const char* flag;
        GrabKind kind;
    } kFlags[] = {{"--full", GrabKind::Full},
                  {"--active", GrabKind::Active},
                  {"--window", GrabKind::Window},
                  {"--region", GrabKind::Region},
                  {"--repeat", GrabKind::Repeat}};
    for (const auto& entry : kFlags)
        if (flag == entry.flag)
            return &entry.kind;
    return nullptr;
}

} // namespace

bool ParseGrabSize(const std::string& text, int& width, int& height, std::string& error) {
    if (ZelTools::ParseSizeText(text, kMaxSide, width, height) != ZelTools::SizeTextError::None) {
        error = "bad size '" + text + "': expected WxH, each side from 1 to 100000";
        return false;
    }
    return true;
}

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
    return "full";
}

GrabParseResult ParseGrabArguments(const std::vector<std::string>& arguments) {
    GrabParseResult result;
    GrabOptions& options = result.options;
    bool kindGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The value of an option that takes one, from the next argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                result.error = argument + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (argument == "-h" || argument == "--help") {
            result.help = true;
            result.ok = true;
            return result;
        } else if (const GrabKind* kind = ModeOfFlag(argument)) {
            if (!SetKind(result, kindGiven, *kind))
                return result;
        } else if (argument == "--fixed") {
            if (!SetKind(result, kindGiven, GrabKind::Fixed) || !value(text) ||
                !ParseGrabSize(text, options.fixedWidth, options.fixedHeight, result.error))
                return result;
        } else if (argument == "--frame") {
            options.frame = true;
        } else if (argument == "--cursor") {
            options.cursor = true;
        } else if (argument == "--format") {
            if (!value(text))
                return result;
            if (text == "rgba")
                options.layout = PixelLayout::Rgba;
            else if (text == "rgb")
                options.layout = PixelLayout::Rgb;
            else {
                result.error = "bad format '" + text + "': expected rgb or rgba";
                return result;
            }
        } else if (argument == "-o" || argument == "--output") {
            if (!value(options.output))
                return result;
            options.outputKind = OutputKindOf(options.output);
            if (options.outputKind == OutputKind::None) {
                result.error =
                    "bad output '" + options.output + "': the name must end in .png or .bmp";
                return result;
            }
        } else {
            result.error = "unknown argument '" + argument + "'";
            return result;
        }
    }
    if (options.output.empty()) {
        result.error = "no output file: give -o OUT.png or -o OUT.bmp";
        return result;
    }
    result.ok = true;
    return result;
}

const char* GrabUsageText() {
    return "usage: zelgrab [--full | --active | --window | --region | --fixed WxH | --repeat]\n"
           "               [--frame] [--cursor] [--format rgba|rgb] -o OUT.png|OUT.bmp\n"
           "\n"
           "Grabs pixels from the screen into a picture.\n"
           "\n"
           "  --full             the whole screen (default)\n"
           "  --active           the active window\n"
           "  --window           a window picked with the mouse: press the left button, move over\n"
           "                     the window (it is outlined) and release; the right button "
           "cancels\n"
           "  --region           a rectangle dragged with the left button, its size shown beside "
           "it\n"
           "  --fixed WxH        an area of WxH pixels that follows the pointer, placed by a "
           "click\n"
           "  --repeat           the last selection again (rectangle or window), without asking\n"
           "  --frame            leave a frame around the grabbed area for a moment\n"
           "  --cursor           draw the mouse cursor into the picture\n"
           "  --format rgba|rgb  pixel format of the picture (default rgba)\n"
           "  -o OUT.png|OUT.bmp output file; PNG or BMP by its name\n"
           "\n"
           "The last selection is kept in %APPDATA%\\ZelMMediaCapture\\zelgrab-last.txt.\n"
           "Exit codes: 0 done, 1 nothing grabbed (cancelled, empty, nothing to repeat),\n"
           "2 bad command line, 3 not enough memory, 5 output not writable.\n";
}

} // namespace ZelGrab
