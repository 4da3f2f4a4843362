// MessageText: the command's messages kept to one line whatever the names in them hold.
//
// A file name may hold any byte but "/" and NUL, a newline included; put into a message as it
// is, such a name splits the message or hides where the name ends. QuotedName writes such a name
// in double quotes with C escapes; names of printable characters stay as they are.
#ifndef ZELCAPTURE_MESSAGETEXT_H
#define ZELCAPTURE_MESSAGETEXT_H

#include <string>

namespace ZelCapture {

// name as it is when every byte is printable (a space or above, not DEL) and none is a double
// quote or a backslash; otherwise in double quotes, with \n, \t, \r, \", \\ and \xHH escapes.
std::string QuotedName(const std::string& name);

// text with every control character escaped (\n, \t, \r, \xHH): one line for any text.
std::string OneLine(const std::string& text);

} // namespace ZelCapture

#endif
