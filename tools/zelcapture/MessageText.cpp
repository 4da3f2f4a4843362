// The command's messages kept to one line.
#include "MessageText.h"

#include <cstdio>

namespace ZelCapture {

namespace {

// Takes an unsigned byte so that UTF-8 bytes of 0x80 and above don't turn negative and pass for
// control characters.
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// Appends the escape of a control character.
void AppendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    // Four characters and the NUL, such as \x1b for the escape character.
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

} // namespace

std::string QuotedName(const std::string& name) {
    bool plain = true;
    for (unsigned char byte : name)
        plain = plain && !IsControl(byte) && byte != '"' && byte != '\\';
    if (plain)
        return name;
    std::string out = "\"";
    // Quotes and backslashes are escaped too, so the closing quote is unambiguous: a"b becomes
    // "a\"b".
    for (unsigned char byte : name) {
        if (IsControl(byte))
            AppendEscaped(out, byte);
        else if (byte == '"' || byte == '\\')
            out += {'\\', static_cast<char>(byte)};
        else
            out += static_cast<char>(byte);
    }
    return out + "\"";
}

// Quotes and backslashes pass unchanged, so a name already written by QuotedName is not escaped a
// second time.
std::string OneLine(const std::string& text) {
    std::string out;
    for (unsigned char byte : text) {
        if (IsControl(byte))
            AppendEscaped(out, byte);
        else
            out += static_cast<char>(byte);
    }
    return out;
}

} // namespace ZelCapture
