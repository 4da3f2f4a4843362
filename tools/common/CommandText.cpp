// The reading of command-line text that the commands share.
#include "tools/common/CommandText.h"

#include <cctype>
#include <climits>

namespace ZelTools {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

namespace {

// One side of a size: an optional '-' (read only to say the side is below one), then digits.
SizeTextError ParseSide(const std::string& text, int maxSide, int& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    if (start == text.size())
        return SizeTextError::NotWholeNumber;
    long long parsed = 0;
    bool overflow = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return SizeTextError::NotWholeNumber;
        // Saturates rather than overflows, so that long digit strings stay above the bound.
        if (!overflow)
            parsed = parsed * 10 + (text[i] - '0');
        overflow = overflow || parsed > INT_MAX;
    }
    if (negative || parsed < 1)
        return SizeTextError::BelowOne;
    if (overflow || parsed > maxSide)
        return SizeTextError::AboveMaximum;
    value = static_cast<int>(parsed);
    return SizeTextError::None;
}

} // namespace

SizeTextError ParseSizeText(const std::string& text, int maxSide, int& width, int& height) {
    const std::size_t at = text.find_first_of("xX");
    if (at == std::string::npos)
        return SizeTextError::NoSeparator;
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
