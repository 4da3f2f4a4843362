// The command-line text helpers the commands share: case folding and name endings, as the
// output kinds and unit suffixes of every command read them, and the one grammar of numbers and
// sizes.
#include "tools/common/CommandText.h"
#include "tools/common/OutputKind.h"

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
        {"+600x400", 100000, E::None, 600, 400},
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

// Whole numbers of every command: one grammar, each caller with its own range; a refused text
// leaves the value as it was.
TEST(CommandText, WholeNumbersReadOrSayWhy) {
    using E = ZelTools::NumberTextError;
    const struct {
        const char* text;
        long long minimum, maximum;
        E error;
        long long value;
    } cases[] = {
        {"42", 0, 100, E::None, 42},
        {"+42", 0, 100, E::None, 42},
        {"-7", -10, 10, E::None, -7},
        {"0007", 0, 100, E::None, 7},
        {"100", 0, 100, E::None, 100},
        {"0", 0, 100, E::None, 0},
        {"101", 0, 100, E::AboveMaximum, -1},
        {"-1", 0, 100, E::BelowMinimum, -1},
        {"-0", 1, 100, E::BelowMinimum, -1},
        {"9223372036854775807", 0, 9223372036854775807LL, E::None, 9223372036854775807LL},
        {"99999999999999999999999", 0, 9223372036854775807LL, E::AboveMaximum, -1},
        {"-99999999999999999999999", -5, 5, E::BelowMinimum, -1},
        {"", 0, 100, E::NotANumber, -1},
        {"+", 0, 100, E::NotANumber, -1},
        {"-", 0, 100, E::NotANumber, -1},
        {"+-4", -10, 10, E::NotANumber, -1},
        {" 4", 0, 100, E::NotANumber, -1},
        {"4 ", 0, 100, E::NotANumber, -1},
        {"4x", 0, 100, E::NotANumber, -1},
        {"1e2", 0, 1000, E::NotANumber, -1},
        {"0x10", 0, 100, E::NotANumber, -1},
        {"4.0", 0, 100, E::NotANumber, -1},
    };
    for (const auto& c : cases) {
        long long value = -1;
        EXPECT_EQ(ZelTools::ParseWholeNumber(c.text, c.minimum, c.maximum, value), c.error)
            << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int small = -1;
    EXPECT_EQ(ZelTools::ParseInt("2147483647", 0, 2147483647, small), E::None);
    EXPECT_EQ(small, 2147483647);
    EXPECT_EQ(ZelTools::ParseInt("2147483648", 0, 2147483647, small), E::AboveMaximum);
}

// Decimal numbers: the C locale's form only, finite, and within a float for the float reading.
TEST(CommandText, DecimalsReadOrRefuse) {
    const struct {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {"300", true, 300.0},  {"84.1", true, 84.1}, {"+0.5", true, 0.5},   {"-2.5", true, -2.5},
        {".5", true, 0.5},     {"5.", true, 5.0},    {"1e3", true, 1000.0}, {"2.5E-1", true, 0.25},
        {"1e+2", true, 100.0}, {"", false, 0},       {".", false, 0},       {"-", false, 0},
        {"e5", false, 0},      {"1e", false, 0},     {"1e+", false, 0},     {" 1", false, 0},
        {"1 ", false, 0},      {"1,5", false, 0},    {"0x1p3", false, 0},   {"inf", false, 0},
        {"nan", false, 0},     {"1e999", false, 0},  {"1e-999", false, 0},  {"300dpi", false, 0},
        {"++1", false, 0},     {"1.2.3", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(ZelTools::ParseDecimal(c.text, value), c.read) << c.text;
        EXPECT_DOUBLE_EQ(value, c.read ? c.value : -1.0) << c.text;
    }
    float single = -1.0f;
    EXPECT_TRUE(ZelTools::ParseDecimal("84.1", single));
    EXPECT_FLOAT_EQ(single, 84.1f);
    // A double holds it, a float does not: refused rather than read as infinity.
    EXPECT_FALSE(ZelTools::ParseDecimal("1e300", single));
    EXPECT_FLOAT_EQ(single, 84.1f);
}

// The picture kinds by the output name's ending, in any case, only after a name.
TEST(CommandText, OutputKindsByTheNamesEnding) {
    using K = ZelTools::OutputKind;
    const struct {
        const char* path;
        K kind;
    } cases[] = {
        {"out.png", K::Png}, {"OUT.BMP", K::Bmp},          {"a/b.tif", K::Tiff},
        {"b.TIFF", K::Tiff}, {"pyramid.dzi", K::DeepZoom}, {"dir.png/out", K::None},
        {".png", K::None},   {"dir/.png", K::None},        {"out.jpg", K::None},
        {"", K::None},       {"out.png.txt", K::None},     {"x.tiff.png", K::Png},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelTools::OutputKindOf(c.path), c.kind) << c.path;
}

} // namespace
