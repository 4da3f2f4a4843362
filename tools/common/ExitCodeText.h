// The exit codes' paragraph of a command's usage text, made from the codes themselves so that
// the numbers it shows are the ones the command returns. Each command says what each of its
// codes means for it.
#ifndef ZELTOOLS_EXITCODETEXT_H
#define ZELTOOLS_EXITCODETEXT_H

#include "tools/common/ExitCode.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ZelTools {

// One code and what it means for the command.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning; // "done", "bad command line"
};

// "Exit codes: 0 done, 1 ..., 2 bad command line.", wrapped at width, ending with a newline.
std::string ExitCodeText(const std::vector<ExitCodeMeaning>& meanings, std::size_t width);

} // namespace ZelTools

#endif
