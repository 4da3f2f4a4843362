// A PNG encoded while the capture's tiles arrive in rows.
#include "StreamedPng.h"

#include "BandPipeline.h"
#include "MessageText.h"
#include "PositionedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace ZelCapture {

namespace {

// The raw bytes of the bands when memory allows them.
const std::uint64_t kBandBytes = 4u << 20;

// The most bytes the deflated bands of filtered bytes come to: deflate's stored blocks, a
// flush and the chunk's framing per band.
std::uint64_t WorstDeflatedBytes(std::uint64_t filtered, std::uint64_t bands) {
    // An upper estimate from which PlanStreamedPng sizes the memory for finished bands. For
    // 4,000,000 filtered bytes in one band it gives 4,000,000 + 62,500 + 64 + 1024 = 4,063,588.
    return filtered + filtered / 64 + bands * 64 + 1024;
}

// Whether spans (sorted) cover columns [0, width).
bool CoversRows(const std::vector<std::pair<int, int>>& spans, int width) {
    // x is the first column not yet covered. For a width of 100, the spans 0-60 and 50-100 move it
    // to 60 and then 100, which covers the row; 0-40 and 50-100 stop at the gap, as 50 is past 40.
    int x = 0;
    for (const auto& span : spans) {
        if (span.first > x)
            return false;
        x = std::max(x, span.second);
    }
    return x >= width;
}

} // namespace

std::uint64_t StreamedPngBytes(int pictureWidth, PixelSize cut, int bytesPerPixel, int tileHeight,
                               int threads, std::uint64_t bandBytes) {
    // The tiles are counted at the whole picture's width, not the cut's, because a tile is kept
    // whole even when just part of it lies in the cut. The extra rowBytes per band is the row
    // above it, which is stored with a waiting band.
    const std::uint64_t rowBytes = ImageBytes(cut.width, 1, bytesPerPixel);
    const std::uint64_t band = BandRows(rowBytes, cut.height, bandBytes) * rowBytes;
    const std::uint64_t deflated = band + band / 4 + rowBytes + 1024;
    // The row of tiles being encoded and the next one arriving; the band waiting for its row
    // above and the one just handed on; the band read back from the staging file.
    const std::uint64_t held =
        2 * ImageBytes(pictureWidth, tileHeight, bytesPerPixel) + 2 * (band + rowBytes) + deflated;
    // Per worker: what making a band holds, and the band's deflated bytes.
    const std::uint64_t worker = PngBandWorkerBytes(rowBytes, band) + deflated;
    return held + static_cast<std::uint64_t>(std::max(threads, 1)) * worker;
}

StreamedPngPlan PlanStreamedPng(std::uint64_t room, int pictureWidth, PixelSize cut,
                                int bytesPerPixel, int tileHeight, int threads, bool& fits) {
    StreamedPngPlan plan;
    const std::uint64_t rowBytes = ImageBytes(cut.width, 1, bytesPerPixel);
    const int bandRows = BandRows(rowBytes, cut.height, kBandBytes);
    // Rounds up: 1000 rows in bands of 300 make 4 bands. More threads than bands would have
    // nothing to do.
    const int bands = (cut.height + bandRows - 1) / std::max(bandRows, 1);
    plan.threads = std::max(1, std::min(EncoderThreads(threads), bands));
    plan.bandBytes = kBandBytes;
    auto bytes = [&] {
        return StreamedPngBytes(pictureWidth, cut, bytesPerPixel, tileHeight, plan.threads,
                                plan.bandBytes);
    };
    if (room > 0) {
        // Threads are given up first, one at a time; if a single thread is still too much, the
        // band is halved, from 4 MiB to 2 MiB and so on, until the plan fits or a band is down to
        // about a row.
        while (plan.threads > 1 && bytes() >= room)
            --plan.threads;
        while (plan.bandBytes > rowBytes && bytes() >= room)
            plan.bandBytes /= 2;
    }
    // The plan is filled in even when it does not fit, so the caller can still tell how many bytes
    // it would need.
    plan.bytes = bytes();
    fits = room == 0 || plan.bytes < room;
    // A PNG row has one filter byte before its pixels, hence rowBytes + 1. The added 1 makes up
    // for the division rounding down.
    const std::uint64_t worst = WorstDeflatedBytes(
        (rowBytes + 1) * static_cast<std::uint64_t>(std::max(cut.height, 0)),
        static_cast<std::uint64_t>(cut.height) / BandRows(rowBytes, cut.height, plan.bandBytes) +
            1);
    // With a limit, finished bands may take at most half of what is left, and the rest go to the
    // staging file. With a room of 100 MB and a plan of 60 MB, up to 20 MB is kept and the total
    // becomes 80 MB, still below the room.
    plan.keepBytes = room == 0 ? worst : (fits ? std::min(worst, (room - plan.bytes) / 2) : 0);
    plan.bytes += plan.keepBytes;
    return plan;
}

