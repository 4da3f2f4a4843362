// Pictures of the deep-zoom tests: pixels in memory, the halving of a level worked out in
// floating point, their comparison, and a pyramid's levels reassembled from its tiles (each
// checked against its place) and checked against a picture.
#ifndef DEEPZOOMPICTURES_H
#define DEEPZOOMPICTURES_H

#include "DeepZoomPyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace DeepZoomTest {

using ZelCapture::PixelSize;
using ZelCapture::PixelSpan;
using ZelCapture::PyramidLevelCount;
using ZelCapture::PyramidLevelSize;
using ZelCapture::PyramidTileCount;
using ZelCapture::PyramidTileSpan;

// Pixels top row first, channels bytes per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<unsigned char> pixels;

    unsigned char* At(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    const unsigned char* At(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// A picture of pseudo-random bytes.
inline Picture MakePicture(int width, int height, int channels) {
    Picture picture{width, height, channels, {}};
    picture.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    unsigned state = 12345u + width * 31u + height;
    for (unsigned char& byte : picture.pixels) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    return picture;
}

// The level below: each pixel the mean of the (up to) 2 x 2 pixels above it, worked out in
// floating point.
inline Picture Halve(const Picture& above) {
    Picture below{(above.width + 1) / 2, (above.height + 1) / 2, above.channels, {}};
    below.pixels.resize(static_cast<std::size_t>(below.width) * below.height * below.channels);
    for (int y = 0; y < below.height; ++y) {
        for (int x = 0; x < below.width; ++x) {
            for (int k = 0; k < above.channels; ++k) {
                double sum = 0.0;
                int count = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (2 * x + dx < above.width && 2 * y + dy < above.height) {
                            sum += above.At(2 * x + dx, 2 * y + dy)[k];
                            ++count;
                        }
                below.At(x, y)[k] = static_cast<unsigned char>(std::lround(sum / count));
            }
        }
    }
    return below;
}

// The largest difference of any byte of two pictures of one size, and their mean difference.
struct Difference {
    int largest = 0;
    double mean = 0.0;
};

inline Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return {256, 256.0};
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int step = std::abs(a.pixels[i] - b.pixels[i]);
        d.largest = std::max(d.largest, step);
        sum += step;
    }
    d.mean = a.pixels.empty() ? 0.0 : sum / static_cast<double>(a.pixels.size());
    return d;
}

// Places tile at (left, top) of level, checking (with checkShared) that pixels two tiles share
// agree; false (with why) when they do not or the tile reaches outside.
inline bool PlaceTile(Picture& level, std::vector<bool>& written, const Picture& tile, int left,
                      int top, bool checkShared, std::string& why) {
    if (left + tile.width > level.width || top + tile.height > level.height) {
        why = "tile reaches outside its level";
        return false;
    }
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(top + y) * level.width + left + x;
            unsigned char* pixel = level.At(left + x, top + y);
            const unsigned char* source = tile.At(x, y);
            if (checkShared && written[at] && !std::equal(source, source + tile.channels, pixel)) {
                why = "two tiles disagree at " + std::to_string(left + x) + "," +
                      std::to_string(top + y);
                return false;
            }
            std::copy(source, source + tile.channels, pixel);
            written[at] = true;
        }
    }
    return true;
}

// Reassembles every level of a pyramid of size from tiles got by (level, column, row), each
// tile checked against its span and, unless lossy, the pixels tiles share for agreement; the
// levels come first (level 0) to last.
inline std::vector<Picture> Reassemble(PixelSize size, int channels, int tileSize, int overlap,
                                       const std::function<bool(int, int, int, Picture&)>& tileAt,
                                       bool lossy = false) {
    std::vector<Picture> levels;
    for (int level = 0; level < PyramidLevelCount(size); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const PixelSize s = PyramidLevelSize(size, level);
        Picture picture{s.width, s.height, channels, {}};
        picture.pixels.resize(static_cast<std::size_t>(s.width) * s.height * channels);
        std::vector<bool> written(static_cast<std::size_t>(s.width) * s.height, false);
        for (int row = 0; row < PyramidTileCount(s.height, tileSize); ++row) {
            for (int column = 0; column < PyramidTileCount(s.width, tileSize); ++column) {
                Picture tile;
                if (!tileAt(level, column, row, tile)) {
                    ADD_FAILURE() << "no tile " << column << "_" << row;
                    continue;
                }
                const PixelSpan xs = PyramidTileSpan(column, s.width, tileSize, overlap);
                const PixelSpan ys = PyramidTileSpan(row, s.height, tileSize, overlap);
                EXPECT_EQ(tile.width, xs.end - xs.begin) << column << "_" << row;
                EXPECT_EQ(tile.height, ys.end - ys.begin) << column << "_" << row;
                std::string why;
                EXPECT_TRUE(PlaceTile(picture, written, tile, xs.begin, ys.begin, !lossy, why))
                    << why;
            }
        }
        EXPECT_EQ(std::count(written.begin(), written.end(), false), 0) << "pixels no tile covers";
        levels.push_back(std::move(picture));
    }
    return levels;
}

// The full level equals the picture; every lower level equals the halving of the one above
// within one level.
inline void ExpectPyramidOf(const Picture& picture, const std::vector<Picture>& levels,
                            int fullLevelLargest = 0, double lowerMean = 0.0) {
    ASSERT_FALSE(levels.empty());
    const Difference full = Compare(levels.back(), picture);
    EXPECT_LE(full.largest, fullLevelLargest) << "full level, mean " << full.mean;
    for (std::size_t level = levels.size() - 1; level > 0; --level) {
        const Difference d = Compare(levels[level - 1], Halve(levels[level]));
        if (lowerMean > 0.0)
            EXPECT_LE(d.mean, lowerMean) << "level " << level - 1;
        else
            EXPECT_LE(d.largest, 1) << "level " << level - 1 << " against the halving above";
    }
}

} // namespace DeepZoomTest

#endif
