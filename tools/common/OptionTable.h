// The options of a command as one table: each row names an option, says whether and how it
// takes a value, what it sets and what its help says. The parser reads the command line against
// the table, and the usage text is made from it, so that an option's name is written once.
//
// Every command reads its line the same way: "-h" or "--help" anywhere asks for the usage text;
// an option that takes a value has it in the next argument or, for a "--" name, after '='
// ("--size=WxH"); an argument that does not start with '-' is an operand.
//
// Caveats:
// - The table is a static array of the command's; its texts are not copied.
// - Each command words its own messages from the fault the parser reports.
#ifndef ZELTOOLS_OPTIONTABLE_H
#define ZELTOOLS_OPTIONTABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace ZelTools {

// How an option takes its value.
enum class OptionValue {
    None,     // a flag: "--stats"
    Required, // "--size WxH" or "--size=WxH"
    Attached, // optional, and only after '=': "--progress" or "--progress=always"
    Count,    // optional: "--threads", "--threads=N", or "--threads N" when N is all digits
};

// How the usage line shows an option.
enum class OptionShown {
    Optional,    // in brackets: "[--layout LAYOUT]"
    Required,    // bare: "--size WxH"
    Alternative, // in the brackets of the row before, after '|': "[--full | --active]"
};

// What a row says of its option, apart from what it sets.
struct OptionText {
    const char* name;  // "--size"
    const char* alias; // a second name of the same option ("--output" for "-o"), or null
    const char* value; // the value's placeholder ("WxH"), or null for a flag
    OptionValue takes;
    OptionShown shown;
    const char* help; // what the option does, wrapped by the usage text
};

// A row of a command's table: its text and what it sets in the command's Target.
template <class Target> struct Option {
    OptionText text;
    // Sets what the option sets; value is null when none was given. False, with error set to
    // the value's fault (without the option's name), for a value it refuses.
    bool (*apply)(Target& target, const char* value, std::string& error);
};

// Why a command line was refused.
enum class ArgumentFault {
    None,
    UnknownOption,  // an option no row names (or an operand the command takes none of)
    MissingValue,   // the last argument is an option that needs a value
    RefusedValue,   // the row's apply refused the value
    RefusedOperand, // the command's operand reading refused it
};

// What the parser read: the usage text asked for, or the first fault.
struct ArgumentsRead {
    bool help = false;
    ArgumentFault fault = ArgumentFault::None;
    std::string argument; // the option's name as typed, or the operand, of the fault
    std::string value;    // the value refused
    std::string error;    // the apply's or the operand reading's message
};

// One argument read against the texts of a table: an option, its value, or an operand.
struct TableArgument {
    enum Kind { Help, Option, Operand, Unknown, MissingValue } kind = Operand;
    std::size_t row = 0; // of an Option
    std::string name;    // the option's name as typed (without "=VALUE"), or the operand
    bool hasValue = false;
    std::string value;
};

// Reads the argument at i (and a value after it), leaving i at the last argument read.
TableArgument ReadTableArgument(const std::vector<const OptionText*>& texts,
                                const std::vector<std::string>& arguments, std::size_t& i);

// The usage line: "usage: PROGRAM", then every option as its row shows it, wrapped at width
// with later lines under the first option.
std::string UsageLine(const char* program, const std::vector<const OptionText*>& texts,
                      std::size_t width);

// The option list of the usage text: each option's names and value from the third column, its
// help from the column after the longest names (but not beyond maxColumn), wrapped at width.
std::string OptionHelp(const std::vector<const OptionText*>& texts, std::size_t maxColumn,
                       std::size_t width);

// Pieces of text joined by one blank, wrapped at width between pieces: lines after the first
// start at indent, the first at column start (the text before it is the caller's). A piece
// longer than a line has a line of its own.
std::string WrapPieces(const std::vector<std::string>& pieces, std::size_t start,
                       std::size_t indent, std::size_t width);

// Text wrapped at width between its words, as WrapPieces wraps pieces.
std::string WrapWords(const std::string& text, std::size_t start, std::size_t indent,
                      std::size_t width);

// The texts of a table's rows, in its order.
template <class Target, std::size_t N>
std::vector<const OptionText*> TextsOf(const Option<Target> (&table)[N]) {
    std::vector<const OptionText*> texts;
    for (const Option<Target>& row : table)
        texts.push_back(&row.text);
    return texts;
}

// Reads arguments against table into target. Operands go to operand, or are unknown options
// when it is null. Stops at the first fault or at a request for help.
template <class Target, std::size_t N>
ArgumentsRead ReadArguments(const Option<Target> (&table)[N],
                            const std::vector<std::string>& arguments, Target& target,
                            bool (*operand)(Target&, const std::string&, std::string&) = nullptr) {
    const std::vector<const OptionText*> texts = TextsOf(table);
    ArgumentsRead read;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const TableArgument argument = ReadTableArgument(texts, arguments, i);
        read.argument = argument.name;
        read.value = argument.value;
        switch (argument.kind) {
        case TableArgument::Help:
            read.help = true;
            return read;
        case TableArgument::Option:
            if (!table[argument.row].apply(
                    target, argument.hasValue ? argument.value.c_str() : nullptr, read.error)) {
                read.fault = ArgumentFault::RefusedValue;
                return read;
            }
            break;
        case TableArgument::Operand:
            if (!operand) {
                read.fault = ArgumentFault::UnknownOption;
                return read;
            }
            if (!operand(target, argument.name, read.error)) {
                read.fault = ArgumentFault::RefusedOperand;
                return read;
            }
            break;
        case TableArgument::Unknown:
            read.fault = ArgumentFault::UnknownOption;
            return read;
        case TableArgument::MissingValue:
            read.fault = ArgumentFault::MissingValue;
            return read;
        }
    }
    read.argument.clear();
    read.value.clear();
    return read;
}

} // namespace ZelTools

#endif
