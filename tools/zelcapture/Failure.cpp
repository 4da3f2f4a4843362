// The command's one-line failure message.
#include "Failure.h"

#include "MessageText.h"

#include <cstdio>

namespace ZelCapture {

int Fail(int code, const std::string& message) {
    // One line whatever the message carries (a name with a newline, a library's text).
    std::fprintf(stderr, "zelcapture: %s\n", OneLine(message).c_str());
    return code;
}

} // namespace ZelCapture
