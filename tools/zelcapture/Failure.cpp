// The command's one-line failure message.
#include "Failure.h"

#include <cstdio>

namespace ZelCapture {

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "zelcapture: %s\n", message.c_str());
    return code;
}

} // namespace ZelCapture
