// A picture held as raw pixels in a file.
#include "PictureCanvas.h"

#include "MessageText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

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

PictureCanvas::~PictureCanvas() {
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
    if (ftruncate(_fd, static_cast<off_t>(bytes)) != 0 || !Fill(background)) {
        error = "cannot write " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PictureCanvas::Fill(const unsigned char background[4]) {
    bool zero = true;
    for (int i = 0; i < _bytesPerPixel; ++i)
        zero = zero && background[i] == 0;
    if (zero)
        return true; // the file reads as zero bytes already
    const std::size_t rowBytes = static_cast<std::size_t>(_width) * _bytesPerPixel;
    const int rows = static_cast<int>(std::max<std::size_t>(1, (8u << 20) / rowBytes));
    std::vector<unsigned char> band(rowBytes * static_cast<std::size_t>(std::min(rows, _height)));
    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = background[i % static_cast<std::size_t>(_bytesPerPixel)];
    for (int row = 0; row < _height; row += rows) {
        const int count = std::min(rows, _height - row);
        if (!WriteAll(_fd, band.data(), rowBytes * static_cast<std::size_t>(count),
                      static_cast<std::uint64_t>(row) * rowBytes))
            return false;
    }
    return true;
}

bool PictureCanvas::Place(const unsigned char* pixels, int tileWidth, int tileHeight, int x,
                          int y) {
    const TileClip clip = ClipTile(x, y, tileWidth, tileHeight, _width, _height);
    const std::size_t b = static_cast<std::size_t>(_bytesPerPixel);
    const std::size_t tileRow = static_cast<std::size_t>(tileWidth) * b;
    const std::uint64_t pictureRow = static_cast<std::uint64_t>(_width) * b;
    for (int r = 0; r < clip.rows; ++r) {
        const int tileY = clip.firstRow + r;
        const std::uint64_t offset = static_cast<std::uint64_t>(y + tileY) * pictureRow +
                                     static_cast<std::uint64_t>(x + clip.firstColumn) * b;
        if (!WriteAll(_fd,
                      pixels + static_cast<std::size_t>(tileY) * tileRow + clip.firstColumn * b,
                      static_cast<std::size_t>(clip.columns) * b, offset)) {
            int none = 0;
            _error.compare_exchange_strong(none, errno ? errno : EIO);
            return false;
        }
    }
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
    int none = 0;
    _error.compare_exchange_strong(none, errno ? errno : EIO);
    return false;
}

} // namespace ZelCapture
