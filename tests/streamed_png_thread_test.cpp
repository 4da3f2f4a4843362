// A PNG encoded while its tiles arrive in rows of tiles: decoded through libpng it gives the
// picture the same tiles make pasted in order into memory over the background, and its zlib
// stream inflates to the very filtered bytes of the whole picture encoded in one go; for rows
// cut short, a cut inside the picture, tiles sticking out, missing tiles and rows, overlaps,
// one row, one tile, bands kept in memory, spilled to the staging file or both, on one thread
// and on several. A tile below rows already encoded, or no memory to keep a tile, fails the
// picture and every tile is still given back. The plan fits its memory, and bands split a row of
// tiles from its top.
#include "StreamedPng.h"
#include "support/PngDecode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

using namespace ZelCapture;

namespace {

// Set on a thread to have its next allocation fail, once.
thread_local bool g_failNextAllocation = false;

void* Allocate(std::size_t size) {
    if (g_failNextAllocation) {
        g_failNextAllocation = false;
        return nullptr;
    }
    return std::malloc(size > 0 ? size : 1);
}

} // namespace

// The program's allocations, so that a test can make one fail where the code allocates.
void* operator new(std::size_t size) {
    if (void* memory = Allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

// A tile: its pixels, bottom row first, and its place in the picture.
struct TestTile {
    std::vector<unsigned char> pixels;
    int width, height, x, y;
};

// Tiles of tileWidth x tileHeight from the bottom-left, row of tiles by row of tiles, stepping
// by step columns (less than the width: tiles overlap), all of the last reaching past the
// picture; skip(column, row) leaves a tile out. Pixels smooth in parts and noisy in others.
std::vector<TestTile> MakeTiles(int width, int height, int tileWidth, int tileHeight, int step,
                                int channels, bool (*skip)(int, int)) {
    std::vector<TestTile> tiles;
    std::uint32_t noise = 777;
    for (int row = 0; row * tileHeight < height; ++row) {
        for (int column = 0; column * step < width; ++column) {
            if (skip && skip(column, row))
                continue;
            TestTile tile{{}, tileWidth, tileHeight, column * step, row * tileHeight};
            tile.pixels.resize(std::size_t(tileWidth) * tileHeight * channels);
            for (int y = 0; y < tileHeight; ++y)
                for (int x = 0; x < tileWidth; ++x)
                    for (int c = 0; c < channels; ++c) {
                        noise = noise * 1103515245u + 12345u;
                        const int px = tile.x + x, py = tile.y + y;
                        const bool smooth = (py / 4 + px / 7) % 3 != 0;
                        tile.pixels[(std::size_t(y) * tileWidth + x) * channels + c] =
                            static_cast<unsigned char>(smooth ? px * 5 + py * 3 + c * 40 + row
                                                              : noise >> 16);
                    }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// The cut [left, bottom, right, top) of the picture the tiles make pasted in order over the
// background, bottom row first.
std::vector<unsigned char> Paste(const std::vector<TestTile>& tiles, const int cut[4], int channels,
                                 const unsigned char background[4]) {
    const int width = cut[2] - cut[0], height = cut[3] - cut[1];
    std::vector<unsigned char> picture(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = background[i % channels];
    for (const TestTile& tile : tiles)
        for (int y = 0; y < tile.height; ++y)
            for (int x = 0; x < tile.width; ++x) {
                const int px = tile.x + x - cut[0], py = tile.y + y - cut[1];
                if (px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                std::memcpy(&picture[(std::size_t(py) * width + px) * channels],
                            &tile.pixels[(std::size_t(y) * tile.width + x) * channels], channels);
            }
    return picture;
}

// The filtered rows a PNG file's image data inflate to; empty when it does not inflate.
std::vector<unsigned char> FilteredBytes(const std::string& path, std::size_t expected) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> bytes, data;
    if (!file)
        return {};
    unsigned char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = (std::size_t(bytes[at]) << 24) | (bytes[at + 1] << 16) |
                                   (bytes[at + 2] << 8) | bytes[at + 3];
        if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        at += 12 + length;
    }
    std::vector<unsigned char> filtered(expected + 1);
    uLongf size = filtered.size();
    if (uncompress(filtered.data(), &size, data.data(), data.size()) != Z_OK || size != expected)
        return {};
    filtered.resize(size);
    return filtered;
}

std::atomic<int> g_released{0};

void CountRelease(void*) {
    ++g_released;
}

bool SkipSome(int column, int row) {
    return row == 2 || (column + row) % 4 == 1;
}

} // namespace

TEST(StreamedPng, DecodesToThePastedTilesAndFiltersAsOnePass) {
    const struct {
        const char* name;
        int width, height, tileWidth, tileHeight, step, channels;
        int cut[4]; // zero: the whole picture
        int threads;
        std::uint64_t bandBytes, keepBytes;
        unsigned char background[4];
        bool (*skip)(int, int);
    } cases[] = {
        {"one pixel", 1, 1, 1, 1, 1, 4, {}, 1, 4u << 20, 1u << 20, {0, 0, 0, 0}, nullptr},
        {"rows cut short, bands in a row",
         97,
         53,
         20,
         10,
         20,
         3,
         {},
         4,
         900,
         1u << 20,
         {},
         nullptr},
        {"all spilled, one thread", 97, 53, 20, 10, 20, 3, {}, 1, 900, 0, {}, nullptr},
        {"some spilled", 97, 53, 20, 10, 20, 4, {}, 3, 1000, 3000, {}, nullptr},
        {"one row of tiles", 64, 8, 16, 8, 16, 4, {}, 2, 600, 1u << 20, {}, nullptr},
        {"a cut inside, tiles sticking out",
         120,
         90,
         30,
         20,
         30,
         4,
         {10, 7, 110, 80},
         4,
         1200,
         1u << 20,
         {9, 8, 7, 6},
         nullptr},
        {"missing tiles and a missing row",
         80,
         70,
         16,
         12,
         16,
         1,
         {},
         4,
         200,
         1u << 20,
         {200, 0, 0, 0},
         SkipSome},
        {"overlapping tiles", 70, 40, 25, 9, 18, 3, {}, 4, 500, 1u << 20, {1, 2, 3, 0}, nullptr},
        {"one tall tile", 50, 300, 50, 300, 50, 4, {}, 4, 1000, 1u << 20, {}, nullptr},
        {"more bands than threads", 300, 400, 64, 50, 64, 4, {}, 15, 4000, 20000, {}, nullptr},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cut[4] = {0, 0, c.width, c.height};
        if (c.cut[2] > 0)
            std::memcpy(cut, c.cut, sizeof cut);
        const std::vector<TestTile> tiles =
            MakeTiles(c.width, c.height, c.tileWidth, c.tileHeight, c.step, c.channels, c.skip);
        const std::vector<unsigned char> expected = Paste(tiles, cut, c.channels, c.background);
        StreamedPngPlan plan;
        plan.threads = c.threads;
        plan.bandBytes = c.bandBytes;
        plan.keepBytes = c.keepBytes;
        g_released = 0;
        const std::string streamedPath = dir / "streamed.png";
        {
            StreamedPng png;
            std::string error;
            ASSERT_TRUE(png.Start(dir.Path(), cut, c.channels, c.background, plan, error)) << error;
            for (const TestTile& tile : tiles)
                ASSERT_TRUE(png.Add(tile.pixels.data(), tile.width, tile.height, tile.x, tile.y,
                                    &CountRelease, nullptr))
                    << png.Failure();
            std::FILE* out = std::fopen(streamedPath.c_str(), "wb");
            ASSERT_TRUE(out);
            EXPECT_TRUE(png.Write(out, 11811, 11811, nullptr, error)) << error;
            std::fclose(out);
            // None spill within a mebibyte; all without room; else the later ones.
            EXPECT_EQ(png.SpilledBands() == 0, c.keepBytes >= (1u << 20));
            EXPECT_EQ(png.SpilledBands() == png.Bands(), c.keepBytes == 0);
        }
        EXPECT_EQ(g_released.load(), static_cast<int>(tiles.size())) << "every tile given back";
        const int width = cut[2] - cut[0], height = cut[3] - cut[1];
        int w = 0, h = 0, channels = 0;
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(DecodePng(streamedPath, w, h, channels, decoded));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_TRUE(decoded == expected) << "the decoded pixels differ";

        // The same picture encoded in one go filters to the same bytes.
        const std::string wholePath = dir / "whole.png";
        std::FILE* out = std::fopen(wholePath.c_str(), "wb");
        ASSERT_TRUE(out);
        PngLayout layout;
        layout.width = width;
        layout.height = height;
        layout.channels = c.channels;
        std::string error;
        EXPECT_TRUE(WritePngPixels(out, layout, expected.data(), 1, error)) << error;
        std::fclose(out);
        const std::size_t filtered = (std::size_t(width) * c.channels + 1) * height;
        const std::vector<unsigned char> streamed = FilteredBytes(streamedPath, filtered);
        ASSERT_FALSE(streamed.empty());
        EXPECT_TRUE(streamed == FilteredBytes(wholePath, filtered));
        if (std::system("command -v pngcheck > /dev/null") == 0) {
            EXPECT_EQ(std::system(("pngcheck -q " + streamedPath + " > /dev/null").c_str()), 0);
        }
    }
    EXPECT_EQ(dir.Files().size(), 2u) << "only the two pictures are left, no staging file";
}

// A tile that reaches into rows already encoded (tiles not in rows from the bottom) fails the
// picture, and the tiles taken are given back all the same.
TEST(StreamedPng, ATileBelowEncodedRowsFailsThePicture) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        const std::vector<TestTile> tiles = MakeTiles(40, 40, 20, 10, 20, 4, nullptr);
        const int cut[4] = {0, 0, 40, 40};
        const unsigned char background[4] = {0, 0, 0, 0};
        StreamedPngPlan plan;
        plan.threads = threads;
        g_released = 0;
        {
            StreamedPng png;
            std::string error;
            ASSERT_TRUE(png.Start(dir.Path(), cut, 4, background, plan, error));
            for (int i : {0, 1, 2, 3})
                EXPECT_TRUE(png.Add(tiles[i].pixels.data(), 20, 10, tiles[i].x, tiles[i].y,
                                    &CountRelease, nullptr));
            EXPECT_FALSE(png.Add(tiles[0].pixels.data(), 20, 10, tiles[0].x, tiles[0].y,
                                 &CountRelease, nullptr));
            EXPECT_NE(png.Failure().find("not in rows"), std::string::npos) << png.Failure();
            EXPECT_FALSE(png.Add(tiles[4].pixels.data(), 20, 10, tiles[4].x, tiles[4].y,
                                 &CountRelease, nullptr));
            std::FILE* out = std::fopen((dir / "x.png").c_str(), "wb");
            EXPECT_FALSE(png.Write(out, 0, 0, nullptr, error));
            std::fclose(out);
        }
        EXPECT_EQ(g_released.load(), 6);
    }
}

// An allocation that fails while a tile is being kept (its row's list growing) fails the
// picture with the reason, and that tile is given back like every other.
TEST(StreamedPng, NoMemoryToKeepATileGivesItBack) {
    TempDir dir;
    const std::vector<TestTile> tiles = MakeTiles(40, 40, 20, 10, 20, 4, nullptr);
    const int cut[4] = {0, 0, 40, 40};
    const unsigned char background[4] = {0, 0, 0, 0};
    StreamedPngPlan plan;
    plan.threads = 1;
    g_released = 0;
    {
        StreamedPng png;
        std::string error;
        ASSERT_TRUE(png.Start(dir.Path(), cut, 4, background, plan, error));
        EXPECT_TRUE(png.Add(tiles[0].pixels.data(), 20, 10, tiles[0].x, tiles[0].y, &CountRelease,
                            nullptr));
        // The second tile of the row: keeping it grows the row's list of tiles.
        g_failNextAllocation = true;
        bool added = true;
        try {
            added = png.Add(tiles[1].pixels.data(), 20, 10, tiles[1].x, tiles[1].y, &CountRelease,
                            nullptr);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the failed allocation came out of Add";
        }
        g_failNextAllocation = false;
        EXPECT_FALSE(added);
        EXPECT_NE(png.Failure().find("not enough memory"), std::string::npos) << png.Failure();
    }
    EXPECT_EQ(g_released.load(), 2);
}

// The plan holds what it says within the room given: fewer workers, then smaller bands, when
// room is short; half of what is left kept in memory, at most the worst deflated size.
TEST(StreamedPng, PlanFitsTheRoom) {
    const PixelSize cut{2000, 3000};
    bool fits = false;
    const StreamedPngPlan open = PlanStreamedPng(0, 2000, cut, 4, 200, 8, fits);
    EXPECT_TRUE(fits);
    EXPECT_EQ(open.threads, 6); // one per band
    EXPECT_EQ(open.bandBytes, 4u << 20);
    EXPECT_GE(open.keepBytes, 3000ull * (8000 + 1));
    for (std::uint64_t room : {std::uint64_t(1) << 30, std::uint64_t(40) << 20,
                               std::uint64_t(12) << 20, std::uint64_t(5) << 20}) {
        SCOPED_TRACE(room);
        const StreamedPngPlan plan = PlanStreamedPng(room, 2000, cut, 4, 200, 8, fits);
        ASSERT_TRUE(fits);
        EXPECT_LT(plan.bytes, room);
        EXPECT_EQ(plan.bytes - plan.keepBytes,
                  StreamedPngBytes(2000, cut, 4, 200, plan.threads, plan.bandBytes));
        EXPECT_LE(plan.keepBytes, open.keepBytes);
    }
    EXPECT_LT(PlanStreamedPng(12u << 20, 2000, cut, 4, 200, 8, fits).threads, 8);
    EXPECT_LT(PlanStreamedPng(5u << 20, 2000, cut, 4, 200, 8, fits).bandBytes, 4u << 20);
    PlanStreamedPng(3u << 20, 2000, cut, 4, 200, 8, fits); // two rows of tiles are 3.2 MB
    EXPECT_FALSE(fits);
}

TEST(StreamedPng, BandsSplitARowOfTilesFromItsTop) {
    const struct {
        int bottom, top, rows;
        std::vector<int> bottoms;
    } cases[] = {
        {0, 10, 3, {7, 4, 1, 0}},
        {0, 8, 4, {4, 0}},
        {5, 6, 4, {5}},
        {20, 30, 100, {20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BandBottoms(c.bottom, c.top, c.rows), c.bottoms) << c.bottom << " " << c.top;
}
