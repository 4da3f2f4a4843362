// Tile grid arithmetic: settings, counts, buffer-limit multiplier, tile factors, tile sizes with
// and without shift correction, coverage of the output, progress, byte offsets, the pixel formats,
// corner marks.
#include "capture/PixelFormats.h"
#include "capture/TileGrid.h"
#include "support/TileRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

struct GridCase {
    const char* name;
    const char* shiftVariable; // value of "ZelPrintShiftCorrect", null when absent
    int width, height;
    float regionWidth, regionHeight;
    int maxWidth, maxHeight;
    float factorX, factorY;
    // expected
    int columns, rows;
    int tileWidth, tileHeight;
    int remainderX, remainderY;
    int lastWidth, lastHeight;
    float viewerTileWidth, viewerTileHeight;
};

std::ostream& operator<<(std::ostream& out, const GridCase& c) {
    return out << c.name;
}

TileGridRequest RequestOf(const GridCase& c) {
    TileGridRequest request =
        RegionRequest(c.width, c.height, c.regionWidth, c.regionHeight, c.regionHeight);
    request.settings = TileSettingsFromValue(c.shiftVariable);
    request.maxWidth = c.maxWidth;
    request.maxHeight = c.maxHeight;
    request.factorX = c.factorX;
    request.factorY = c.factorY;
    return request;
}

class TileGridCases : public testing::TestWithParam<GridCase> {};

TEST_P(TileGridCases, CountsSizesAndViewerTile) {
    const GridCase& c = GetParam();
    TileGrid grid;
    ASSERT_TRUE(ComputeTileGrid(RequestOf(c), grid));
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.tileWidth, c.tileWidth);
    EXPECT_EQ(grid.tileHeight, c.tileHeight);
    EXPECT_EQ(grid.remainderX, c.remainderX);
    EXPECT_EQ(grid.remainderY, c.remainderY);
    EXPECT_EQ(TileOutputWidth(grid, grid.columns), c.lastWidth);
    EXPECT_EQ(TileOutputHeight(grid, grid.rows), c.lastHeight);
    EXPECT_NEAR(grid.viewerTileWidth, c.viewerTileWidth, 1e-4);
    EXPECT_NEAR(grid.viewerTileHeight, c.viewerTileHeight, 1e-4);
    EXPECT_NEAR(grid.zoomFactor, c.regionHeight / c.viewerTileHeight, 1e-3);
}

// Every output pixel belongs to exactly one tile, and no tile is drawn larger than the region
// (nor, with a limit, larger than the largest off-screen drawing).
TEST_P(TileGridCases, TilesCoverTheOutputOnce) {
    const GridCase& c = GetParam();
    TileGrid grid;
    ASSERT_TRUE(ComputeTileGrid(RequestOf(c), grid));
    std::vector<int> coveredX(c.width, 0), coveredY(c.height, 0);
    for (int i = 1; i <= grid.columns; ++i)
        for (int x = 0; x < TileOutputWidth(grid, i); ++x)
            ++coveredX.at(TileOutputX(grid, i) + x);
    for (int j = 1; j <= grid.rows; ++j)
        for (int y = 0; y < TileOutputHeight(grid, j); ++y)
            ++coveredY.at(TileOutputY(grid, j) + y);
    EXPECT_EQ(std::count(coveredX.begin(), coveredX.end(), 1), c.width);
    EXPECT_EQ(std::count(coveredY.begin(), coveredY.end(), 1), c.height);
    EXPECT_LE(grid.tileWidth, std::max(1.0f, c.regionWidth));
    if (c.maxWidth > 0) {
        EXPECT_LE(grid.tileWidth, c.maxWidth);
    }
}

const float kThird = 100.0f / 3.0f;

