// The command-line text helpers the commands share: case folding and name endings, as the
// output kinds and unit suffixes of every command read them, and the one size grammar.
#include "tools/common/CommandText.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandText, EndingsAndCaseFolding) {
    const struct {
        const char* text;
        const char* end;
        bool ends;
    } cases[] = {
        {"picture.png", ".png", true},  {".png", ".png", true}, {"png", ".png", false},
        {"picture.PNG", ".png", false}, {"", "", true},         {"", "x", false},
        {"512mib", "mib", true},        {"512m", "mib", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelTools::EndsWith(c.text, c.end), c.ends) << c.text << " / " << c.end;
    EXPECT_EQ(ZelTools::Lower("Picture.PNG"), "picture.png");
    // Bytes outside ASCII (UTF-8 names) are left as they are.
    EXPECT_EQ(ZelTools::Lower("\xC3\x84RGER.BMP"), "\xC3\x84rger.bmp");
}

// Every command reads sizes through this one grammar, each with its own bound; the error kind
// picks the command's message, so it must name the first fault found.
TEST(CommandText, SizesReadOrSayWhy) {
    using E = ZelTools::SizeTextError;
    const struct {
        const char* text;
        int maxSide;
        E error;
        int width, height;
    } cases[] = {
        {"600x400", 100000, E::None, 600, 400},
        {"1X1", 100000, E::None, 1, 1},
        {"007x08", 100000, E::None, 7, 8},
        {"100000x100000", 100000, E::None, 100000, 100000},
        {"2147483647x1", 2147483647, E::None, 2147483647, 1},
        {"100001x10", 100000, E::AboveMaximum, 0, 0},
        {"10x100001", 100000, E::AboveMaximum, 0, 0},
        {"2147483648x1", 2147483647, E::AboveMaximum, 0, 0},
        {"99999999999999999999x1", 2147483647, E::AboveMaximum, 0, 0},
        {"0x400", 100000, E::BelowOne, 0, 0},
        {"600x0", 100000, E::BelowOne, 0, 0},
        {"-600x400", 100000, E::BelowOne, 0, 0},
        {"600", 100000, E::NoSeparator, 0, 0},
        {"", 100000, E::NoSeparator, 0, 0},
        {"16000*10667", 100000, E::NoSeparator, 0, 0},
        {"600x", 100000, E::NotWholeNumber, 0, 0},
        {"x400", 100000, E::NotWholeNumber, 0, 0},
        {"-x400", 100000, E::NotWholeNumber, 0, 0},
        {"600x400x3", 100000, E::NotWholeNumber, 0, 0},
        {"+600x400", 100000, E::NotWholeNumber, 0, 0},
        {"6e2x400", 100000, E::NotWholeNumber, 0, 0},
        {"600 x 400", 100000, E::NotWholeNumber, 0, 0},
        {" 600x400", 100000, E::NotWholeNumber, 0, 0},
        {"600x400 ", 100000, E::NotWholeNumber, 0, 0},
    };
    for (const auto& c : cases) {
        // A refused text leaves the size as it was.
        int width = 0, height = 0;
        EXPECT_EQ(ZelTools::ParseSizeText(c.text, c.maxSide, width, height), c.error) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
    }
}

} // namespace
