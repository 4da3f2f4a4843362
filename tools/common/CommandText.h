// The reading of command-line text that the commands share: case folding and name endings for
// output file names and unit suffixes.
#ifndef ZELTOOLS_COMMANDTEXT_H
#define ZELTOOLS_COMMANDTEXT_H

#include <string>

namespace ZelTools {

// The text with ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string Lower(std::string text);

// Whether text ends with end (also when the two are equal).
bool EndsWith(const std::string& text, const std::string& end);

} // namespace ZelTools

#endif
