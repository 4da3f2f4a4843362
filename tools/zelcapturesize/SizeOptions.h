// Command line of zelcapturesize: the size, resolution, percentage and bound the capture size
// dialog opens on, their parsing and the usage text.
//
// Everything here is pure, so that tests can call it: the command (main.cpp) opens the dialog
// on the parsed options.
//
// Caveats:
// - Every option takes a value; sizes and counts go up to kMaxValue.
#ifndef ZELCAPTURESIZE_SIZEOPTIONS_H
#define ZELCAPTURESIZE_SIZEOPTIONS_H

#include <string>
#include <vector>

namespace ZelCaptureSize {

// The largest side and count the options take.
const int kMaxValue = 1000000000;

// What the dialog opens on.
struct SizeOptions {
    int width = 1000;
    int height = 750;
    float dpi = 96.0f;    // pixels per inch
    int percent = 100;    // of the reference size that width x height is; 0: it is the reference
    int maxPixel = 30000; // the longer side of the reference, at most
};

struct SizeParseResult {
    bool ok = false;
    bool help = false;
    std::string error; // one line, without the program name
    SizeOptions options;
};

// Parses the arguments after the program name.
SizeParseResult ParseSizeArguments(const std::vector<std::string>& arguments);

// The usage text, ending with a newline.
const char* SizeUsageText();

} // namespace ZelCaptureSize

#endif