INSTANTIATE_TEST_SUITE_P(
    Grid, TileGridCases,
    testing::Values(
        // 100 x 100 at 250 x 250: 3 x 3 counts, shift correction adds a one-pixel column/row.
        GridCase{"Shift250", nullptr, 250, 250, 100, 100, 0, 0, 1,     1,
                 4,          4,       83,  83,  1,   1,   1, 1, 33.2f, 33.2f},
        GridCase{"NoShift250", "NO", 250, 250, 100, 100, 0,      0,     1, 1, 3, 3,
                 83,           83,   1,   1,   84,  84,  kThird, kThird},
        GridCase{"NoDebug250", "NO_DEBUG", 250, 250, 100, 100, 0,      0,     1, 1, 3, 3,
                 83,           83,         1,   1,   84,  84,  kThird, kThird},
        GridCase{"LowerCaseNoIsAbsent",
                 "no",
                 250,
                 250,
                 100,
                 100,
                 0,
                 0,
                 1,
                 1,
                 4,
                 4,
                 83,
                 83,
                 1,
                 1,
                 1,
                 1,
                 33.2f,
                 33.2f},
        // Width 10 with 7 columns: tiles of 1 pixel leave a remainder of 3, more than a tile,
        // which shift correction turns into 3 more whole columns: 10 in all.
        GridCase{"RemainderAboveTile",
                 nullptr,
                 10,
                 10,
                 1.5f,
                 1.5f,
                 0,
                 0,
                 1,
                 1,
                 10,
                 10,
                 1,
                 1,
                 0,
                 0,
                 1,
                 1,
                 0.15f,
                 0.15f},
        GridCase{"Exact2x", nullptr, 200, 200, 100, 100, 0,   0,   1,     1,
                 2,         2,       100, 100, 0,   0,   100, 100, 50.0f, 50.0f},
        GridCase{"Scale3_7",
                 nullptr,
                 370,
                 370,
                 100,
                 100,
                 0,
                 0,
                 1,
                 1,
                 5,
                 5,
                 92,
                 92,
                 2,
                 2,
                 2,
                 2,
                 100.0f * 92 / 370,
                 100.0f * 92 / 370},
        // 3000 x 1000 under a 2048 limit: a multiplier of 2 doubles both counts.
        GridCase{"BufferLimit", nullptr, 6000, 2000, 3000, 1000, 2048,   2048,  1, 1, 4, 4,
                 1500,          500,     0,    0,    1500, 500,  750.0f, 250.0f},
        // A limit in one direction only is ignored.
        GridCase{"LimitZeroIsNone",
                 nullptr,
                 6000,
                 2000,
                 3000,
                 1000,
                 0,
                 2048,
                 1,
                 1,
                 2,
                 2,
                 3000,
                 1000,
                 0,
                 0,
                 3000,
                 1000,
                 1500.0f,
                 500.0f},
        // Tile factors of a viewpoint block multiply the counts.
        GridCase{"Factors", nullptr, 400, 400, 100, 100, 0,  0, 2.0f,  3.0f,
                 8,         13,      50,  33,  0,   4,   50, 4, 12.5f, 100.0f * 33 / 400},
        // Counts above the requested size are clamped: every tile at least one pixel.
        GridCase{
            "CountsAboveSize", nullptr, 2, 2, 5000, 5000, 2048, 2048, 1, 1, 2, 2, 1, 1, 0, 0, 1, 1,
            2500.0f,           2500.0f}),
    [](const testing::TestParamInfo<GridCase>& test) { return std::string(test.param.name); });

TEST(TileSettings, VariableValues) {
    struct Case {
        const char* value;
        bool shiftCorrect, debugMarks;
    } cases[] = {{nullptr, true, false},    {"NO", false, false}, {"DEBUG", true, true},
                 {"NO_DEBUG", false, true}, {"no", true, false},  {"debug", true, false},
                 {"", true, false},         {"NO ", true, false}, {"NODEBUG", true, false}};
    for (const Case& c : cases) {
        TileSettings settings = TileSettingsFromValue(c.value);
        EXPECT_EQ(settings.shiftCorrect, c.shiftCorrect) << (c.value ? c.value : "(absent)");
        EXPECT_EQ(settings.debugMarks, c.debugMarks) << (c.value ? c.value : "(absent)");
    }
}

