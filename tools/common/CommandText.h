// The reading of command-line text that the commands share: case folding and name endings for
// output file names and unit suffixes, and the one size grammar of every command.
#ifndef ZELTOOLS_COMMANDTEXT_H
#define ZELTOOLS_COMMANDTEXT_H

#include <string>

namespace ZelTools {

// The text with ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string Lower(std::string text);

// Whether text ends with end (also when the two are equal).
bool EndsWith(const std::string& text, const std::string& end);

// Why a size text was refused; each command words its own message from it.
enum class SizeTextError {
    None,           // read: width and height set
    NoSeparator,    // no 'x' or 'X' between the two sides
    NotWholeNumber, // a side is empty or not plain decimal digits (a leading '-' aside)
    BelowOne,       // a side is 0 or negative
    AboveMaximum,   // a side is larger than the command's bound
};

// Reads a size "WxH": W and H whole decimal numbers (digits only: no sign, blank or exponent),
// separated by one 'x' or 'X', each from 1 to maxSide. The same grammar for every command; each
// passes its own bound. width and height are left alone unless the text is read.
SizeTextError ParseSizeText(const std::string& text, int maxSide, int& width, int& height);

} // namespace ZelTools

#endif
