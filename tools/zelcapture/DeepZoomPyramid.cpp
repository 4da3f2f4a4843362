// DeepZoomPyramid: a deep-zoom image's levels made row by row.
#include "DeepZoomPyramid.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace ZelCapture {

int PyramidLevelCount(PixelSize size) {
    const std::int64_t side = std::max(size.width, size.height);
    int steps = 0;
    while ((std::int64_t(1) << steps) < side)
        ++steps;
    return steps + 1;
}

PixelSize PyramidLevelSize(PixelSize size, int level) {
    const int shift = PyramidLevelCount(size) - 1 - level;
    return {((size.width - 1) >> shift) + 1, ((size.height - 1) >> shift) + 1};
}

int PyramidTileCount(int length, int tileSize) {
    return static_cast<int>((static_cast<std::int64_t>(length) + tileSize - 1) / tileSize);
}

PixelSpan PyramidTileSpan(int index, int length, int tileSize, int overlap) {
    const std::int64_t begin = static_cast<std::int64_t>(index) * tileSize - overlap;
    const std::int64_t end = static_cast<std::int64_t>(index + 1) * tileSize + overlap;
    return {static_cast<int>(std::max<std::int64_t>(begin, 0)),
            static_cast<int>(std::min<std::int64_t>(end, length))};
}

void HalveRows(const unsigned char* upper, const unsigned char* lower, int width, int bytesPerPixel,
               unsigned char* out) {
    const int b = bytesPerPixel;
    const int halfWidth = (width + 1) / 2;
    for (int x = 0; x < halfWidth; ++x) {
        const int right = 2 * x + 1 < width ? b : 0; // the second column, or the first again
        const unsigned char* a = upper + 2 * x * b;
        const unsigned char* c = lower ? lower + 2 * x * b : nullptr;
        const int count = (right ? 2 : 1) * (lower ? 2 : 1);
        for (int k = 0; k < b; ++k) {
            int sum = a[k] + (right ? a[k + right] : 0);
            if (c)
                sum += c[k] + (right ? c[k + right] : 0);
            out[x * b + k] = static_cast<unsigned char>((sum + count / 2) / count);
        }
    }
}

std::uint64_t DeepZoomPyramid::BandBytes(PixelSize size, int bytesPerPixel, int tileSize,
                                         int overlap) {
    std::uint64_t bytes = 0;
    const int levels = PyramidLevelCount(size);
    for (int level = 0; level < levels; ++level) {
        const PixelSize s = PyramidLevelSize(size, level);
        const std::uint64_t rows = std::min<std::uint64_t>(s.height, tileSize + 2 * overlap) + 2;
        bytes += rows * ImageBytes(s.width, 1, bytesPerPixel);
    }
    return bytes;
}

bool DeepZoomPyramid::Begin(PixelSize size, int bytesPerPixel, int tileSize, int overlap,
                            int workers, PyramidTileOutput* output, std::string& error) {
    if (size.width < 1 || size.height < 1 || tileSize < 1 || overlap < 0 || !output) {
        error = "internal: a pyramid of nothing";
        return false;
    }
    _bytesPerPixel = bytesPerPixel;
    _tileSize = tileSize;
    _overlap = overlap;
    _workers = std::max(workers, 1);
    _output = output;
    try {
        _levels.assign(static_cast<std::size_t>(PyramidLevelCount(size)), Level());
        for (std::size_t i = 0; i < _levels.size(); ++i) {
            Level& level = _levels[i];
            level.size = PyramidLevelSize(size, static_cast<int>(i));
            const std::size_t row = static_cast<std::size_t>(level.size.width) * bytesPerPixel;
            level.next = level.size.height - 1;
            level.tileRow = PyramidTileCount(level.size.height, tileSize) - 1;
            level.rows = PyramidTileSpan(level.tileRow, level.size.height, tileSize, overlap);
            level.band.resize(row * std::min(level.size.height, tileSize + 2 * overlap));
            level.lower.resize(row);
            level.halved.resize((static_cast<std::size_t>(level.size.width) + 1) / 2 *
                                bytesPerPixel);
        }
    } catch (const std::bad_alloc&) {
        _levels.clear();
        error = "not enough memory for the pyramid's rows";
        return false;
    }
    return true;
}

int DeepZoomPyramid::RowsLeft() const {
    return _levels.empty() ? 0 : _levels.back().next + 1;
}

bool DeepZoomPyramid::AddRow(const unsigned char* pixels, std::string& error) {
    if (RowsLeft() < 1) {
        error = "internal: more rows than the picture has";
        return false;
    }
    return Push(static_cast<int>(_levels.size()) - 1, pixels, error);
}

bool DeepZoomPyramid::Push(int index, const unsigned char* pixels, std::string& error) {
    Level& level = _levels[static_cast<std::size_t>(index)];
    const int y = level.next--;
    const std::size_t rowBytes = static_cast<std::size_t>(level.size.width) * _bytesPerPixel;
    std::memcpy(level.band.data() + static_cast<std::size_t>(y - level.rows.begin) * rowBytes,
                pixels, rowBytes);
    if (y == level.rows.begin) {
        if (!WriteTileRow(index, error))
            return false;
        if (level.tileRow > 0)
            NextTileRow(level);
    }
    if (index == 0)
        return true;
    // Rows pair up from the top: an odd row waits for the even one above it.
    if (y % 2 == 1) {
        std::memcpy(level.lower.data(), pixels, rowBytes);
        return true;
    }
    const bool hasLower = y + 1 < level.size.height;
    HalveRows(pixels, hasLower ? level.lower.data() : nullptr, level.size.width, _bytesPerPixel,
              level.halved.data());
    return Push(index - 1, level.halved.data(), error);
}

void DeepZoomPyramid::NextTileRow(Level& level) {
    const PixelSpan above =
        PyramidTileSpan(level.tileRow - 1, level.size.height, _tileSize, _overlap);
    // The rows both tile rows cover move to their place in the band of the one above.
    const int shared = above.end - level.rows.begin;
    if (shared > 0) {
        const std::size_t rowBytes = static_cast<std::size_t>(level.size.width) * _bytesPerPixel;
        std::memmove(level.band.data() +
                         static_cast<std::size_t>(level.rows.begin - above.begin) * rowBytes,
                     level.band.data(), static_cast<std::size_t>(shared) * rowBytes);
    }
    --level.tileRow;
    level.rows = above;
}

bool DeepZoomPyramid::WriteTileRow(int index, std::string& error) {
    const Level& level = _levels[static_cast<std::size_t>(index)];
    const int columns = PyramidTileCount(level.size.width, _tileSize);
    const std::size_t rowBytes = static_cast<std::size_t>(level.size.width) * _bytesPerPixel;
    std::atomic<int> nextColumn{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    auto work = [&]() {
        for (int column; !failed && (column = nextColumn++) < columns;) {
            const PixelSpan span = PyramidTileSpan(column, level.size.width, _tileSize, _overlap);
            TilePixels tile;
            tile.pixels = level.band.data() + static_cast<std::size_t>(span.begin) * _bytesPerPixel;
            tile.width = span.end - span.begin;
            tile.height = level.rows.end - level.rows.begin;
            tile.stride = rowBytes;
            tile.bytesPerPixel = _bytesPerPixel;
            std::string why;
            if (!_output->WriteTile(index, column, level.tileRow, tile, why)) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (!failed.exchange(true))
                    error = why;
            }
        }
    };
    const int threads = std::min(_workers, columns);
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return !failed;
}

} // namespace ZelCapture