std::vector<int> BandBottoms(int bottom, int top, int bandRows) {
    std::vector<int> bottoms;
    // A band of 0 rows would never move end, and the loop would not finish. Bands are cut from the
    // top down, so a short one falls at the bottom: rows 0 to 10 in bands of 4 give the bottoms 6,
    // 2 and 0. An empty range gives none.
    bandRows = std::max(bandRows, 1);
    for (int end = top; end > bottom; end -= std::min(bandRows, end - bottom))
        bottoms.push_back(std::max(bottom, end - bandRows));
    return bottoms;
}

StreamedPng::~StreamedPng() {
    // Workers read the tiles and write to the spill file, so they must have ended before either is
    // given back. After Write has stopped them this call finds no worker to join.
    StopWorkers();
    for (RowOfTiles& row : _rows)
        for (const Tile& tile : row.tiles)
            tile.release(tile.context);
    if (_spill >= 0)
        close(_spill);
}

bool StreamedPng::Start(const std::string& folder, const int cut[4], int bytesPerPixel,
                        const unsigned char background[4], const StreamedPngPlan& plan,
                        std::string& error) {
    _folder = folder;
    // From here on, rows and columns are counted from the cut's bottom left corner; Add shifts
    // each tile to match.
    _left = cut[0];
    _bottom = cut[1];
    _width = cut[2] - cut[0];
    _height = cut[3] - cut[1];
    _bytesPerPixel = bytesPerPixel;
    _rowBytes = static_cast<std::size_t>(ImageBytes(_width, 1, bytesPerPixel));
    _bandRows = BandRows(_rowBytes, _height, plan.bandBytes);
    std::memcpy(_background, background, sizeof _background);
    _plan = plan;
    const std::string path = folder + "/picture.deflated";
    // A name already taken, even by a link, makes the open fail instead of being reused.
    _spill = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_spill < 0) {
        error = "cannot create " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    // Used only through its descriptor: the file goes with the process however it ends.
    unlink(path.c_str());
    // A thread the system refuses leaves the bands to those that started, or to the caller.
    for (int i = 0; plan.threads > 1 && i < plan.threads; ++i) {
        try {
            // A worker may start at once, so the plan, the sizes and the descriptor it reads are
            // set before this point.
            _workers.emplace_back(&StreamedPng::RunWorker, this);
        } catch (const std::system_error&) {
            break;
        }
    }
    return true;
}

bool StreamedPng::Fail(const std::string& why) {
    // Keeps the first reason and returns false so that callers can return its result directly. It
    // locks _mutex, so it must not be called by code that already holds it.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_failure.empty())
        _failure = why;
    return false;
}

std::string StreamedPng::Failure() const {
    // Returns a copy made under the lock, since a worker may be setting the failure at the same
    // moment.
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
}

int StreamedPng::Bands() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_bands.size());
}

int StreamedPng::SpilledBands() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _spilled;
}

