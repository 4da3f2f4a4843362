// zelcapturesize's command line: what the dialog opens on, and the one-line messages of lines
// it refuses.
#include "SizeOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ZelCaptureSize;

// Extraction with >> skips runs of whitespace, so an empty line gives an empty vector and no word
// is ever empty.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TEST(ZelCaptureSizeOptions, AcceptedLinesSetWhatTheDialogOpensOn) {
    // An empty list leaves each option at its default. ASSERT ends the test on a refusal, so the
    // values below are read only from an accepted line.
    const SizeParseResult defaults = ParseSizeArguments({});
    ASSERT_TRUE(defaults.ok) << defaults.error;
    EXPECT_EQ(defaults.options.width, 1000);
    EXPECT_EQ(defaults.options.height, 750);
    EXPECT_FLOAT_EQ(defaults.options.dpi, 96.0f);
    EXPECT_EQ(defaults.options.percent, 100);
    EXPECT_EQ(defaults.options.maxPixel, 30000);

    // One line mixes both ways to give a value, a separate word and "=", with a capital X in the
    // size, a fraction in the dpi and the accepted extremes 0 for --percent and 1000000000 for
    // --max.
    const SizeParseResult all =
        ParseSizeArguments(Words("--size 1200X900 --dpi=300.5 --percent 0 --max 1000000000"));
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(all.options.width, 1200);
    EXPECT_EQ(all.options.height, 900);
    EXPECT_FLOAT_EQ(all.options.dpi, 300.5f);
    EXPECT_EQ(all.options.percent, 0);
    EXPECT_EQ(all.options.maxPixel, 1000000000);

    EXPECT_TRUE(ParseSizeArguments(Words("--size 10x10 -h")).help);
}

TEST(ZelCaptureSizeOptions, RefusedLinesSayWhy) {
    // Messages must match exactly: the option's name, then the refused word as typed. A bare
    // 1000x750 counts as an unknown option, because a size is taken only after --size.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"--size", "missing value after --size"},
        {"--size 0x10", "bad value for --size: 0x10"},
        {"--size 10", "bad value for --size: 10"},
        {"--size 1000000001x10", "bad value for --size: 1000000001x10"},
        {"--dpi 0", "bad value for --dpi: 0"},
        {"--dpi 2e6", "bad value for --dpi: 2e6"},
        {"--dpi 96dpi", "bad value for --dpi: 96dpi"},
        {"--percent -1", "bad value for --percent: -1"},
        {"--max 0", "bad value for --max: 0"},
        {"--max 1e3", "bad value for --max: 1e3"},
        {"--bogus 1", "unknown option --bogus"},
        {"1000x750", "unknown option 1000x750"},
    };
    for (const auto& c : cases) {
        const SizeParseResult result = ParseSizeArguments(Words(c.line));
        EXPECT_FALSE(result.ok) << c.line;
        EXPECT_EQ(result.error, c.error) << c.line;
    }
}

} // namespace
