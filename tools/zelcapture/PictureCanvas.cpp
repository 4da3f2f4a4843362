// A picture held as raw pixels in a file.
#include "PictureCanvas.h"

#include "MessageText.h"
#include "PositionedFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZelCapture {

namespace {

// Writes the rows of rect's pixels of a picture width pixels wide into fd, bottom row first,
// each rowStride after the one before; whole rows that lie one after the other in one write.
bool WritePictureRect(int fd, int width, int bytesPerPixel, const unsigned char* rows,
                      std::size_t rowStride, const CanvasRect& rect) {
    // The pixel at column c and row r lies at byte (r * width + c) * bytesPerPixel. In a picture
    // 100 pixels wide with 3 bytes each, column 10 of row 2 starts at 2 * 300 + 30 = 630.
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel);
    const std::uint64_t pictureRow = static_cast<std::uint64_t>(width) * b;
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    const int count = rect.top - rect.bottom;
    // One write needs both conditions: the rectangle spans the picture's full width, and the
    // source has no padding between its rows. Otherwise the write would put bytes of one row into
    // the next.
    if (bytes == pictureRow && rowStride == bytes)
        return WriteAllAt(fd, rows, bytes * count, rect.bottom * pictureRow);
    for (int r = 0; r < count; ++r)
        if (!WriteAllAt(fd, rows + r * rowStride, bytes,
                        (rect.bottom + r) * pictureRow + static_cast<std::uint64_t>(rect.left) * b))
            return false;
    return true;
}

} // namespace

// A tile waiting to be placed on the canvas's thread, and what gives it back.
struct PendingTile {
    // The pixels are borrowed, not copied, so they must outlive the wait in the queue;
    // release(context) marks the end of their use. bytes is the size of the whole tile, the parts
    // outside the picture included.
    const unsigned char* pixels;
    int width, height, x, y;
    void (*release)(void*);
    void* context;
    std::size_t bytes;
};

// The thread that places the tiles handed to PlaceLater, in the order they came.
struct PictureCanvas::Placer {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PendingTile> tiles;
    std::size_t bytes = 0; // of the tiles waiting and the one being placed
    bool stop = false;
    bool failed = false;
    std::thread thread;

    // Takes tiles from the front one at a time, which keeps the order of arrival and so lets a
    // later tile cover an earlier one. While this loop runs, the canvas's band and list of written
    // rectangles are changed from this thread without a lock, so the caller must leave them alone.
    void Run(PictureCanvas& canvas) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !tiles.empty() || stop; });
            // Leaves only with an empty queue: a stop request that finds tiles still waiting lets
            // them be handled first.
            if (tiles.empty())
                return;
            const PendingTile tile = tiles.front();
            tiles.pop_front();
            // After a failure the remaining tiles are not drawn, but they still pass through here
            // so that each is released.
            const bool skip = failed;
            // The mutex is free during the placing and the release, so PlaceLater can queue the
            // next tile meanwhile and the callback does not run under the lock.
            lock.unlock();
            const bool ok =
                skip || canvas.Place(tile.pixels, tile.width, tile.height, tile.x, tile.y);
            tile.release(tile.context);
            lock.lock();
            failed = failed || !ok;
            // Lowered only after the release, so a waiter that sees the count fall knows those
            // pixels are given back.
            bytes -= tile.bytes;
            changed.notify_all();
        }
    }
    // Waits until every tile handed over is placed and stops the thread; false when one failed.
    bool Stop() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return bytes == 0; });
            stop = true;
            changed.notify_all();
        }
        // Once the thread has joined nobody else changes failed, so it is read without the mutex.
        // A joined thread cannot be joined again, which is why Finish drops the placer after
        // calling this.
        thread.join();
        return !failed;
    }
};

// Works in long long, so that x + tileWidth cannot overflow an int. A tile 64 wide at x = -10 on a
// picture 40 wide covers columns 0 to 40: firstColumn is 10 and columns is 40. A tile wholly
// outside returns the zero clip, which Place recognises by columns being 0.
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

// Cuts the picture into slabs at each row edge, then walks the columns of each slab. In a 10 x 10
// picture with columns 0 to 4 of rows 0 to 6 covered, the edges are 0, 6 and 10: the lower slab
// leaves columns 4 to 10, the upper one columns 0 to 10.
std::vector<CanvasRect> UncoveredRects(const std::vector<CanvasRect>& covered, int width,
                                       int height) {
    std::vector<CanvasRect> inside;
    std::vector<int> edges = {0, height};
    for (CanvasRect r : covered) {
        // Cut to the picture first, so that the edges stay within 0 and height and no gap reaches
        // outside it.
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
    // Tiles of one row share their edges; without this the repeated values would make slabs of no
    // height.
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
            // The larger value is kept because a span may lie inside an earlier one: after 0 to 8,
            // the span 2 to 5 must not move x back to 5 and report covered columns as a gap.
            x = std::max(x, span.second);
        }
        if (x < width)
            gaps.push_back({x, bottom, width, top});
    }
    return gaps;
}

