// Deep-zoom pyramids made row by row, their tiles handed out on worker threads: every level
// reassembled from its tiles against the picture and a halving worked out here.
#include "DeepZoomPyramid.h"
#include "support/DeepZoomPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

using namespace ZelCapture;
using namespace DeepZoomTest;

namespace {

// The tiles a pyramid hands out, kept in memory (from worker threads).
class MemoryTiles : public PyramidTileOutput {
public:
    // The pixels are copied before the lock is taken, so workers copy side by side and wait for
    // one another just to count and store. The copy is needed because tile holds a bare pointer to
    // pixels this class does not own.
    bool WriteTile(int level, int column, int row, const TilePixels& tile,
                   std::string& error) override {
        Picture copy{tile.width, tile.height, tile.bytesPerPixel, {}};
        const std::size_t rowBytes = static_cast<std::size_t>(tile.width) * tile.bytesPerPixel;
        // Rows are copied one at a time because stride may be larger than rowBytes; the copy is
        // packed, with no gap between rows.
        for (int y = 0; y < tile.height; ++y)
            copy.pixels.insert(copy.pixels.end(), tile.pixels + y * tile.stride,
                               tile.pixels + y * tile.stride + rowBytes);
        std::lock_guard<std::mutex> hold(_lock);
        // A refused tile is counted too, and the comparison is for equality, so a single call
        // fails: with failAt 3 the third returns false and a fourth would be stored. With failAt 0
        // nothing fails, since written is at least 1 here.
        if (++written == failAt) {
            error = "tile " + std::to_string(column) + "_" + std::to_string(row) + " refused";
            return false;
        }
        // emplace keeps the tile already stored under the same level, column and row, so a second
        // delivery shows in repeated and not as changed pixels.
        if (!tiles.emplace(std::make_tuple(level, column, row), std::move(copy)).second)
            ++repeated;
        return true;
    }

    std::map<std::tuple<int, int, int>, Picture> tiles;
    int repeated = 0;
    int written = 0;
    int failAt = 0; // the count of the tile that fails, 0 for none

private:
    // Guards tiles, repeated and written while workers call WriteTile. The tests read them without
    // it, after Finish has returned.
    std::mutex _lock;
};

TEST(DeepZoomPyramid, LevelsAreThePictureAndItsHalvings) {
    // The sizes sit at the edges of the tile grid: 255 is one pixel past a tile of 254, 509 one
    // past two of them, and 1x1 is a pyramid of a single level.
    const struct {
        int width, height, channels, tileSize, overlap;
    } cases[] = {
        {1, 1, 4, 254, 1},     {255, 254, 4, 254, 1},  {509, 1000, 3, 254, 1}, {1021, 3, 1, 254, 1},
        {600, 257, 4, 254, 1}, {1100, 515, 3, 510, 1}, {300, 700, 4, 64, 3},   {129, 130, 1, 32, 0},
    };
    for (const auto& c : cases)
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " tiles " +
                         std::to_string(c.tileSize) + "+" + std::to_string(c.overlap) + ", " +
                         std::to_string(workers) + " workers");
            const Picture picture = MakePicture(c.width, c.height, c.channels);
            // Declared before the pyramid, which is given its address, so that it is destroyed
            // after it.
            MemoryTiles output;
            DeepZoomPyramid pyramid;
            std::string error;
            ASSERT_TRUE(pyramid.Begin({c.width, c.height}, c.channels, c.tileSize, c.overlap,
                                      workers, &output, error))
                << error;
            // The bottom row first, as the capture draws.
            for (int y = c.height - 1; y >= 0; --y)
                ASSERT_TRUE(pyramid.AddRow(picture.At(0, y), error)) << error;
            EXPECT_EQ(pyramid.RowsLeft(), 0);
            // The extra row must be refused without spoiling the pyramid: Finish is expected to
            // succeed right after it.
            EXPECT_FALSE(pyramid.AddRow(picture.At(0, 0), error)) << "a row too many";
            ASSERT_TRUE(pyramid.Finish(error)) << error;
            EXPECT_EQ(output.repeated, 0);
            const std::vector<Picture> levels =
                Reassemble({c.width, c.height}, c.channels, c.tileSize, c.overlap,
                           [&](int level, int column, int row, Picture& tile) {
                               auto found = output.tiles.find({level, column, row});
                               if (found == output.tiles.end())
                                   return false;
                               tile = found->second;
                               return true;
                           });
            // Reassembling shows that the tiles it asks for exist; comparing the count with the
            // sum over the levels also finds tiles outside the grid.
            std::size_t expected = 0;
            for (int level = 0; level < PyramidLevelCount({c.width, c.height}); ++level) {
                const PixelSize s = PyramidLevelSize({c.width, c.height}, level);
                expected += static_cast<std::size_t>(PyramidTileCount(s.width, c.tileSize)) *
                            PyramidTileCount(s.height, c.tileSize);
            }
            EXPECT_EQ(output.tiles.size(), expected) << "tiles beyond the grid";
            ExpectPyramidOf(picture, levels);
        }
}

TEST(DeepZoomPyramid, AFailedTileFailsThePyramid) {
    // Early (while rows still come) and late (among the last tiles).
    for (const int failAt : {3, 40})
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(std::to_string(failAt) + ", " + std::to_string(workers) + " workers");
            const Picture picture = MakePicture(700, 600, 4);
            MemoryTiles output;
            output.failAt = failAt;
            DeepZoomPyramid pyramid;
            std::string error;
            ASSERT_TRUE(pyramid.Begin({700, 600}, 4, 64, 1, workers, &output, error)) << error;
            bool added = true;
            for (int y = 599; y >= 0 && added; --y)
                added = pyramid.AddRow(picture.At(0, y), error);
            // Finish is called even when a row was refused. A worker's failure may surface in
            // AddRow or as late as here, so the test asks that one of the two fails and that the
            // output's own message comes through.
            const bool finished = pyramid.Finish(error);
            EXPECT_FALSE(added && finished);
            EXPECT_NE(error.find("refused"), std::string::npos) << error;
        }
}

TEST(DeepZoomPyramid, LevelSizesFollowTheFormat) {
    // One pixel at level 0, each level ceil(half) of the next.
    EXPECT_EQ(PyramidLevelCount({1, 1}), 1);
    EXPECT_EQ(PyramidLevelCount({2, 1}), 2);
    // 40000 lies between 2^15 = 32768 and 2^16 = 65536, so 16 halvings reach one pixel, which
    // makes 17 levels. In the next case the longer side decides: 100000 needs 17 halvings,
    // whatever the 3 does.
    EXPECT_EQ(PyramidLevelCount({40000, 40000}), 17);
    EXPECT_EQ(PyramidLevelCount({100000, 3}), 18);
    // The odd height makes rounding visible: 30001 halves to 15001, where rounding down would give
    // 15000.
    const PixelSize size{40000, 30001};
    for (int level = PyramidLevelCount(size) - 1; level > 0; --level) {
        const PixelSize above = PyramidLevelSize(size, level);
        const PixelSize below = PyramidLevelSize(size, level - 1);
        EXPECT_EQ(below.width, (above.width + 1) / 2);
        EXPECT_EQ(below.height, (above.height + 1) / 2);
    }
    EXPECT_EQ(PyramidLevelSize(size, 0).width, 1);
    EXPECT_EQ(PyramidLevelSize(size, 0).height, 1);
}

} // namespace
