// A picture held as raw pixels in a file.
#include "PictureCanvas.h"

#include "MessageText.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZelCapture {

namespace {

// Writes or reads all of count bytes at offset, going on after short transfers.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

// Writes the rows of rect's pixels of a picture width pixels wide into fd, bottom row first,
// each rowStride after the one before; whole rows that lie one after the other in one write.
bool WritePictureRect(int fd, int width, int bytesPerPixel, const unsigned char* rows,
                      std::size_t rowStride, const CanvasRect& rect) {
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel);
    const std::uint64_t pictureRow = static_cast<std::uint64_t>(width) * b;
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    const int count = rect.top - rect.bottom;
    if (bytes == pictureRow && rowStride == bytes)
        return WriteAll(fd, rows, bytes * count, rect.bottom * pictureRow);
    for (int r = 0; r < count; ++r)
        if (!WriteAll(fd, rows + r * rowStride, bytes,
                      (rect.bottom + r) * pictureRow + static_cast<std::uint64_t>(rect.left) * b))
            return false;
    return true;
}

} // namespace

// The thread that writes one gathered band at a time while the next is gathered.
struct PictureCanvas::Writer {
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false; // a band is handed and not yet written
    bool stop = false;
    int error = 0; // errno of the first failed write
    const unsigned char* rows = nullptr;
    std::size_t rowStride = 0;
    CanvasRect rect;
    std::thread thread;

    void Run(int fd, int width, int bytesPerPixel) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return pending || stop; });
            if (!pending)
                return;
            lock.unlock();
            errno = 0;
            const bool ok = WritePictureRect(fd, width, bytesPerPixel, rows, rowStride, rect);
            const int failure = ok ? 0 : (errno ? errno : EIO);
            lock.lock();
            if (error == 0)
                error = failure;
            pending = false;
            changed.notify_all();
        }
    }
    // Waits until the band in writing is written; the first failure's errno, or 0.
    int Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !pending; });
        return error;
    }
    // Hands a band over once the one before is written; the first failure's errno, or 0.
    int Hand(const unsigned char* bandRows, std::size_t stride, const CanvasRect& bandRect) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !pending; });
        if (error != 0)
            return error;
        rows = bandRows;
        rowStride = stride;
        rect = bandRect;
        pending = true;
        changed.notify_all();
        return 0;
    }
    ~Writer() {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        thread.join();
    }
};

TileClip ClipTile(int x, int y, int tileWidth, int tileHeight, int width, int height) {
    TileClip clip;
    const long long left = std::max<long long>(x, 0);
    const long long bottom = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + tileWidth, width);
    const long long top = std::min<long long>(static_cast<long long>(y) + tileHeight, height);
    if (left >= right || bottom >= top)
        return clip;
    clip.firstColumn = static_cast<int>(left - x);
    clip.firstRow = static_cast<int>(bottom - y);
    clip.columns = static_cast<int>(right - left);
    clip.rows = static_cast<int>(top - bottom);
    return clip;
}

std::vector<CanvasRect> UncoveredRects(const std::vector<CanvasRect>& covered, int width,
                                       int height) {
    std::vector<CanvasRect> inside;
    std::vector<int> edges = {0, height};
    for (CanvasRect r : covered) {
        r.left = std::max(r.left, 0);
        r.bottom = std::max(r.bottom, 0);
        r.right = std::min(r.right, width);
        r.top = std::min(r.top, height);
        if (r.left >= r.right || r.bottom >= r.top)
            continue;
        inside.push_back(r);
        edges.push_back(r.bottom);
        edges.push_back(r.top);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<CanvasRect> gaps;
    std::vector<std::pair<int, int>> spans;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int bottom = edges[i], top = edges[i + 1];
        // Every rectangle meeting the slab spans all of its rows.
        spans.clear();
        for (const CanvasRect& r : inside)
            if (r.bottom <= bottom && r.top >= top)
                spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        int x = 0;
        for (const auto& span : spans) {
            if (span.first > x)
                gaps.push_back({x, bottom, span.first, top});
            x = std::max(x, span.second);
        }
        if (x < width)
            gaps.push_back({x, bottom, width, top});
    }
    return gaps;
}

PictureCanvas::PictureCanvas() = default;

PictureCanvas::~PictureCanvas() {
    _writer.reset(); // the band in writing is written first
    if (_fd >= 0)
        close(_fd);
}

