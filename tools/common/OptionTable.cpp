// Reading a command line against a command's option table, and the usage text made from it.
#include "tools/common/OptionTable.h"

#include <algorithm>

namespace ZelTools {

namespace {

// The largest std::size_t, which no index into a table can reach.
const std::size_t kNoRow = static_cast<std::size_t>(-1);

// The row naming name (by its name or its alias), or kNoRow.
std::size_t FindRow(const std::vector<const OptionText*>& texts, const std::string& name) {
    // The first matching row wins, so a name repeated further down a table is never reached.
    for (std::size_t row = 0; row < texts.size(); ++row) {
        const OptionText& text = *texts[row];
        if (name == text.name || (text.alias && name == text.alias))
            return row;
    }
    return kNoRow;
}

// Whether text is a count: digits and nothing else.
bool AllDigits(const std::string& text) {
    // The empty text needs its own test, as the search finds no offending character in it. A sign
    // is not a digit, so "-4" is no count.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// An option's value as the usage text shows it after the name: " WxH", "[=always]", " [N]".
std::string ValueShown(const OptionText& text) {
    if (!text.value)
        return std::string();
    switch (text.takes) {
    case OptionValue::None:
        break;
    case OptionValue::Required:
        return std::string(" ") + text.value;
    case OptionValue::Attached:
        return std::string("[=") + text.value + "]";
    case OptionValue::Count:
        return std::string(" [") + text.value + "]";
    }
    return std::string();
}

// The words of text, as blanks separate them.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        const std::size_t end = text.find(' ', start);
        // When no blank follows, end is npos and is passed as the length, which takes the rest of
        // the text. Runs of blanks yield no empty words, since each search starts from the next
        // non-blank.
        words.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    return words;
}

} // namespace

TableArgument ReadTableArgument(const std::vector<const OptionText*>& texts,
                                const std::vector<std::string>& arguments, std::size_t& i) {
    TableArgument read;
    read.name = arguments[i];
    // Tested before the table is searched, so a row named "-h" or "--help" would never be found.
    if (read.name == "-h" || read.name == "--help") {
        read.kind = TableArgument::Help;
        return read;
    }
    // An empty argument is an operand too; a lone "-" is not, and is looked up like an option.
    if (read.name.empty() || read.name[0] != '-')
        return read; // an operand
    read.row = FindRow(texts, read.name);
    const std::size_t equals = read.name.find('=');
    // Only when the whole argument names no row is it split at its first '='. "--size=800x600" has
    // it at 6, giving the name "--size" and the value "800x600". A flag given a value, or a
    // single-dash name with '=', drops through to Unknown.
    if (read.row == kNoRow && read.name.rfind("--", 0) == 0 && equals != std::string::npos) {
        const std::size_t row = FindRow(texts, read.name.substr(0, equals));
        if (row != kNoRow && texts[row]->takes != OptionValue::None) {
            read.kind = TableArgument::Option;
            read.row = row;
            read.hasValue = true;
            // The value is copied out before the name is cut short, as both come from the same
            // string. "--size=" gives an empty value with hasValue set, which differs from no
            // value at all.
            read.value = read.name.substr(equals + 1);
            read.name.resize(equals);
            return read;
        }
    }
    if (read.row == kNoRow) {
        read.kind = TableArgument::Unknown;
        return read;
    }
    read.kind = TableArgument::Option;
    const bool another = i + 1 < arguments.size();
    switch (texts[read.row]->takes) {
    case OptionValue::None:
    // An Attached value was already handled with the '=' above; here the option stands alone and
    // the next argument is left unread.
    case OptionValue::Attached:
        break;
    case OptionValue::Required:
        if (!another) {
            read.kind = TableArgument::MissingValue;
            break;
        }
        read.hasValue = true;
        // Advancing the caller's i keeps the value from being read again as an argument. It is
        // taken whatever it looks like, even when it starts with '-'.
        read.value = arguments[++i];
        break;
    case OptionValue::Count:
        // Anything but a count after the option is the next argument of its own.
        if (another && AllDigits(arguments[i + 1])) {
            read.hasValue = true;
            read.value = arguments[++i];
        }
        break;
    }
    return read;
}

std::string UsageLine(const char* program, const std::vector<const OptionText*>& texts,
                      std::size_t width) {
    std::vector<std::string> items;
    for (const OptionText* text : texts) {
        const std::string item = text->name + ValueShown(*text);
        // An alternative joins the item before it only if that ends in a bracket; otherwise, or as
        // the first row, it gets brackets of its own.
        const bool joins =
            text->shown == OptionShown::Alternative && !items.empty() && items.back().back() == ']';
        // Inserts before the closing bracket: "[--full]" becomes "[--full | --active]".
        if (joins)
            items.back().insert(items.back().size() - 1, " | " + item);
        else if (text->shown == OptionShown::Required)
            items.push_back(item);
        else
            items.push_back("[" + item + "]");
    }
    const std::string head = std::string("usage: ") + program + " ";
    // The head's length is both the starting column and the indent, which lines up the later lines
    // under the first option.
    return head + WrapPieces(items, head.size(), head.size(), width) + "\n";
}

std::string OptionHelp(const std::vector<const OptionText*>& texts, std::size_t maxColumn,
                       std::size_t width) {
    std::vector<std::string> labels;
    std::size_t column = 0;
    for (const OptionText* text : texts) {
        std::string label = "  " + std::string(text->name);
        if (text->alias)
            label += std::string(", ") + text->alias;
        label += ValueShown(*text);
        // The two added columns are the least gap between a label and its help.
        column = std::max(column, label.size() + 2);
        labels.push_back(label);
    }
    column = std::min(column, maxColumn);
    std::string help;
    for (std::size_t row = 0; row < texts.size(); ++row) {
        std::string line = labels[row];
        // With column 24, a label of 10 characters is padded by 14 blanks. One of 23 gets just
        // two, so its help starts at 25 while its later lines still start at 24.
        line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : "  ";
        help += line + WrapWords(texts[row]->help, line.size(), column, width) + "\n";
    }
    return help;
}

std::string WrapPieces(const std::vector<std::string>& pieces, std::size_t start,
                       std::size_t indent, std::size_t width) {
    std::string wrapped;
    std::size_t column = start;
    bool lineEmpty = true;
    for (const std::string& piece : pieces) {
        // The 1 is the joining blank. At width 10, pieces of 4 and 5 characters fill a line
        // exactly (4 + 1 + 5), and a further piece of 1 would reach 12 and wraps. The lineEmpty
        // test keeps an overlong piece from causing an endless run of empty lines: it is written
        // where it stands. Blanks inside a piece are never break points.
        if (!lineEmpty && column + 1 + piece.size() > width) {
            wrapped += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            wrapped += ' ';
            ++column;
        }
        wrapped += piece;
        column += piece.size();
        lineEmpty = false;
    }
    return wrapped;
}

std::string WrapWords(const std::string& text, std::size_t start, std::size_t indent,
                      std::size_t width) {
    return WrapPieces(Words(text), start, indent, width);
}

} // namespace ZelTools
