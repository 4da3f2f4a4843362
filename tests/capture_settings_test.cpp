// The settings a capture reads from the environment: each variable's effect on the value, and
// the bound of the whole-viewer size read only when asked for (a first viewport is set).
#include "capture/CaptureSettings.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace ZelMMediaCapture;

TEST(CaptureSettings, AbsentVariablesGiveTheDefaults) {
    ScopedEnv withoutTiling(kWithoutTilingVariable, nullptr);
    ScopedEnv maxPixel(kMaxPixelVariable, nullptr);
    ScopedEnv shiftCorrect(kShiftCorrectVariable, nullptr);
    for (bool readMaxPixel : {false, true}) {
        const CaptureSettings settings = ReadCaptureSettings(readMaxPixel);
        EXPECT_FALSE(settings.withoutTiling);
        EXPECT_EQ(settings.maxPixel, kDefaultMaxPixel);
        EXPECT_TRUE(settings.tiles.shiftCorrect);
        EXPECT_FALSE(settings.tiles.debugMarks);
    }
}

TEST(CaptureSettings, EachVariableSetsItsField) {
    ScopedEnv withoutTiling(kWithoutTilingVariable, ""); // presence alone counts
    ScopedEnv maxPixel(kMaxPixelVariable, "5000");
    ScopedEnv shiftCorrect(kShiftCorrectVariable, "NO_DEBUG");
    const CaptureSettings settings = ReadCaptureSettings(true);
    EXPECT_TRUE(settings.withoutTiling);
    EXPECT_EQ(settings.maxPixel, 5000);
    EXPECT_FALSE(settings.tiles.shiftCorrect);
    EXPECT_TRUE(settings.tiles.debugMarks);

    // Without a first viewport the bound is not read.
    EXPECT_EQ(ReadCaptureSettings(false).maxPixel, kDefaultMaxPixel);
    // Text that is not a number gives 0, as atoi does.
    maxPixel.Set("many");
    EXPECT_EQ(ReadCaptureSettings(true).maxPixel, 0);
}

} // namespace
