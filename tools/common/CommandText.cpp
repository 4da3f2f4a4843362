// The reading of command-line text that the commands share.
#include "tools/common/CommandText.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace ZelTools {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps UTF-8 bytes, negative where char is signed, within the range
    // std::tolower accepts.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction after it would wrap round for a text
    // shorter than end.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

NumberTextError ParseWholeNumber(const std::string& text, long long minimum, long long maximum,
                                 long long& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Holds for an empty text and for a lone sign, so at least one character is left for the loop.
    if (start == text.size())
        return NumberTextError::NotANumber;
    // A number beyond a long long is beyond every bound: it is read no further.
    long long magnitude = 0;
    bool beyond = false;
    // The scan goes on after the number has outgrown a long long, so a later stray character still
    // makes the text NotANumber rather than out of bounds.
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return NumberTextError::NotANumber;
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With magnitude
        // 922337203685477580, a digit 7 gives exactly LLONG_MAX and passes, while for a digit 8
        // the quotient drops to 922337203685477579 and beyond is set. Once set it stays set and
        // magnitude is left as it was.
        beyond = beyond || magnitude > (LLONG_MAX - digit) / 10;
        if (!beyond)
            magnitude = magnitude * 10 + digit;
    }
    if (beyond)
        return negative ? NumberTextError::BelowMinimum : NumberTextError::AboveMaximum;
    const long long parsed = negative ? -magnitude : magnitude;
    if (parsed < minimum)
        return NumberTextError::BelowMinimum;
    if (parsed > maximum)
        return NumberTextError::AboveMaximum;
    value = parsed;
    return NumberTextError::None;
}

NumberTextError ParseInt(const std::string& text, int minimum, int maximum, int& value) {
    long long parsed = 0;
    const NumberTextError error = ParseWholeNumber(text, minimum, maximum, parsed);
    // The bounds passed on are ints, so a parsed value that was accepted always fits the cast.
    if (error == NumberTextError::None)
        value = static_cast<int>(parsed);
    return error;
}

namespace {

// Whether text is a decimal number of the grammar: sign, digits and point, exponent.
bool IsDecimalText(const std::string& text) {
    std::size_t i = 0;
    // Moves the shared i past a run of digits and returns how many there were, so the caller can
    // tell an empty run.
    auto digits = [&]() {
        const std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together: "5." and ".5" each have one and
    // pass, "." has none and fails.
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left after the exponent, such as a blank or a unit, refuses the text.
    return i == text.size();
}

} // namespace

bool ParseDecimal(const std::string& text, double& value) {
    if (!IsDecimalText(text))
        return false;
    // The reading itself knows no '+' and no locale.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double parsed = 0.0;
    // The grammar check has already shown that the whole text is a number, so only the range is
    // left to test: "1e999" comes back with an error code. The same check guarantees that text[0]
    // exists.
    const std::from_chars_result read = std::from_chars(first, text.data() + text.size(), parsed);
    if (read.ec != std::errc() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseDecimal(const std::string& text, float& value) {
    double parsed = 0.0;
    // The range is tested before the cast, because converting a double beyond a float's range is
    // undefined.
    if (!ParseDecimal(text, parsed) || std::fabs(parsed) > FLT_MAX)
        return false;
    value = static_cast<float>(parsed);
    return true;
}

namespace {

// One side of a size, a whole number from 1 to maxSide, with the size's kinds of error.
SizeTextError ParseSide(const std::string& text, int maxSide, int& value) {
    // With a minimum of 1, both 0 and negative numbers arrive as BelowMinimum.
    switch (ParseInt(text, 1, maxSide, value)) {
    case NumberTextError::None:
        return SizeTextError::None;
    case NumberTextError::NotANumber:
        return SizeTextError::NotWholeNumber;
    case NumberTextError::BelowMinimum:
        return SizeTextError::BelowOne;
    case NumberTextError::AboveMaximum:
        break;
    }
    return SizeTextError::AboveMaximum;
}

} // namespace

SizeTextError ParseSizeText(const std::string& text, int maxSide, int& width, int& height) {
    // Splits at the first separator only: "1x2x3" leaves "2x3" as the second side, which is
    // refused as not a whole number.
    const std::size_t at = text.find_first_of("xX");
    if (at == std::string::npos)
        return SizeTextError::NoSeparator;
    // Both sides are read into locals, so a good width followed by a bad height leaves the
    // caller's values untouched.
    int w = 0, h = 0;
    SizeTextError error = ParseSide(text.substr(0, at), maxSide, w);
    if (error == SizeTextError::None)
        error = ParseSide(text.substr(at + 1), maxSide, h);
    if (error != SizeTextError::None)
        return error;
    width = w;
    height = h;
    return SizeTextError::None;
}

} // namespace ZelTools
