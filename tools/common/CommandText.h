// The reading of command-line text that the commands share: case folding and name endings for
// output file names and unit suffixes, and the one grammar of whole numbers, decimal numbers and
// sizes of every command.
//
// Caveats:
// - Numbers are read as the C locale writes them, whatever locale the process runs in: digits
//   and a '.' point, never a ',' and never blanks, hexadecimal, infinity or NaN.
#ifndef ZELTOOLS_COMMANDTEXT_H
#define ZELTOOLS_COMMANDTEXT_H

#include <string>

namespace ZelTools {

// The text with ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string Lower(std::string text);

// Whether text ends with end (also when the two are equal).
bool EndsWith(const std::string& text, const std::string& end);

// Why a number text was refused; each command words its own message from it.
enum class NumberTextError {
    None,         // read: the value set
    NotANumber,   // empty, or not of the grammar
    BelowMinimum, // smaller than the caller's minimum
    AboveMaximum, // larger than the caller's maximum
};

// Reads a whole number: an optional '+' or '-', then decimal digits (leading zeros allowed) and
// nothing else, from minimum to maximum. Digit strings too long for any bound read as beyond
// it. value is left alone unless the text is read.
NumberTextError ParseWholeNumber(const std::string& text, long long minimum, long long maximum,
                                 long long& value);

// ParseWholeNumber into an int.
NumberTextError ParseInt(const std::string& text, int minimum, int maximum, int& value);

// Reads a decimal number: an optional '+' or '-', digits with an optional '.' and fraction (at
// least one digit in all), an optional exponent ('e' or 'E', an optional sign, digits), and
// nothing else. False, leaving value alone, for anything else, and for numbers a double cannot
// hold (beyond its range, or so small they would read as 0).
bool ParseDecimal(const std::string& text, double& value);

// ParseDecimal into a float: also false for numbers beyond a float's range.
bool ParseDecimal(const std::string& text, float& value);

// Why a size text was refused; each command words its own message from it.
enum class SizeTextError {
    None,           // read: width and height set
    NoSeparator,    // no 'x' or 'X' between the two sides
    NotWholeNumber, // a side is empty or not a whole number
    BelowOne,       // a side is 0 or negative
    AboveMaximum,   // a side is larger than the command's bound
};

// Reads a size "WxH": W and H whole numbers as ParseWholeNumber reads them, separated by one
// 'x' or 'X', each from 1 to maxSide. The same grammar for every command; each
// passes its own bound. width and height are left alone unless the text is read.
SizeTextError ParseSizeText(const std::string& text, int maxSide, int& width, int& height);

} // namespace ZelTools

#endif
