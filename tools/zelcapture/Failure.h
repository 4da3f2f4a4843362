// The command's one-line failure message on standard error.
#ifndef ZELCAPTURE_FAILURE_H
#define ZELCAPTURE_FAILURE_H

#include <string>

namespace ZelCapture {

// Prints "zelcapture: MESSAGE" on standard error and returns code, the run's exit code.
int Fail(int code, const std::string& message);

} // namespace ZelCapture

#endif