TEST(TileGridCounts, MultiplierAndCeiling) {
    EXPECT_EQ(BufferLimitMultiplier(3000, 1000, 2048, 2048), 2);
    EXPECT_EQ(BufferLimitMultiplier(1000, 5000, 2048, 2048), 3);
    EXPECT_EQ(BufferLimitMultiplier(2048, 2048, 2048, 2048), 1); // fits exactly
    EXPECT_EQ(BufferLimitMultiplier(4096, 100, 2048, 2048), 3);  // 2 + 1
    EXPECT_EQ(ScaleCount(2.0f, 1000), 2);
    EXPECT_EQ(ScaleCount(2.0001f, 1000), 3);
    EXPECT_EQ(ScaleCount(0.3f, 1000), 1);
    EXPECT_EQ(ScaleCount(std::numeric_limits<float>::infinity(), 50), 50);
    EXPECT_EQ(FactorCount(3, 1.5f, 1000), 4);
    EXPECT_EQ(FactorCount(3, 0.0f, 1000), 1);
}

// Requests and regions without area have no grid (the grab then gives no image).
TEST(TileGridCounts, EmptyRequestsHaveNoGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int width, height;
        float regionWidth, regionHeight, graphicHeight;
    } cases[] = {{0, 100, 100, 100, 100}, {100, 0, 100, 100, 100},   {-5, 100, 100, 100, 100},
                 {100, 100, 0, 100, 100}, {100, 100, 100, 0, 100},   {100, 100, -3, 100, 100},
                 {100, 100, 100, 100, 0}, {100, 100, nan, 100, 100}, {100, 100, 100, inf, 100}};
    for (const Case& c : cases) {
        TileGrid grid;
        EXPECT_FALSE(ComputeTileGrid(
            RegionRequest(c.width, c.height, c.regionWidth, c.regionHeight, c.graphicHeight), grid))
            << c.width << "x" << c.height << " region " << c.regionWidth << "x" << c.regionHeight;
        EXPECT_EQ(grid.columns, 0);
        EXPECT_EQ(grid.rows, 0);
    }
}

// A one-pixel region asked for a huge picture: each tile is one pixel, the count stays in int.
TEST(TileGridCounts, TinyRegionLargeRequest) {
    TileGrid grid;
    ASSERT_TRUE(ComputeTileGrid(RegionRequest(40000, 3, 1, 1, 100), grid));
    EXPECT_EQ(grid.columns, 40000);
    EXPECT_EQ(grid.tileWidth, 1);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(TileProgress(40000, 3, grid.columns, grid.rows), 90);
    EXPECT_EQ(TileProgress(20000, 2, grid.columns, grid.rows), 45);
}

// Tiles are drawn with square pixels. Where the output pixels are not square (1000 x 667 at
// 6000 x 4000: 6 and 5.997 times) they step by the width their drawing shows, the viewer tile
// height times the tile's width over its height, and the picture is centred on the region:
// each tile meets its neighbour's picture exactly, and the picture shows the region as a direct
// drawing of 6000 x 4000 shows it. Square output keeps the region's width shared out over the
// tiles, with no offset.
TEST(TileGridSteps, NonSquareOutputStepsByTheSquareTileWidth) {
    TileGridRequest request = RegionRequest(6000, 4000, 1000.0f, 667.0f, 667.0f);
    TileGrid grid;
    ASSERT_TRUE(ComputeTileGrid(request, grid));
    EXPECT_EQ(grid.columns, 6);
    EXPECT_EQ(grid.rows, 7); // 6 rows of 666 and one of 4
    const double step = double(grid.viewerTileHeight) * grid.tileWidth / grid.tileHeight;
    EXPECT_FLOAT_EQ(grid.viewerTileWidth, float(step));
    EXPECT_NEAR(grid.viewerTileWidth, 1000.0 * 667.0 / 4000.0, 1e-3);
    // The picture shows 6000 x 667 / 4000 = 1000.5 viewer pixels, a quarter pixel each side.
    EXPECT_NEAR(grid.viewerLeft, -0.25, 1e-3);
    EXPECT_NEAR(2.0 * grid.viewerLeft + grid.viewerTileWidth * 6000.0 / grid.tileWidth, 1000.0,
                1e-3);

    request.height = 4002; // 6 times on both axes
    ASSERT_TRUE(ComputeTileGrid(request, grid));
    EXPECT_EQ(grid.viewerTileWidth, 1000.0f / (6000.0f / float(grid.tileWidth)));
    EXPECT_EQ(grid.viewerLeft, 0.0f);
}

