// The picture assembled in a file: tiles gathered into row bands (placed at once or on the
// canvas's own thread) and the background written only where no tile lay give the same pixels as
// the tiles pasted in order into a picture in memory filled with the background, whatever the
// bands' size; the uncovered parts of a picture are exactly those no rectangle covers.
#include "PictureCanvas.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ZelCapture;

namespace {

// A small deterministic generator, so that every run places the same tiles.
struct Random {
    std::uint32_t state;
    int Below(int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

// Which pixels of a width x height picture rects cover, one flag per pixel, bottom row first.
std::vector<int> CoverCount(const std::vector<CanvasRect>& rects, int width, int height) {
    std::vector<int> count(std::size_t(width) * height, 0);
    for (const CanvasRect& r : rects)
        for (int y = std::max(r.bottom, 0); y < std::min(r.top, height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
                ++count[std::size_t(y) * width + x];
    return count;
}

// One tile placed: its size, its place and a fill that tells it apart.
struct Tile {
    int width, height, x, y;
    unsigned char seed;
};

// Tiles as a capture hands them: rows of tiles from the bottom, left to right, with the last
// column and row sticking out, sometimes a gap, an overlap, a tile of other rows or a stray.
std::vector<Tile> MakeTiles(Random& random, int width, int height) {
    std::vector<Tile> tiles;
    const int tileWidth = 1 + random.Below(width), tileHeight = 1 + random.Below(height);
    unsigned char seed = 1;
    for (int y = -random.Below(2); y < height; y += tileHeight)
        for (int x = -random.Below(2); x < width; x += tileWidth) {
            if (random.Below(8) == 0)
                continue; // a tile that never came
            const int shift = random.Below(6) == 0 ? random.Below(3) - 1 : 0;
            const int rows = random.Below(7) == 0 ? 1 + random.Below(tileHeight + 2) : tileHeight;
            tiles.push_back({tileWidth, rows, x + shift, y, seed++});
            if (random.Below(10) == 0)
                tiles.push_back({1 + random.Below(width), 1 + random.Below(height),
                                 random.Below(width + 2) - 1, random.Below(height + 2) - 1,
                                 seed++});
        }
    return tiles;
}

std::vector<unsigned char> TilePixels(const Tile& tile, int b) {
    std::vector<unsigned char> pixels(std::size_t(tile.width) * tile.height * b);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(tile.seed * 31 + i * 7);
    return pixels;
}

// A tile's pixels handed to PlaceLater, freed when the canvas gives them back.
struct KeptPixels {
    std::vector<unsigned char> pixels;
    int* givenBack;
    static void GiveBack(void* context) {
        auto* kept = static_cast<KeptPixels*>(context);
        ++*kept->givenBack;
        delete kept;
    }
};

} // namespace

TEST(PictureCanvas, UncoveredPartsAreWhatNoRectangleCovers) {
    Random random{7};
    for (int round = 0; round < 200; ++round) {
        const int width = 1 + random.Below(20), height = 1 + random.Below(20);
        std::vector<CanvasRect> covered;
        for (int n = random.Below(8); n > 0; --n) {
            const int left = random.Below(width + 4) - 2, bottom = random.Below(height + 4) - 2;
            covered.push_back({left, bottom, left + random.Below(12), bottom + random.Below(12)});
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<CanvasRect> gaps = UncoveredRects(covered, width, height);
        const std::vector<int> byCovered = CoverCount(covered, width, height);
        const std::vector<int> byGaps = CoverCount(gaps, width, height);
        for (std::size_t i = 0; i < byGaps.size(); ++i) {
            ASSERT_EQ(byGaps[i], byCovered[i] == 0 ? 1 : 0) << "pixel " << i;
        }
    }
}

TEST(PictureCanvas, GatheredBandsEqualTheTilesPastedInMemory) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    Random random{99};
    for (int round = 0; round < 60; ++round) {
        const int width = 1 + random.Below(40), height = 1 + random.Below(40);
        const int b = round % 3 == 0 ? 1 : (round % 3 == 1 ? 3 : 4);
        const unsigned char background[4] = {static_cast<unsigned char>(round % 4 == 0 ? 0 : 200),
                                             0, 17, 255};
        // Gathering off, bands that hold a few tiles, the largest band.
        const std::uint64_t gather[] = {0, std::uint64_t(1 + random.Below(3 * width)) * b * 4,
                                        64u << 20};
        const std::uint64_t gatherBytes = gather[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(width) + "x" +
                     std::to_string(height) + "x" + std::to_string(b) + ", gather " +
                     std::to_string(gatherBytes));
        const std::vector<Tile> tiles = MakeTiles(random, width, height);

        std::vector<unsigned char> expected(std::size_t(width) * height * b);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = background[i % b];
        PictureCanvas canvas;
        canvas.SetGatherBytes(gatherBytes);
        std::string error;
        ASSERT_TRUE(canvas.Create(dir / "canvas.raw", width, height, b, background, error))
            << error;
        // Every other round through the canvas's own thread, each tile's pixels kept until
        // the canvas gives them back.
        const bool later = round % 2 == 1;
        int givenBack = 0;
        for (const Tile& tile : tiles) {
            const std::vector<unsigned char> pixels = TilePixels(tile, b);
            if (later) {
                auto* kept = new KeptPixels{pixels, &givenBack};
                ASSERT_TRUE(canvas.PlaceLater(kept->pixels.data(), tile.width, tile.height, tile.x,
                                              tile.y, &KeptPixels::GiveBack, kept));
            } else {
                ASSERT_TRUE(canvas.Place(pixels.data(), tile.width, tile.height, tile.x, tile.y));
            }
            for (int row = 0; row < tile.height; ++row)
                for (int column = 0; column < tile.width; ++column) {
                    const int x = tile.x + column, y = tile.y + row;
                    if (x < 0 || y < 0 || x >= width || y >= height)
                        continue;
                    std::memcpy(&expected[(std::size_t(y) * width + x) * b],
                                &pixels[(std::size_t(row) * tile.width + column) * b], b);
                }
        }
        ASSERT_TRUE(canvas.Finish());
        if (later) {
            EXPECT_EQ(givenBack, int(tiles.size()));
        }
        std::vector<unsigned char> actual(expected.size());
        ASSERT_TRUE(canvas.Read(0, height, 0, width, actual.data()));
        EXPECT_TRUE(actual == expected) << "the canvas's pixels differ";
    }
}
