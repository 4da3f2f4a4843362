// Command line of zelgrab: its options, their parsing and the usage text.
//
// Everything here is pure, so that tests can call it: the command (ZelGrab.cpp) turns the parsed
// options into grabber calls. The options are one table (GrabOptions.cpp) that the parser reads
// and the usage text is made from.
//
// Caveats:
// - One mode at most; --repeat is a mode of its own and takes no size.
// - The output kind follows the file name's ending (.png or .bmp, any case, after a name).
#ifndef ZELGRAB_GRABOPTIONS_H
#define ZELGRAB_GRABOPTIONS_H

#include "tools/common/ExitCode.h"
#include "tools/common/OutputKind.h"

#include <string>
#include <vector>

namespace ZelGrab {

// Exit codes of the command: the commands' shared set.
using ZelTools::ExitCode;
using ZelTools::ExitConsoleGone;
using ZelTools::ExitFailed;
using ZelTools::ExitInterrupted;
using ZelTools::ExitMemory;
using ZelTools::ExitOk;
using ZelTools::ExitOutput;
using ZelTools::ExitUsage;

// What to grab.
enum class GrabKind { Full, Active, Window, Region, Fixed, Repeat };
// The picture formats, by the output file's ending: the commands' shared set, of which zelgrab
// writes PNG and BMP.
using ZelTools::OutputKind;
enum class PixelLayout { Rgba, Rgb };

struct GrabOptions {
    GrabKind kind = GrabKind::Full;
    int fixedWidth = 0;
    int fixedHeight = 0;
    bool frame = false;
    bool cursor = false;
    PixelLayout layout = PixelLayout::Rgba;
    std::string output;
    OutputKind outputKind = OutputKind::None;
};

struct GrabParseResult {
    bool ok = false;
    bool help = false;
    std::string error; // one line, without the program name
    GrabOptions options;
};

// Parses the arguments after the program name.
GrabParseResult ParseGrabArguments(const std::vector<std::string>& arguments);

// "WxH" with both sides positive integers of at most 100000.
bool ParseGrabSize(const std::string& text, int& width, int& height, std::string& error);

// PNG or BMP by the name's ending; None for anything else, the other picture kinds included.
OutputKind OutputKindOf(const std::string& path);

// The name of a mode as the command line and the state file spell it ("full", "region", ...).
const char* GrabKindName(GrabKind kind);

// The usage text, ending with a newline.
const char* GrabUsageText();

} // namespace ZelGrab

#endif