// The drawings that neighbouring tiles are drawn together in: the groups of columns and of rows
// for a plain capture, blocks with their factors, a limit on the off-screen drawing, and grids
// whose tiles are drawn one by one.
TEST(TileGridDrawings, GroupsOfColumnsAndRows) {
    // Groups as (first, last) tile, both from 1.
    using Groups = std::vector<std::pair<int, int>>;
    const auto groups = [](const TileGrid& grid, bool across) {
        Groups found;
        const int count = across ? grid.columns : grid.rows;
        for (int first = 1; first <= count;) {
            const int last = DrawingGroupEnd(grid, across, first);
            found.push_back({first, last});
            first = last + 1;
        }
        return found;
    };
    const struct {
        const char* name;
        TileGridRequest request;
        Groups columns, rows;
    } cases[] = {
        // 6 columns of 1000; 6 rows of 666 and a remainder of 4 that joins the sixth.
        {"one viewpoint, 1000 x 667 to 6000 x 4000",
         [] {
             TileGridRequest r = RegionRequest(6000, 4000, 1000.0f, 667.0f, 667.0f);
             r.graphicWidth = 1000.0f;
             return r;
         }(),
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}}},
        // A left half at factors 2 and 3: 12 columns of 250, 18 rows of 222 and one of 4.
        {"full-height block, factors 2 and 3",
         [] {
             TileGridRequest r = RegionRequest(3000, 4000, 500.0f, 667.0f, 667.0f);
             r.graphicWidth = 1000.0f;
             r.factorX = 2.0f;
             r.factorY = 3.0f;
             return r;
         }(),
         // Three drawings of columns, evened out to four columns each.
         {{1, 4}, {5, 8}, {9, 12}},
         {{1, 3}, {4, 6}, {7, 9}, {10, 12}, {13, 15}, {16, 19}}},
        {"drawings held to the largest off-screen drawing",
         [] {
             TileGridRequest r = RegionRequest(3000, 4000, 500.0f, 667.0f, 667.0f);
             r.graphicWidth = 1000.0f;
             r.factorX = 2.0f;
             r.factorY = 3.0f;
             r.maxWidth = r.maxHeight = 600;
             return r;
         }(),
         // The region's 667 rows exceed 600: counts doubled, 24 columns of 125 and 36 rows of
         // 111 and one of 4, drawn at most 600 pixels a side.
         {{1, 4}, {5, 8}, {9, 12}, {13, 16}, {17, 20}, {21, 24}},
         {{1, 5}, {6, 10}, {11, 15}, {16, 20}, {21, 25}, {26, 30}, {31, 35}, {36, 37}}},
        // 20000 columns x 833 rows of drawings at 4 bytes exceed the band receivers in row
        // order would need: rows are drawn one by one, the remainder row too. A large picture:
        // columns join up to the pixels a drawing may reach (6 of 666 rows), evened out to 5.
        {"a picture too wide for a band of drawings",
         [] {
             TileGridRequest r = RegionRequest(20000, 4000, 1000.0f, 667.0f, 667.0f);
             r.graphicWidth = 1000.0f;
             return r;
         }(),
         {{1, 5}, {6, 10}, {11, 15}, {16, 20}},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        // A tall picture: one drawing spans its width, so rows join up to the pixels a drawing
        // may reach (3 of 666 rows at 2000 wide, a sixteenth of the picture); the 32-row
        // remainder would take it past that.
        {"a tall picture: rows joined under drawings as wide as the picture",
         [] {
             TileGridRequest r = RegionRequest(2000, 32000, 1000.0f, 667.0f, 667.0f);
             r.graphicWidth = 1000.0f;
             return r;
         }(),
         {{1, 2}},
         [] {
             Groups rows;
             for (int first = 1; first < 49; first += 3)
                 rows.push_back({first, first + 2});
             rows.push_back({49, 49});
             return rows;
         }()},
        {"without shift correction",
         [] {
             TileGridRequest r = RegionRequest(250, 250, 100.0f, 100.0f, 100.0f);
             r.graphicWidth = 100.0f;
             r.settings = TileSettingsFromValue("NO");
             return r;
         }(),
         {{1, 1}, {2, 2}, {3, 3}},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"with corner marks",
         [] {
             TileGridRequest r = RegionRequest(250, 250, 100.0f, 100.0f, 100.0f);
             r.graphicWidth = 100.0f;
             r.settings = TileSettingsFromValue("DEBUG");
             return r;
         }(),
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TileGrid grid;
        ASSERT_TRUE(ComputeTileGrid(c.request, grid));
        EXPECT_EQ(groups(grid, true), c.columns);
        EXPECT_EQ(groups(grid, false), c.rows);
        // The drawings meet without gap or overlap and end at the picture's edges.
        for (bool across : {true, false}) {
            int end = 0;
            for (const auto& [first, last] : groups(grid, across)) {
                EXPECT_EQ(across ? TileOutputX(grid, first) : TileOutputY(grid, first), end);
                end = TileOutputEnd(grid, across, last);
            }
            EXPECT_EQ(end, across ? c.request.width : c.request.height);
        }
    }
}

