// The --help text of zelcapture: the options (from the table the parser reads), their defaults
// and the exit codes.
#ifndef ZELCAPTURE_USAGETEXT_H
#define ZELCAPTURE_USAGETEXT_H

namespace ZelCapture {

// The usage text printed by --help.
const char* UsageText();

} // namespace ZelCapture

#endif