bool StreamedPng::Add(const unsigned char* pixels, int tileWidth, int tileHeight, int x, int y,
                      void (*release)(void*), void* context) {
    // The shifted position may be negative or reach past the cut. With a cut starting at column
    // 100, a tile at 64 that is 256 wide gets x = -36, and its part in the cut is columns 0 to
    // 219.
    const Tile tile = {pixels, tileWidth, tileHeight, x - _left, y - _bottom, release, context};
    const long long bottom = std::max<long long>(tile.y, 0);
    // Summed as long long so that a position near the int limit cannot overflow.
    const long long top = std::min<long long>(static_cast<long long>(tile.y) + tileHeight, _height);
    const bool inside =
        bottom < top && std::max<long long>(tile.x, 0) <
                            std::min<long long>(static_cast<long long>(tile.x) + tileWidth, _width);
    // A tile wholly outside the cut is given back and counts as a success, unless the picture has
    // already failed.
    if (!Failure().empty() || !inside) {
        release(context);
        return Failure().empty();
    }
    const int first = static_cast<int>(bottom), end = static_cast<int>(top);
    // Rows below this bound are already sealed, so a tile reaching into them could no longer be
    // drawn.
    if (first < (_gathering ? _rows.back().bottom : _done)) {
        release(context);
        return Fail("a tile came below rows already encoded (the tiles are not in rows from the "
                    "bottom)");
    }
    // The tile is kept only once it is in its row: until then an allocation that fails gives it
    // back and fails the picture.
    try {
        // A tile starting at or above the gathered row's top opens the next row of tiles, so the
        // current one is sealed. After a row ending at 256, a tile starting at 300 first gets a
        // row without tiles for 256 to 300, which comes out as background.
        if (_gathering && first >= _rows.back().top)
            Seal();
        if (!_gathering) {
            if (first > _done) {
                Gather(_done, first); // rows no tile covers
                Seal();
            }
            Gather(first, end);
        }
        // Looked up after Seal and Gather, which remove and add rows. No job refers to this row
        // until it is sealed, so it is changed without the lock.
        RowOfTiles& row = _rows.back();
        row.top = std::max(row.top, end);
        row.tiles.push_back(tile);
    } catch (const std::bad_alloc&) {
        release(context);
        return Fail("not enough memory to keep the picture's tiles");
    }
    // A worker's failure on an earlier band reaches the capture here, with the next tile.
    return Failure().empty();
}

void StreamedPng::Gather(int bottom, int top) {
    // Jobs still running point at the previous row of tiles, so the container has to keep its
    // elements in place when one is added at the end.
    _rows.emplace_back();
    _rows.back().bottom = bottom;
    _rows.back().top = top;
    _gathering = true;
}

void StreamedPng::AssembleRow(const RowOfTiles& row, int r, unsigned char* out) const {
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    // The background repeats per pixel and is painted first; it is skipped when the tiles are
    // known to cover the whole row.
    if (!row.covered)
        for (std::size_t i = 0; i < _rowBytes; ++i)
            out[i] = _background[i % b];
    // In arrival order: a later tile covers an earlier one.
    for (const Tile& tile : row.tiles) {
        if (r < tile.y || r >= tile.y + tile.height)
            continue;
        const int left = std::max(tile.x, 0);
        const int right = static_cast<int>(
            std::min<long long>(static_cast<long long>(tile.x) + tile.width, _width));
        if (left >= right)
            continue;
        // A tile's first row in memory is its lowest, and its rows are packed without padding. For
        // a tile at x = -36, left is 0, so the copy starts at the tile's column 36.
        const unsigned char* from = tile.pixels +
                                    static_cast<std::size_t>(r - tile.y) * tile.width * b +
                                    static_cast<std::size_t>(left - tile.x) * b;
        std::memcpy(out + static_cast<std::size_t>(left) * b, from,
                    static_cast<std::size_t>(right - left) * b);
    }
}