TEST(TileProgress, TwoByTwo) {
    std::vector<int> values;
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i)
            values.push_back(TileProgress(i, j, 2, 2));
    EXPECT_EQ(values, (std::vector<int>{22, 45, 67, 90}));
    EXPECT_EQ(TileProgress(1, 1, 3, 2), 15);
    EXPECT_EQ(TileProgress(1, 1, 0, 0), 0);
}

TEST(TileByteOffset, PositionsAndSixtyFourBits) {
    EXPECT_EQ(TileByteOffset(1, 1, 83, 83, 250, 4), 0u);
    EXPECT_EQ(TileByteOffset(2, 1, 83, 83, 250, 4), 83u * 4);
    EXPECT_EQ(TileByteOffset(1, 2, 83, 83, 250, 3), 83u * 250 * 3);
    EXPECT_EQ(TileByteOffset(3, 4, 10, 20, 100, 1), (3u * 20 * 100 + 2 * 10));
    // Beyond 4 GiB: row 3 of 20000-pixel tiles in a 30000-pixel-wide RGBA picture.
    EXPECT_EQ(TileByteOffset(2, 3, 15000, 20000, 30000, 4),
              (std::uint64_t(2) * 20000 * 30000 + 15000) * 4);
    EXPECT_EQ(TileIndex(3, 2, 5), 7);
}

// The one table of the capture's pixel formats: the setting's format and its bytes per pixel.
TEST(TileFormats, ImageFormatSettings) {
    const struct {
        int setting;
        int format;
        int bytes;
    } settings[] = {{1, 3, 4}, {2, 2, 3}, {0, 0, 1}, {7, 0, 1}, {-1, 0, 1}, {-3, 0, 1}};
    for (const auto& c : settings) {
        EXPECT_EQ(CaptureFormat(c.setting), c.format) << c.setting;
        EXPECT_EQ(FormatBytesPerPixel(CaptureFormat(c.setting)), c.bytes) << c.setting;
    }
    EXPECT_EQ(FormatBytesPerPixel(0), 1);
    EXPECT_EQ(FormatBytesPerPixel(2), 3);
    EXPECT_EQ(FormatBytesPerPixel(3), 4);
    EXPECT_EQ(FormatBytesPerPixel(1), 0);
    EXPECT_EQ(FormatBytesPerPixel(5), 0);
}

TEST(DebugMarks, CornerPatterns) {
    const int w = 3, h = 2;
    for (int b : {4, 3, 1}) {
        std::vector<unsigned char> pixels(w * h * b, 7);
        WriteDebugMarks(pixels.data(), w, h, b);
        auto at = [&](int x, int y, int c) { return int(pixels[(y * w + x) * b + c]); };
        const int expected[4][4] = {
            {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < b; ++c)
                EXPECT_EQ(at(corners[k][0], corners[k][1], c), b == 1 ? 0 : expected[k][c])
                    << "b " << b << " corner " << k << " channel " << c;
        EXPECT_EQ(at(1, 0, 0), 7) << "b " << b; // not a corner
        EXPECT_EQ(at(1, 1, 0), 7) << "b " << b;
    }
    // A one-pixel tile: the last mark (blue) wins, nothing outside is written.
    unsigned char one[5] = {9, 9, 9, 9, 9};
    WriteDebugMarks(one, 1, 1, 4);
    EXPECT_EQ(one[2], 255);
    EXPECT_EQ(one[4], 9);
    WriteDebugMarks(nullptr, 3, 3, 4); // no pixels: nothing happens
}

} // namespace