bool PictureCanvas::Create(const std::string& path, int width, int height, int bytesPerPixel,
                           const unsigned char background[4], std::string& error) {
    _fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_fd < 0) {
        error = "cannot create " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    // Used only through its descriptor: without a name, the file goes with the process however
    // it ends, SIGKILL included.
    unlink(path.c_str());
    _path = path;
    _width = width;
    _height = height;
    _bytesPerPixel = bytesPerPixel;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                                static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(bytesPerPixel);
    std::memcpy(_background, background, sizeof _background);
    if (ftruncate(_fd, static_cast<off_t>(bytes)) != 0) {
        error = "cannot write " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PictureCanvas::Failed(int error) {
    int none = 0;
    _error.compare_exchange_strong(none, error ? error : (errno ? errno : EIO));
    return false;
}

bool PictureCanvas::Place(const unsigned char* pixels, int tileWidth, int tileHeight, int x,
                          int y) {
    const TileClip clip = ClipTile(x, y, tileWidth, tileHeight, _width, _height);
    if (clip.columns == 0)
        return true;
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::size_t tileRow = static_cast<std::size_t>(tileWidth) * b;
    CanvasRect rect;
    rect.left = x + clip.firstColumn;
    rect.bottom = y + clip.firstRow;
    rect.right = rect.left + clip.columns;
    rect.top = rect.bottom + clip.rows;
    const unsigned char* first =
        pixels + static_cast<std::size_t>(clip.firstRow) * tileRow + clip.firstColumn * b;
    return Gather(first, tileRow, rect);
}

// Adds a tile's part to the band when it continues the band on its rows, else writes the band
// and starts another; a part wider than the band may be is written at once.
bool PictureCanvas::Gather(const unsigned char* pixels, std::size_t tileRowBytes,
                           const CanvasRect& rect) {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const int rows = rect.top - rect.bottom;
    const bool open = _bandRect.right > _bandRect.left;
    const bool joins = open && rect.bottom == _bandRect.bottom && rect.top == _bandRect.top &&
                       rect.left >= _bandRect.left && rect.left <= _bandRect.right &&
                       rect.right - _bandRect.left <= _bandColumns;
    if (!joins) {
        if (!WriteBand())
            return false;
        const std::uint64_t columns = _gatherBytes / (static_cast<std::uint64_t>(rows) * b);
        if (columns < static_cast<std::uint64_t>(rect.right - rect.left))
            return WaitForWriter() && WriteRect(pixels, tileRowBytes, rect);
        _bandColumns = static_cast<int>(std::min<std::uint64_t>(columns, _width));
        _bands[_band].resize(static_cast<std::size_t>(_bandColumns) * rows * b);
        _bandRect = rect;
    }
    _bandRect.right = std::max(_bandRect.right, rect.right);
    const std::size_t bandRow = static_cast<std::size_t>(_bandColumns) * b;
    const std::size_t at = static_cast<std::size_t>(rect.left - _bandRect.left) * b;
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    unsigned char* band = _bands[_band].data();
    for (int r = 0; r < rows; ++r)
        std::memcpy(band + r * bandRow + at, pixels + r * tileRowBytes, bytes);
    return true;
}

// Hands the gathered band to the writer thread (started with the first band; without it the
// band is written here) and gathers into the other band from now on.
bool PictureCanvas::WriteBand() {
    if (_bandRect.right <= _bandRect.left)
        return true;
    const CanvasRect rect = _bandRect;
    _bandRect = CanvasRect();
    const unsigned char* rows = _bands[_band].data();
    const std::size_t stride = static_cast<std::size_t>(_bandColumns) * _bytesPerPixel;
    if (!_writer) {
        _writer.reset(new (std::nothrow) Writer);
        try {
            if (_writer)
                _writer->thread =
                    std::thread(&Writer::Run, _writer.get(), _fd, _width, _bytesPerPixel);
        } catch (const std::system_error&) {
            _writer.reset();
        }
    }
    if (!_writer || !_writer->thread.joinable())
        return WriteRect(rows, stride, rect);
    _covered.push_back(rect);
    if (const int error = _writer->Hand(rows, stride, rect))
        return Failed(error);
    _band = 1 - _band;
    return true;
}

// Waits until the writer thread has written what it was handed.
bool PictureCanvas::WaitForWriter() {
    if (!_writer)
        return true;
    const int error = _writer->Wait();
    return error == 0 || Failed(error);
}

// Writes rows of rect's pixels, bottom row first, each rowStride after the one before.
bool PictureCanvas::WriteRect(const unsigned char* rows, std::size_t rowStride,
                              const CanvasRect& rect) {
    _covered.push_back(rect);
    errno = 0;
    return WritePictureRect(_fd, _width, _bytesPerPixel, rows, rowStride, rect) || Failed();
}

bool PictureCanvas::FillRect(const CanvasRect& rect) {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    const int rows = rect.right - rect.left == _width
                         ? static_cast<int>(std::max<std::size_t>(1, (8u << 20) / bytes))
                         : 1;
    std::vector<unsigned char> band(
        bytes * static_cast<std::size_t>(std::min(rows, rect.top - rect.bottom)));
    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = _background[i % b];
    for (int row = rect.bottom; row < rect.top; row += rows) {
        CanvasRect part = rect;
        part.bottom = row;
        part.top = std::min(rect.top, row + rows);
        if (!WriteRect(band.data(), bytes, part))
            return false;
    }
    return true;
}

bool PictureCanvas::Finish() {
    if (!WriteBand() || !WaitForWriter())
        return false;
    _writer.reset();
    bool zero = true;
    for (int i = 0; i < _bytesPerPixel; ++i)
        zero = zero && _background[i] == 0;
    if (zero)
        return true; // the file reads as zero bytes where nothing was written
    for (const CanvasRect& gap : UncoveredRects(_covered, _width, _height))
        if (!FillRect(gap))
            return false;
    return true;
}

bool PictureCanvas::Read(int firstRow, int rows, int left, int right, unsigned char* buffer) {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::uint64_t pictureRow = static_cast<std::uint64_t>(_width) * b;
    const std::size_t partRow = static_cast<std::size_t>(right - left) * b;
    if (left == 0 && right == _width) {
        // Whole rows lie one after the other in the file: one read for the band.
        if (ReadAll(_fd, buffer, partRow * static_cast<std::size_t>(rows),
                    static_cast<std::uint64_t>(firstRow) * pictureRow))
            return true;
    } else {
        bool ok = true;
        for (int r = 0; ok && r < rows; ++r)
            ok = ReadAll(_fd, buffer + static_cast<std::size_t>(r) * partRow, partRow,
                         static_cast<std::uint64_t>(firstRow + r) * pictureRow + left * b);
        if (ok)
            return true;
    }
    return Failed();
}

} // namespace ZelCapture
