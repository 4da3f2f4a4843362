// The command-line text helpers the commands share: case folding and name endings, as the
// output kinds and unit suffixes of every command read them.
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

} // namespace
