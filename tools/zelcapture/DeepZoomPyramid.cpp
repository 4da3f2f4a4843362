// DeepZoomPyramid: a deep-zoom image's levels made row by row.
#include "DeepZoomPyramid.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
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

namespace {

// The pairs of whole columns of HalveRows for B bytes per pixel: a loop the compiler unrolls.
template <int B>
void HalvePairs(const unsigned char* upper, const unsigned char* lower, int pairs,
                unsigned char* out) {
    for (int x = 0; x < pairs; ++x, upper += 2 * B, lower += 2 * B, out += B)
        for (int k = 0; k < B; ++k)
            out[k] = static_cast<unsigned char>(
                (upper[k] + upper[k + B] + lower[k] + lower[k + B] + 2) >> 2);
}

} // namespace

void HalveRows(const unsigned char* upper, const unsigned char* lower, int width, int bytesPerPixel,
               unsigned char* out) {
    const int b = bytesPerPixel;
    int x = 0;
    if (lower && b == 4)
        HalvePairs<4>(upper, lower, x = width / 2, out);
    else if (lower && b == 3)
        HalvePairs<3>(upper, lower, x = width / 2, out);
    else if (lower && b == 1)
        HalvePairs<1>(upper, lower, x = width / 2, out);
    // The rest: a last column of odd width, or a last row of odd height.
    for (; x < (width + 1) / 2; ++x) {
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

// Worker threads that write the tiles of finished tile rows, each row's pixels a copy, while
// the pyramid goes on with the next rows. The copies waiting are bounded by limit bytes (one
// row is always let in when none waits).
class DeepZoomPyramid::Writers {
public:
    Writers(int threads, std::uint64_t limit, PyramidTileOutput* output)
        : _limit(limit), _output(output) {
        for (int i = 0; i < threads; ++i)
            _threads.emplace_back([this] { Work(); });
    }
    ~Writers() {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _stopping = true;
        }
        _changed.notify_all();
        for (std::thread& thread : _threads)
            thread.join();
    }

    // Hands out the tiles of one tile row: rows x (width of the level) pixels, top row first.
    // False, with error set, when an earlier tile failed.
    bool Add(int level, int tileRow, const unsigned char* pixels, int width, int rows,
             int bytesPerPixel, int tileSize, int overlap, std::string& error) {
        const std::size_t bytes = static_cast<std::size_t>(width) * rows * bytesPerPixel;
        std::unique_lock<std::mutex> hold(_lock);
        _changed.wait(hold, [&] { return _waiting == 0 || _waiting + bytes <= _limit || _failed; });
        if (_failed) {
            error = _error;
            return false;
        }
        // A written row's copy is used again: no fresh pages to fault in for every row.
        std::shared_ptr<Row> row;
        for (std::size_t i = 0; i < _spare.size() && !row; ++i) {
            if (_spare[i]->pixels.capacity() >= bytes) {
                _spareBytes -= _spare[i]->pixels.capacity();
                row = std::move(_spare[i]);
                _spare.erase(_spare.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        hold.unlock();
        if (!row)
            row = std::make_shared<Row>();
        row->pixels.assign(pixels, pixels + bytes);
        row->level = level;
        row->tileRow = tileRow;
        row->width = width;
        row->rows = rows;
        row->bytesPerPixel = bytesPerPixel;
        const int columns = PyramidTileCount(width, tileSize);
        row->left = columns;
        hold.lock();
        _waiting += bytes;
        for (int column = 0; column < columns; ++column)
            _tasks.push_back({row, column, PyramidTileSpan(column, width, tileSize, overlap)});
        hold.unlock();
        _changed.notify_all();
        return true;
    }

    // Waits until every tile handed out is written; false with error set when one failed.
    bool Drain(std::string& error) {
        std::unique_lock<std::mutex> hold(_lock);
        _changed.wait(hold, [&] { return (_tasks.empty() && _busy == 0) || _failed; });
        if (_failed)
            error = _error;
        return !_failed;
    }

private:
    struct Row {
        std::vector<unsigned char> pixels;
        int level = 0, tileRow = 0, width = 0, rows = 0, bytesPerPixel = 4;
        int left = 0; // tiles not yet written (under the lock)
    };
    struct Task {
        std::shared_ptr<Row> row;
        int column;
        PixelSpan span;
    };

    void Work() {
        std::unique_lock<std::mutex> hold(_lock);
        for (;;) {
            _changed.wait(hold, [&] { return _stopping || !_tasks.empty(); });
            if (_stopping)
                return;
            Task task = std::move(_tasks.front());
            _tasks.pop_front();
            ++_busy;
            hold.unlock();
            const Row& row = *task.row;
            TilePixels tile;
            tile.pixels =
                row.pixels.data() + static_cast<std::size_t>(task.span.begin) * row.bytesPerPixel;
            tile.width = task.span.end - task.span.begin;
            tile.height = row.rows;
            tile.stride = static_cast<std::size_t>(row.width) * row.bytesPerPixel;
            tile.bytesPerPixel = row.bytesPerPixel;
            std::string why;
            const bool written = _output->WriteTile(row.level, task.column, row.tileRow, tile, why);
            hold.lock();
            --_busy;
            if (!written && !_failed) {
                _failed = true;
                _error = why;
                _tasks.clear();
            }
            if (--task.row->left == 0) {
                _waiting -= row.pixels.size();
                // Kept within the limit of the rows waiting.
                if (_spareBytes + row.pixels.capacity() <= _limit) {
                    _spareBytes += row.pixels.capacity();
                    _spare.push_back(std::move(task.row));
                }
            }
            _changed.notify_all();
        }
    }

    const std::uint64_t _limit;
    PyramidTileOutput* const _output;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Task> _tasks;
    std::vector<std::shared_ptr<Row>> _spare; // written rows, their memory kept for new ones
    std::uint64_t _spareBytes = 0;
    std::uint64_t _waiting = 0; // bytes of the rows whose tiles are not all written
    int _busy = 0;              // tiles being written
    bool _failed = false;
    bool _stopping = false;
    std::string _error;
    std::vector<std::thread> _threads;
};

DeepZoomPyramid::DeepZoomPyramid() = default;
DeepZoomPyramid::~DeepZoomPyramid() = default;

// The bytes of tile rows waiting for the workers, and of written ones kept for reuse: about one
// full-level tile row each.
static std::uint64_t WaitingLimit(PixelSize size, int bytesPerPixel, int tileSize, int overlap) {
    return ImageBytes(size.width, std::min(size.height, tileSize + 2 * overlap), bytesPerPixel);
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
    // The rows waiting for the workers and the written ones kept for reuse.
    return bytes + 2 * WaitingLimit(size, bytesPerPixel, tileSize, overlap);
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
        if (_workers > 1)
            _writers.reset(new Writers(
                _workers, WaitingLimit(size, bytesPerPixel, tileSize, overlap), output));
    } catch (const std::exception&) {
        _levels.clear();
        error = "not enough memory or threads for the pyramid's rows";
        return false;
    }
    return true;
}

bool DeepZoomPyramid::Finish(std::string& error) {
    if (!_writers)
        return true;
    const bool written = _writers->Drain(error);
    _writers.reset();
    return written;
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
    const int rows = level.rows.end - level.rows.begin;
    if (_writers)
        return _writers->Add(index, level.tileRow, level.band.data(), level.size.width, rows,
                             _bytesPerPixel, _tileSize, _overlap, error);
    const int columns = PyramidTileCount(level.size.width, _tileSize);
    for (int column = 0; column < columns; ++column) {
        const PixelSpan span = PyramidTileSpan(column, level.size.width, _tileSize, _overlap);
        TilePixels tile;
        tile.pixels = level.band.data() + static_cast<std::size_t>(span.begin) * _bytesPerPixel;
        tile.width = span.end - span.begin;
        tile.height = rows;
        tile.stride = static_cast<std::size_t>(level.size.width) * _bytesPerPixel;
        tile.bytesPerPixel = _bytesPerPixel;
        if (!_output->WriteTile(index, column, level.tileRow, tile, error))
            return false;
    }
    return true;
}

} // namespace ZelCapture