void StreamedPng::Seal() {
    // One row of tiles is encoded while the next arrives: the tiles held stay within two rows.
    WaitUntilIdle();
    while (_rows.size() > 1)
        _rows.pop_front(); // every band of theirs is made and their tiles released
    RowOfTiles& row = _rows.back();
    _gathering = false;
    std::vector<std::pair<int, int>> spans;
    // Only tiles as tall as the whole row count. Two stacked tiles may cover their columns
    // together and still not be counted; the background is then painted needlessly, but the pixels
    // come out the same.
    for (const Tile& tile : row.tiles)
        if (tile.y <= row.bottom && tile.y + tile.height >= row.top)
            spans.emplace_back(tile.x, tile.x + tile.width);
    std::sort(spans.begin(), spans.end());
    row.covered = CoversRows(spans, _width);
    // The band waiting for this row's bottom row goes first.
    if (_hasWaiting) {
        // The first row of the waiting buffer was left free for the row above the band, which the
        // PNG filters of its top row refer to. That row is this row of tiles' lowest one, so the
        // band can now be encoded.
        AssembleRow(row, row.bottom, _waiting.rows.data());
        _hasWaiting = false;
        Enqueue(std::move(_waiting));
        _waiting = Job();
    }
    const std::vector<int> bottoms = BandBottoms(row.bottom, row.top, _bandRows);
    const bool waits = row.top < _height; // the top band's row above is still to come
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set before the first job is queued, because workers count it down. The waiting band is
        // left out, as it holds its own copy. Rows 0 to 256 in bands of 100 have the bottoms 156,
        // 56 and 0: if more rows follow, the band from 156 waits and pending is 2.
        row.pending = static_cast<int>(bottoms.size()) - (waits ? 1 : 0);
    }
    if (waits && !bottoms.empty()) {
        // Its raw rows are copied, so that the tiles go once the other bands are made.
        _waiting.bottom = bottoms[0];
        _waiting.top = row.top;
        // One row more than the band has. Row r goes to place top - r, so in the band from 156 to
        // 256 row 255 is at place 1 and row 156 at place 100, with place 0 still to be filled.
        _waiting.rows.resize(_rowBytes * static_cast<std::size_t>(row.top - bottoms[0] + 1));
        for (int r = row.top - 1; r >= bottoms[0]; --r)
            AssembleRow(row, r,
                        _waiting.rows.data() + _rowBytes * static_cast<std::size_t>(row.top - r));
        _hasWaiting = true;
    }
    for (std::size_t i = waits ? 1 : 0; i < bottoms.size(); ++i) {
        Job job;
        job.tiles = &row;
        job.bottom = bottoms[i];
        job.top = i == 0 ? row.top : bottoms[i - 1];
        Enqueue(std::move(job));
    }
    bool none = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        none = row.pending == 0;
    }
    // When the waiting band was the only one, no job will give the tiles back, so it is done here.
    // If jobs did finish already, the last one took the tiles under the same lock and the list is
    // empty, so none is released twice.
    if (none) {
        for (const Tile& tile : row.tiles)
            tile.release(tile.context);
        row.tiles.clear();
    }
    _done = row.top;
}

void StreamedPng::Enqueue(Job job) {
    // Without workers the band is made right here on the calling thread, with buffers kept between
    // calls, and _busy stays 0.
    if (_workers.empty()) {
        Process(job, _scratch, _deflated);
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _jobs.push_back(std::move(job));
    // Counts jobs from queueing to completion, so WaitUntilIdle waits for the queued ones as well
    // as the running ones.
    ++_busy;
    _changed.notify_all();
}

void StreamedPng::RunWorker() {
    std::vector<unsigned char> scratch;
    PngBand deflated;
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _changed.wait(lock, [&] { return _stop || !_jobs.empty(); });
        // After a stop, a worker leaves only once the queue is empty: the remaining jobs still
        // have to count down their row and release its tiles.
        if (_jobs.empty())
            return;
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        Process(job, scratch, deflated);
        lock.lock();
        // Lowered after Process has returned, so an idle encoder has also released the tiles of
        // its finished rows, which Seal relies on when it drops them.
        --_busy;
        _changed.notify_all();
    }
}

void StreamedPng::Process(Job& job, std::vector<unsigned char>& scratch, PngBand& deflated) {
    // An allocation that fails on a worker fails the picture instead of ending the process.
    try {
        // After a failure the remaining bands are not made, but their jobs still run through to
        // the release of the tiles below.
        if (Failure().empty() && !MakeBand(job, scratch, deflated))
            Fail("not enough memory to deflate the picture");
        if (Failure().empty() && !Store(job, deflated))
            Fail("cannot write the deflated picture in " + QuotedName(_folder) + ": " +
                 std::strerror(errno));
    } catch (const std::bad_alloc&) {
        Fail("not enough memory to deflate the picture");
    }
    if (!job.tiles)
        return;
    std::vector<Tile> done;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The job that brings the count to 0 takes the tiles. They are released after the lock is
        // let go, so the callback does not hold up the other workers.
        if (--job.tiles->pending == 0)
            done.swap(job.tiles->tiles);
    }
    for (const Tile& tile : done)
        tile.release(tile.context);
}

bool StreamedPng::MakeBand(Job& job, std::vector<unsigned char>& scratch, PngBand& deflated) {
    PngLayout layout;
    layout.width = _width;
    layout.height = _height;
    layout.channels = _bytesPerPixel;
    // The band with the picture's top row has no row above it; the other bands get theirs as the
    // first row of the buffer.
    const bool above = job.top < _height;
    const unsigned char* rows = job.rows.data();
    // A waiting band arrives with its rows already copied in this same arrangement, so it skips
    // the assembly.
    if (job.tiles) {
        // The row above (inside the row of tiles), then the band's rows top down.
        const int first = above ? job.top : job.top - 1;
        scratch.resize(_rowBytes * static_cast<std::size_t>(first - job.bottom + 1));
        for (int r = first; r >= job.bottom; --r)
            AssembleRow(*job.tiles, r, scratch.data() + _rowBytes * (first - r));
        rows = scratch.data();
    }
    const unsigned char* top = above ? rows + _rowBytes : rows;
    return DeflatePngBand(layout, top, static_cast<std::ptrdiff_t>(_rowBytes), job.top - job.bottom,
                          above ? rows : nullptr, job.top == _height, job.bottom == 0, deflated);
}