PictureCanvas::PictureCanvas() = default;

PictureCanvas::~PictureCanvas() {
    if (_placer)
        _placer->Stop(); // the tiles handed over are placed and given back first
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
    // Widened before multiplying, since a picture meant for a file can have more bytes than an int
    // counts.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                                static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(bytesPerPixel);
    std::memcpy(_background, background, sizeof _background);
    // Gives the file its full length at once. Rows that no tile reaches then read as zeros instead
    // of ending the read early, which Finish relies on for a zero background.
    if (ftruncate(_fd, static_cast<off_t>(bytes)) != 0) {
        error = "cannot write " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Keeps the first error: the exchange succeeds only while _error is still 0. The value is the
// argument if given, else errno, else EIO, so a failure is never recorded as 0. Returns false so
// that callers can return the call itself.
bool PictureCanvas::Failed(int error) {
    int none = 0;
    _error.compare_exchange_strong(none, error ? error : (errno ? errno : EIO));
    return false;
}

bool PictureCanvas::Place(const unsigned char* pixels, int tileWidth, int tileHeight, int x,
                          int y) {
    const TileClip clip = ClipTile(x, y, tileWidth, tileHeight, _width, _height);
    // A tile wholly outside the picture is no failure; there is just nothing to write. It also
    // guarantees Gather at least one row and one column.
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
    // The band is a block of memory _bandColumns wide whose left edge is that of its first tile.
    // _bandRect tells which part is filled, and a rectangle without width means that nothing is
    // gathered.
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const int rows = rect.top - rect.bottom;
    const bool open = _bandRect.right > _bandRect.left;
    // To join, a tile must have exactly the band's rows, start no further right than the band's
    // end, so that no unfilled columns arise between them, and end within the columns reserved.
    const bool joins = open && rect.bottom == _bandRect.bottom && rect.top == _bandRect.top &&
                       rect.left >= _bandRect.left && rect.left <= _bandRect.right &&
                       rect.right - _bandRect.left <= _bandColumns;
    if (!joins) {
        // The old band goes out before the new part is written or gathered, so that where they
        // overlap the later tile wins in the file too.
        if (!WriteBand())
            return false;
        // As many columns as fit the gathering limit at this height. With 64 MiB, 256 rows and 3
        // bytes per pixel that is 67108864 / 768 = 87381, then cut to the picture's width. A limit
        // of 0 gives 0 columns, so the part is written at once.
        const std::uint64_t columns = _gatherBytes / (static_cast<std::uint64_t>(rows) * b);
        if (columns < static_cast<std::uint64_t>(rect.right - rect.left))
            return WriteRect(pixels, tileRowBytes, rect);
        _bandColumns = static_cast<int>(std::min<std::uint64_t>(columns, _width));
        _band.resize(static_cast<std::size_t>(_bandColumns) * rows * b);
        _bandRect = rect;
    }
    // An overlapping tile may end before the band does, and must not shorten it.
    _bandRect.right = std::max(_bandRect.right, rect.right);
    // Rows lie a full reserved width apart, however few columns are filled yet, so tiles that join
    // later need no moving of earlier ones.
    const std::size_t bandRow = static_cast<std::size_t>(_bandColumns) * b;
    const std::size_t at = static_cast<std::size_t>(rect.left - _bandRect.left) * b;
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    unsigned char* band = _band.data();
    for (int r = 0; r < rows; ++r)
        std::memcpy(band + r * bandRow + at, pixels + r * tileRowBytes, bytes);
    return true;
}

// Writes the gathered band.
bool PictureCanvas::WriteBand() {
    if (_bandRect.right <= _bandRect.left)
        return true;
    const CanvasRect rect = _bandRect;
    // Emptied before the write, so that a band whose write failed is not written again by a later
    // call.
    _bandRect = CanvasRect();
    return WriteRect(_band.data(), static_cast<std::size_t>(_bandColumns) * _bytesPerPixel, rect);
}

bool PictureCanvas::PlaceLater(const unsigned char* pixels, int tileWidth, int tileHeight, int x,
                               int y, void (*release)(void*), void* context) {
    // The thread is started by the first tile. If it cannot be had, for want of memory or because
    // the system refuses a thread, _placer stays empty and the tile is placed on the caller's
    // thread below.
    if (!_placer) {
        _placer.reset(new (std::nothrow) Placer);
        try {
            if (_placer)
                _placer->thread = std::thread(&Placer::Run, _placer.get(), std::ref(*this));
        } catch (const std::system_error&) {
            _placer.reset();
        }
        if (_placer && !_placer->thread.joinable())
            _placer.reset();
    }
    if (!_placer) {
        // No thread of its own: placed at once.
        const bool ok = Place(pixels, tileWidth, tileHeight, x, y);
        release(context);
        return ok;
    }
    // Counts the whole tile, as its pixels stay in memory in full until released, whatever part of
    // it lies inside the picture.
    const std::size_t bytes =
        static_cast<std::size_t>(tileWidth) * static_cast<std::size_t>(tileHeight) * _bytesPerPixel;
    std::unique_lock<std::mutex> lock(_placer->mutex);
    // Tiles wait within the bytes gathered; one tile always may.
    _placer->changed.wait(lock, [&] {
        return _placer->failed || _placer->bytes == 0 || _placer->bytes + bytes <= _gatherBytes;
    });
    // A failed placing shows up here on a later call, or in Finish for the last tiles; true from
    // this method means queued, not written. The lock is given up first so that release runs
    // without it.
    if (_placer->failed) {
        lock.unlock();
        release(context);
        return false;
    }
    _placer->tiles.push_back({pixels, tileWidth, tileHeight, x, y, release, context, bytes});
    _placer->bytes += bytes;
    _placer->changed.notify_all();
    return true;
}

// Writes rows of rect's pixels, bottom row first, each rowStride after the one before.
bool PictureCanvas::WriteRect(const unsigned char* rows, std::size_t rowStride,
                              const CanvasRect& rect) {
    // Recorded for Finish, which fills only what no recorded rectangle covers. Tiles still in the
    // band are missing from this list until the band is written.
    _covered.push_back(rect);
    // Clears an older error number, so that Failed does not report it for this write; if the write
    // leaves errno at 0, EIO stands in.
    errno = 0;
    return WritePictureRect(_fd, _width, _bytesPerPixel, rows, rowStride, rect) || Failed();
}

bool PictureCanvas::FillRect(const CanvasRect& rect) {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::size_t bytes = static_cast<std::size_t>(rect.right - rect.left) * b;
    // Full-width gaps are written up to 8 MiB at a time: at 30000 bytes a row, 8388608 / 30000
    // gives 279 rows. A narrower gap needs a separate write for each row anyway, so one row of
    // memory is enough. The minimum of 1 keeps the loop moving when a row is larger than 8 MiB.
    const int rows = rect.right - rect.left == _width
                         ? static_cast<int>(std::max<std::size_t>(1, (8u << 20) / bytes))
                         : 1;
    std::vector<unsigned char> band(
        bytes * static_cast<std::size_t>(std::min(rows, rect.top - rect.bottom)));
    // The band starts on a pixel, so the byte's position modulo the pixel size picks the sample.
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

// The order matters: the thread ends first, which hands the band and the list of rectangles back
// to the caller, then the band is written, and only then are the gaps known. Filling earlier would
// paint background over tiles or miss their rectangles.
bool PictureCanvas::Finish() {
    if (_placer) {
        const bool placed = _placer->Stop();
        // Dropped even when a placing failed, so that the destructor does not stop the same thread
        // a second time.
        _placer.reset();
        if (!placed)
            return false;
    }
    if (!WriteBand())
        return false;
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

// Nothing is clipped here: the caller must ask for rows and columns inside the picture and give a
// buffer of rows * (right - left) pixels. Each read names its own file offset and the only member
// changed is the atomic _error.
bool PictureCanvas::Read(int firstRow, int rows, int left, int right, unsigned char* buffer) {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::uint64_t pictureRow = static_cast<std::uint64_t>(_width) * b;
    const std::size_t partRow = static_cast<std::size_t>(right - left) * b;
    if (left == 0 && right == _width) {
        // Whole rows lie one after the other in the file: one read for the band.
        if (ReadAllAt(_fd, buffer, partRow * static_cast<std::size_t>(rows),
                      static_cast<std::uint64_t>(firstRow) * pictureRow))
            return true;
    } else {
        // The rows of a narrower part lie pictureRow apart in the file but are packed without gaps
        // in the buffer. The loop ends at the first row that fails.
        bool ok = true;
        for (int r = 0; ok && r < rows; ++r)
            ok = ReadAllAt(_fd, buffer + static_cast<std::size_t>(r) * partRow, partRow,
                           static_cast<std::uint64_t>(firstRow + r) * pictureRow + left * b);
        if (ok)
            return true;
    }
    return Failed();
}

} // namespace ZelCapture
