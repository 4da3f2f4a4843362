// Geometry of the selection: frame bars, rubber band bars and label, window outline, fixed-area
// placement and normalised drags.
#include "grab/SelectionGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ZelMMediaGrab {

// It has to live in the namespace of GrabRect, because argument-dependent lookup is how GoogleTest
// finds it when a failed comparison prints both rectangles.
std::ostream& operator<<(std::ostream& out, const GrabRect& rect) {
    return out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
               << ")";
}

} // namespace ZelMMediaGrab

namespace {

using ZelMMediaGrab::GrabPoint;
using ZelMMediaGrab::GrabRect;

// Emptiness is tested first so that a rectangle whose edges have crossed counts as 0 and does not
// give a negative product, as 3 wide by -2 high would give -6.
long long Area(const GrabRect& rect) {
    if (ZelMMediaGrab::IsEmptyRect(rect)) {
        return 0;
    }
    // The cast widens the width before the multiplication, so the product is formed in 64 bits.
    // The two differences themselves are still plain int.
    return static_cast<long long>(rect.right - rect.left) * (rect.bottom - rect.top);
}

// Left and top are inside, right and bottom are outside. Two bars that share an edge therefore
// never both claim a pixel, which the tiling test relies on.
bool Contains(const GrabRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The bars turn like a pinwheel, each taking one corner: top the upper right (up to x 305), right
// the lower right (down to y 255), bottom the lower left and left the upper left.
TEST(FrameBars, AroundTheExpectedArea) {
    const auto bars = ZelMMediaGrab::ComputeFrameBarRects({100, 100, 300, 250}, 5);
    EXPECT_EQ(bars[ZelMMediaGrab::FrameBarTop], (GrabRect{100, 95, 305, 100}));
    EXPECT_EQ(bars[ZelMMediaGrab::FrameBarBottom], (GrabRect{95, 250, 300, 255}));
    EXPECT_EQ(bars[ZelMMediaGrab::FrameBarLeft], (GrabRect{95, 95, 100, 250}));
    EXPECT_EQ(bars[ZelMMediaGrab::FrameBarRight], (GrabRect{300, 100, 305, 255}));
}

// The bars tile the band of width e around the area exactly once and never cover the area.
TEST(FrameBars, TileTheBandWithoutOverlap) {
    // An ordinary area, a single pixel and a one-row area that starts at a negative x. For the
    // single pixel with e = 5 the band has 11 x 11 - 1 = 120 pixels, which is four bars of 30.
    const GrabRect areas[] = {{100, 100, 300, 250}, {0, 0, 1, 1}, {-20, 40, 17, 41}};
    for (const GrabRect& area : areas) {
        for (int e : {1, 5, 9}) {
            const auto bars = ZelMMediaGrab::ComputeFrameBarRects(area, e);
            // The scan goes one pixel beyond the band on each side, so a bar that is too long or
            // too thick is caught as well as a gap.
            for (int y = area.top - e - 1; y <= area.bottom + e; ++y) {
                for (int x = area.left - e - 1; x <= area.right + e; ++x) {
                    int covering = 0;
                    for (const GrabRect& bar : bars) {
                        covering += Contains(bar, x, y) ? 1 : 0;
                    }
                    const bool inBand = x >= area.left - e && x < area.right + e &&
                                        y >= area.top - e && y < area.bottom + e &&
                                        !Contains(area, x, y);
                    // ASSERT stops at the first wrong pixel, which keeps one bad bar from
                    // reporting hundreds of failures.
                    ASSERT_EQ(covering, inBand ? 1 : 0)
                        << area << " e=" << e << " at " << x << "," << y;
                }
            }
        }
    }
}

// The horizontal bars lie 3 pixels inside the band's top and bottom but overhang its sides by 3.
// The side bars fill rows 106 to 244 between them, so no pixel here belongs to two bars and
// inverting them all touches each pixel once.
TEST(RubberBand, BarsOfTheExpectedDrag) {
    const auto bars = ZelMMediaGrab::ComputeRubberBandBars({100, 100, 300, 250});
    EXPECT_EQ(bars[0], (GrabRect{97, 103, 303, 106}));
    EXPECT_EQ(bars[1], (GrabRect{97, 106, 100, 244}));
    EXPECT_EQ(bars[2], (GrabRect{300, 106, 303, 244}));
    EXPECT_EQ(bars[3], (GrabRect{97, 244, 303, 247}));
}

// With the offsets of the drag above, a band 10 high has its top bar end at row 16 and its bottom
// bar start at row 14, which leaves no rows for the sides.
TEST(RubberBand, LowBandsHaveEmptySideBars) {
    const auto bars = ZelMMediaGrab::ComputeRubberBandBars({10, 10, 50, 20});
    EXPECT_EQ(Area(bars[1]), 0);
    EXPECT_EQ(Area(bars[2]), 0);
    EXPECT_GT(Area(bars[0]), 0);
    EXPECT_GT(Area(bars[3]), 0);
}

// The text size is subtracted before the one halving: (100 + 300 - 49) / 2 = 175, whereas halving
// each part would give 200 - 24 = 176. For the negative band, -15 / 2 gives -7 and -17 / 2 gives
// -8.
TEST(RubberBand, LabelCentredInTheBand) {
    struct Case {
        GrabRect band;
        int textWidth;
        int textHeight;
        GrabPoint expected;
    };
    const Case cases[] = {
        // A label of 48 x 16 centred on (200, 175).
        {{100, 100, 300, 250}, 48, 16, {176, 167}},
        {{100, 100, 300, 250}, 49, 17, {175, 166}},
        // Wider than the band: the label overhangs on both sides.
        {{10, 10, 20, 14}, 30, 16, {0, 4}},
        // Integer division toward zero on negative sums.
        {{-10, -10, 0, -4}, 5, 3, {-7, -8}},
    };
    for (const Case& c : cases) {
        const GrabPoint origin =
            ZelMMediaGrab::ComputeLabelOrigin(c.band, c.textWidth, c.textHeight);
        EXPECT_EQ(origin.x, c.expected.x) << c.band;
        EXPECT_EQ(origin.y, c.expected.y) << c.band;
    }
}

// The top and bottom bars keep to the window's width, and the side bars reach 3 pixels past it at
// both ends, so the corners belong to the sides and are covered once.
TEST(WindowOutline, BarsJustOutsideTheWindow) {
    const auto bars = ZelMMediaGrab::ComputeHighlightBars({100, 100, 300, 250});
    EXPECT_EQ(bars[0], (GrabRect{100, 97, 300, 100}));
    EXPECT_EQ(bars[1], (GrabRect{97, 97, 100, 253}));
    EXPECT_EQ(bars[2], (GrabRect{300, 97, 303, 253}));
    EXPECT_EQ(bars[3], (GrabRect{100, 250, 300, 253}));
}

// The area is centred on the press and then pushed back onto a 1920 x 1080 screen. A press at x
// 1900 would start at 1700 and end at 2100, so the start becomes 1920 - 400 = 1520. A press at x
// 100 would start at -100, so it becomes 0.
TEST(FixedArea, ExpectedPlacements) {
    struct Case {
        GrabPoint press;
        int width;
        int height;
        GrabRect expected;
    };
    const Case cases[] = {
        {{100, 900}, 400, 300, {0, 750, 400, 1050}},
        {{1900, 1070}, 400, 300, {1520, 780, 1920, 1080}},
        {{960, 540}, 400, 300, {760, 390, 1160, 690}},
        {{0, 0}, 400, 300, {0, 0, 400, 300}},
        // Exactly on the edges of the free range.
        {{200, 150}, 400, 300, {0, 0, 400, 300}},
        {{1720, 930}, 400, 300, {1520, 780, 1920, 1080}},
        {{1721, 931}, 400, 300, {1520, 780, 1920, 1080}},
        // Odd sizes: the half is cut toward zero.
        {{500, 500}, 101, 51, {450, 475, 551, 526}},
        // The whole screen, wherever the press is.
        {{0, 0}, 1920, 1080, {0, 0, 1920, 1080}},
        {{960, 540}, 1920, 1080, {0, 0, 1920, 1080}},
        {{1919, 1079}, 1920, 1080, {0, 0, 1920, 1080}},
        {{3000, -50}, 1920, 1080, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZelMMediaGrab::PlaceFixedArea(c.press, c.width, c.height, 1920, 1080), c.expected)
            << "press " << c.press.x << "," << c.press.y << " size " << c.width << "x" << c.height;
    }
}

// When the area does not fit, both tests hold and the low end wins.
TEST(FixedArea, LargerThanTheScreenStartsAtZero) {
    EXPECT_EQ(ZelMMediaGrab::PlaceFixedCoordinate(100, 3000, 1920), 0);
    // Here the centred start is 1919 - 1500 = 419, which is not negative, so the high end decides:
    // 1920 - 3000 = -1080. A press at 1000 starts at -500 and gives 0.
    EXPECT_EQ(ZelMMediaGrab::PlaceFixedCoordinate(1919, 3000, 1920), -1080);
    EXPECT_EQ(ZelMMediaGrab::PlaceFixedCoordinate(1000, 3000, 1920), 0);
}

TEST(NormalisedDrag, AnyDirectionGivesTheSameRectangle) {
    const GrabRect expected{100, 100, 300, 250};
    EXPECT_EQ(ZelMMediaGrab::NormaliseRect({100, 100}, {300, 250}), expected);
    EXPECT_EQ(ZelMMediaGrab::NormaliseRect({300, 250}, {100, 100}), expected);
    EXPECT_EQ(ZelMMediaGrab::NormaliseRect({300, 100}, {100, 250}), expected);
    EXPECT_EQ(ZelMMediaGrab::NormaliseRect({100, 250}, {300, 100}), expected);
    // A press and release on one point has neither width nor height. The drag after it has a width
    // of 50 but no height, and that alone makes it empty.
    const GrabRect click = ZelMMediaGrab::NormaliseRect({40, 50}, {40, 50});
    EXPECT_TRUE(ZelMMediaGrab::IsEmptyRect(click));
    EXPECT_TRUE(ZelMMediaGrab::IsEmptyRect(ZelMMediaGrab::NormaliseRect({40, 50}, {90, 50})));
}

} // namespace