bool StreamedPng::Store(const Job& job, const PngBand& deflated) {
    Band band;
    band.top = job.top;
    band.adler = deflated.adler;
    band.filteredBytes = deflated.filteredBytes;
    band.size = deflated.chunks.size();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The lock covers just the choice and the reserved range; the write itself runs outside
        // it, and workers write to separate ranges. With 1000 bytes to keep and 900 kept, a band
        // of 200 is spilled, while a later one of 80 is still kept.
        band.spilled = _kept + band.size > _plan.keepBytes;
        if (band.spilled) {
            band.offset = _spillEnd;
            _spillEnd += band.size;
            ++_spilled;
        } else {
            _kept += band.size;
        }
    }
    // Cleared so that the reason Process reports cannot be left over from an earlier call.
    errno = 0;
    if (band.spilled && !WriteAllAt(_spill, deflated.chunks.data(), band.size, band.offset))
        return false;
    if (!band.spilled)
        band.chunks.assign(deflated.chunks.begin(), deflated.chunks.end());
    std::lock_guard<std::mutex> lock(_mutex);
    _bands.push_back(std::move(band));
    return true;
}

void StreamedPng::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _busy == 0; });
}

void StreamedPng::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _changed.notify_all();
    }
    for (std::thread& worker : _workers)
        worker.join();
    _workers.clear();
}

bool StreamedPng::Write(std::FILE* stream, std::uint32_t xPerMetre, std::uint32_t yPerMetre,
                        void (*progress)(int), std::string& error) {
    // No later tile will seal the last row, so it is done here. If it ends below the picture's
    // top, the row of background that follows also supplies the row above for the band still
    // waiting.
    if (_gathering)
        Seal();
    if (_done < _height) {
        Gather(_done, _height); // rows no tile covers
        Seal();
    }
    WaitUntilIdle();
    // With the workers joined, _bands and the kept chunks belong to this thread alone and are used
    // below without the lock.
    StopWorkers();
    error = Failure();
    if (!error.empty())
        return false;
    // Top down: the band holding the picture's top row first.
    std::sort(_bands.begin(), _bands.end(),
              [](const Band& a, const Band& b) { return a.top > b.top; });
    PngLayout layout;
    layout.width = _width;
    layout.height = _height;
    layout.channels = _bytesPerPixel;
    layout.xPerMetre = xPerMetre;
    layout.yPerMetre = yPerMetre;
    errno = 0;
    const std::vector<unsigned char> head = PngHead(layout);
    bool ok = std::fwrite(head.data(), 1, head.size(), stream) == head.size();
    unsigned long adler = adler32(0L, Z_NULL, 0);
    std::vector<unsigned char> read;
    for (std::size_t i = 0; ok && i < _bands.size(); ++i) {
        Band& band = _bands[i];
        // Bands were checksummed on their own, in no fixed order, so their sums are joined here in
        // file order. The length must be that of the filtered bytes, which the checksum covers,
        // not of the deflated ones.
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes));
        if (band.spilled) {
            read.resize(band.size);
            if (!ReadAllAt(_spill, read.data(), band.size, band.offset)) {
                error = "cannot read the deflated picture back from " + QuotedName(_folder) + ": " +
                        std::strerror(errno);
                return false;
            }
        }
        const std::vector<unsigned char>& bytes = band.spilled ? read : band.chunks;
        ok = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        // Frees each kept band once it is written, so memory shrinks as the file grows.
        band.chunks = std::vector<unsigned char>();
        if (progress)
            progress(static_cast<int>(100.0 * static_cast<double>(i + 1) /
                                      static_cast<double>(_bands.size())));
    }
    const std::vector<unsigned char> tail = PngTail(adler);
    // The flush makes buffered bytes reach the file now, so that a full disk shows up as a failure
    // here.
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), stream) == tail.size() &&
         std::fflush(stream) == 0;
    if (!ok)
        error = errno ? std::strerror(errno) : "the file could not be written";
    return ok;
}

} // namespace ZelCapture
