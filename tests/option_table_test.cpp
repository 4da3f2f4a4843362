// The option table the commands share: how a command line is read against it, and the usage
// text made from it, on a small table with one option of each kind; the exit codes' paragraph.
#include "tools/common/ExitCodeText.h"
#include "tools/common/OptionTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ZelTools::ArgumentFault;
using ZelTools::OptionShown;
using ZelTools::OptionValue;

// What the small table's options set.
struct Line {
    bool flag = false;
    std::string name = "-";
    std::string count = "-"; // "none" when given without a count
    std::string mode = "-";  // "none" when given without a value
    std::vector<std::string> operands;
};

// The value as the row saw it: "none" for none.
std::string Seen(const char* value) {
    return value ? value : "none";
}

const ZelTools::Option<Line> kTable[] = {
    {{"--flag", nullptr, nullptr, OptionValue::None, OptionShown::Optional, "a flag"},
     [](Line& line, const char*, std::string&) {
         line.flag = true;
         return true;
     }},
    {{"-n", "--name", "NAME", OptionValue::Required, OptionShown::Required, "a name"},
     [](Line& line, const char* value, std::string& error) {
         line.name = value;
         error = "not a name";
         return line.name != "bad";
     }},
    {{"--count", nullptr, "N", OptionValue::Count, OptionShown::Optional, "a count"},
     [](Line& line, const char* value, std::string&) {
         line.count = Seen(value);
         return true;
     }},
    {{"--mode", nullptr, "fast", OptionValue::Attached, OptionShown::Alternative, "a mode"},
     [](Line& line, const char* value, std::string&) {
         line.mode = Seen(value);
         return true;
     }},
};

bool TakeOperand(Line& line, const std::string& operand, std::string& error) {
    line.operands.push_back(operand);
    error = "too many";
    return line.operands.size() < 3;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Each line's fault, the argument it names, and what the options set up to it.
TEST(OptionTable, LinesReadAgainstTheTable) {
    const struct {
        const char* line;
        ArgumentFault fault;
        const char* argument; // of the fault
        const char* name;
        const char* count;
        const char* mode;
        std::size_t operands;
    } cases[] = {
        {"--flag -n a", ArgumentFault::None, "", "a", "-", "-", 0},
        {"--name=a=b", ArgumentFault::None, "", "a=b", "-", "-", 0},
        {"--name a --name= x", ArgumentFault::None, "", "", "-", "-", 1},
        {"-n --help", ArgumentFault::None, "", "--help", "-", "-", 0},
        {"--count 12 x", ArgumentFault::None, "", "-", "12", "-", 1},
        {"--count x", ArgumentFault::None, "", "-", "none", "-", 1},
        {"--count -3", ArgumentFault::UnknownOption, "-3", "-", "none", "-", 0},
        {"--count=", ArgumentFault::None, "", "-", "", "-", 0},
        {"--mode fast", ArgumentFault::None, "", "-", "-", "none", 1},
        {"--mode=fast", ArgumentFault::None, "", "-", "-", "fast", 0},
        {"x y z", ArgumentFault::RefusedOperand, "z", "-", "-", "-", 3},
        {"--name", ArgumentFault::MissingValue, "--name", "-", "-", "-", 0},
        {"-n bad", ArgumentFault::RefusedValue, "-n", "bad", "-", "-", 0},
        {"--flag=1", ArgumentFault::UnknownOption, "--flag=1", "-", "-", "-", 0},
        {"-n=a", ArgumentFault::UnknownOption, "-n=a", "-", "-", "-", 0},
        {"--other=a", ArgumentFault::UnknownOption, "--other=a", "-", "-", "-", 0},
        {"-", ArgumentFault::UnknownOption, "-", "-", "-", "-", 0},
    };
    for (const auto& c : cases) {
        Line line;
        const ZelTools::ArgumentsRead read =
            ZelTools::ReadArguments(kTable, Words(c.line), line, TakeOperand);
        EXPECT_FALSE(read.help) << c.line;
        EXPECT_EQ(read.fault, c.fault) << c.line;
        EXPECT_EQ(read.argument, c.argument) << c.line;
        EXPECT_EQ(line.name, c.name) << c.line;
        EXPECT_EQ(line.count, c.count) << c.line;
        EXPECT_EQ(line.mode, c.mode) << c.line;
        EXPECT_EQ(line.operands.size(), c.operands) << c.line;
    }
    Line line;
    const ZelTools::ArgumentsRead refused = ZelTools::ReadArguments(kTable, Words("-n bad"), line);
    EXPECT_EQ(refused.value, "bad");
    EXPECT_EQ(refused.error, "not a name");
    // Without an operand reading, an operand is an argument the command does not know.
    EXPECT_EQ(ZelTools::ReadArguments(kTable, Words("x"), line).fault,
              ArgumentFault::UnknownOption);
    EXPECT_TRUE(
        ZelTools::ReadArguments(kTable, Words("--flag x --help --bogus"), line, TakeOperand).help);
}

// The usage line brackets what is optional and joins alternatives; the help sets every text
// in one column, except after names too long for it; both wrap at the width.
TEST(OptionTable, UsageTextComesFromTheTable) {
    const std::vector<const ZelTools::OptionText*> texts = ZelTools::TextsOf(kTable);
    EXPECT_EQ(ZelTools::UsageLine("cmd", texts, 80),
              "usage: cmd [--flag] -n NAME [--count [N] | --mode[=fast]]\n");
    EXPECT_EQ(ZelTools::UsageLine("cmd", texts, 30), "usage: cmd [--flag] -n NAME\n"
                                                     "           [--count [N] | --mode[=fast]]\n");
    EXPECT_EQ(ZelTools::OptionHelp(texts, 40, 80), "  --flag           a flag\n"
                                                   "  -n, --name NAME  a name\n"
                                                   "  --count [N]      a count\n"
                                                   "  --mode[=fast]    a mode\n");
    EXPECT_EQ(ZelTools::OptionHelp(texts, 14, 80), "  --flag      a flag\n"
                                                   "  -n, --name NAME  a name\n"
                                                   "  --count [N]  a count\n"
                                                   "  --mode[=fast]  a mode\n");
    EXPECT_EQ(ZelTools::WrapWords("one two  three four", 4, 2, 14), "one two\n  three four");
    EXPECT_EQ(ZelTools::WrapWords("unbreakablelongword x", 0, 2, 8), "unbreakablelongword\n  x");
}

// The numbers are the codes' own, each kept on the line of its meaning.
TEST(OptionTable, ExitCodesComeFromTheCodes) {
    EXPECT_EQ(ZelTools::ExitCodeText({{ZelTools::ExitOk, "done"},
                                      {ZelTools::ExitUsage, "bad command line"},
                                      {ZelTools::ExitLimit, "beyond a limit"}},
                                     40),
              "Exit codes: 0 done, 2 bad command line,\n"
              "6 beyond a limit.\n");
}

} // namespace
