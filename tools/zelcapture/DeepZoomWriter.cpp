// DeepZoomWriter: a capture's tiles written as a deep-zoom pyramid.
#include "DeepZoomWriter.h"

#include "DeepZoomViewerPage.h"
#include "MessageText.h"
#include "OutputFile.h"
#include "host/ZelPixelImage.h"
#include "refhost/PixelFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>

namespace ZelCapture {

namespace {

// The path without its extension (.dzi in any letter case).
std::string Stem(const std::string& path) {
    // A dot before the last slash belongs to a folder: my.dir/out is returned whole, while
    // out/a.b.dzi gives out/a.b.
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The overlap is not taken from the options and keeps the default of DeepZoomSettings.
DeepZoomSettings PyramidSettings(const Options& options) {
    DeepZoomSettings settings;
    settings.format = options.tileFormat;
    settings.tileSize = options.tileSize;
    settings.quality = options.jpegQuality;
    settings.workers = WorkerCount(options);
    return settings;
}

// Deep-zoom readers find the tiles by the descriptor's name, so both must share one stem:
// shots/a.dzi goes with shots/a_files.
std::string DeepZoomFilesPath(const std::string& descriptorPath) {
    return Stem(descriptorPath) + "_files";
}

std::string DeepZoomPagePath(const std::string& descriptorPath) {
    return Stem(descriptorPath) + ".html";
}

// Readers derive the number of levels and each level's size from the full size here, so size, tile
// size and overlap must match what the pyramid was built with.
std::string DeepZoomDescriptor(PixelSize size, const DeepZoomSettings& settings) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"") +
           TileFormatExtension(settings.format) + "\" Overlap=\"" +
           std::to_string(settings.overlap) + "\" TileSize=\"" + std::to_string(settings.tileSize) +
           "\">\n  <Size Width=\"" + std::to_string(size.width) + "\" Height=\"" +
           std::to_string(size.height) + "\"/>\n</Image>\n";
}

std::uint64_t DeepZoomWriter::MemoryBytes(PixelSize size, int bytesPerPixel, int tileRows,
                                          const DeepZoomSettings& settings) {
    // A picture lower than a tile needs only its own rows: with tiles of 512 rows and a height of
    // 300, the band is counted as 301 rows.
    const std::uint64_t band =
        ImageBytes(size.width, std::min(tileRows, size.height) + 1, bytesPerPixel);
    return band +
           DeepZoomPyramid::BandBytes(size, bytesPerPixel, settings.tileSize, settings.overlap);
}

bool DeepZoomWriter::Open(const std::string& path, const DeepZoomSettings& settings,
                          std::string& error) {
    _path = path;
    _settings = settings;
    _filesName = BaseNameOf(DeepZoomFilesPath(path));
    // The three targets are checked before anything is drawn, so a name that is taken by the wrong
    // kind of entry fails at once and not after a long capture.
    for (const std::string& target : {DeepZoomFilesPath(path), path, DeepZoomPagePath(path)}) {
        struct stat info;
        const bool folder = target == DeepZoomFilesPath(path);
        // A target that doesn't exist passes. lstat looks at a symbolic link itself, so a link to
        // a folder does not count as a folder here.
        if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode) != folder) {
            error = "cannot write " + QuotedName(target) + ": " +
                    (folder ? "it is not a folder" : "it is a directory");
            return false;
        }
    }
    if (!_staging.Create(FolderOf(path), error))
        return false;
    // Start makes the level folders inside this one, and mkdir creates one level at a time, so it
    // has to exist before the first tile.
    if (mkdir((_staging / _filesName).c_str(), 0777) != 0) {
        error = "cannot write into " + QuotedName(FolderOf(path)) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void DeepZoomWriter::Sink(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    DeepZoomWriter* writer = static_cast<DeepZoomWriter*>(context);
    // Nothing may unwind into the library, which called this.
    try {
        writer->Receive(tile, place);
    } catch (const std::exception& failure) {
        // The first failure is kept, as later ones may only follow from it. Sink returns nothing,
        // so the error waits in _error until Commit reports it.
        if (writer->_error.empty())
            writer->_error = std::string("the pyramid failed: ") + failure.what();
    }
}

// Describes the picture as a single tile whose cut is the whole picture, which is what Start
// demands, and then takes the same path as a captured tile.
void DeepZoomWriter::AddPicture(ZelPixelImage* picture) {
    int width = 0, height = 0;
    picture->GetSize(width, height);
    ZelMMediaTilePlace place;
    place.pictureWidth = width;
    place.pictureHeight = height;
    place.cut[2] = width;
    place.cut[3] = height;
    Receive(picture, place);
}

// Runs once, on the first tile, because the picture's size, pixel format and background are known
// only then.
bool DeepZoomWriter::Start(const ZelMMediaTilePlace& place, int bytesPerPixel) {
    const int* cut = place.cut;
    if (cut[0] != 0 || cut[1] != 0 || cut[2] != place.pictureWidth ||
        cut[3] != place.pictureHeight) {
        _error = "a first viewport of a viewer captured viewpoint by viewpoint is cut from a "
                 "larger picture, which a pyramid cannot be made from as it is drawn (write a "
                 "PNG or TIFF instead)";
        return false;
    }
    _picture = {place.pictureWidth, place.pictureHeight};
    _bytesPerPixel = bytesPerPixel;
    std::memcpy(_background, place.background, sizeof _background);
    // Every level's folder must exist before Begin, since the pyramid writes tiles into them
    // through WriteTile as rows arrive.
    for (int level = 0; level < PyramidLevelCount(_picture); ++level) {
        const std::string folder = _staging / (_filesName + "/" + std::to_string(level));
        if (mkdir(folder.c_str(), 0777) != 0) {
            _error = "cannot write " + QuotedName(DeepZoomFilesPath(_path)) + ": " +
                     std::strerror(errno);
            return false;
        }
    }
    return _pyramid.Begin(_picture, bytesPerPixel, _settings.tileSize, _settings.overlap,
                          _settings.workers, this, _error);
}

void DeepZoomWriter::Receive(ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    // After a failure the remaining tiles are dropped; the capture itself runs on and Commit gives
    // the reason.
    if (!_error.empty())
        return;
    ZelRefHost::PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(tile->GetFormat(), format)) {
        _error = "a tile came without pixels of the picture's format";
        return;
    }
    const int b = ZelRefHost::BytesPerPixel(format);
    // The count goes up even when Start fails, so Start is never tried a second time.
    if (_tiles++ == 0 && !Start(place, b))
        return;
    int width = 0, height = 0;
    tile->GetSize(width, height);
    const unsigned char* pixels = tile->GetPixelsToRead();
    // Every tile must agree with the first one in pixel size and picture size, because the offsets
    // into the band are computed from those.
    if (!pixels || b != _bytesPerPixel || place.pictureWidth != _picture.width ||
        place.pictureHeight != _picture.height) {
        _error = "a tile came without pixels of the picture's format";
        return;
    }
    // The tile's rows and columns inside the picture.
    const int bottom = std::max(place.y, 0);
    // top and right are exclusive. A tile 256 wide at x = 768 in a picture 1000 wide gives left
    // 768 and right 1000, so 232 pixels of each row are copied.
    const int top = std::min(place.y + height, _picture.height);
    const int left = std::max(place.x, 0);
    const int right = std::min(place.x + width, _picture.width);
    if (bottom >= top || left >= right)
        return;
    // Rows below _bandBottom have already gone to the pyramid and cannot be changed any more.
    if (bottom < _bandBottom) {
        _error = "the capture's tiles came out of order (a layout drawn viewpoint by viewpoint "
                 "cannot be written as a pyramid: write a PNG or TIFF instead)";
        return;
    }
    // Flushing comes first so that the band grows from the new bottom. With tiles of 256 rows, the
    // first tile at y = 256 sends rows 0 to 255 on, and the band then holds rows 256 to 511; its
    // neighbours in the same row of tiles flush nothing.
    if (!FlushBelow(bottom) || !ReachRow(top))
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(_picture.width) * _bytesPerPixel;
    const std::size_t tileRowBytes = static_cast<std::size_t>(width) * _bytesPerPixel;
    // Source rows step by the tile's full width even where its right side is cut off, and left -
    // place.x skips the columns that lie left of the picture.
    for (int row = bottom; row < top; ++row)
        std::memcpy(_band.data() + static_cast<std::size_t>(row - _bandBottom) * rowBytes +
                        static_cast<std::size_t>(left) * _bytesPerPixel,
                    pixels + static_cast<std::size_t>(row - place.y) * tileRowBytes +
                        static_cast<std::size_t>(left - place.x) * _bytesPerPixel,
                    static_cast<std::size_t>(right - left) * _bytesPerPixel);
}

// Grows the band to hold the picture rows below top, new rows filled with the background.
bool DeepZoomWriter::ReachRow(int top) {
    const int rows = top - _bandBottom;
    // A band that already reaches top is left alone, so the pixels of tiles copied earlier are not
    // overwritten by background.
    if (rows <= _bandRows)
        return true;
    const std::size_t rowBytes = static_cast<std::size_t>(_picture.width) * _bytesPerPixel;
    try {
        // The vector may still have its old size after a flush, with stale bytes above _bandRows.
        // Sizing it to exactly rows makes its end the limit of the background fill below.
        _band.resize(static_cast<std::size_t>(rows) * rowBytes);
    } catch (const std::bad_alloc&) {
        _error = "not enough memory for a band of the capture's tiles";
        return false;
    }
    // The first new row pixel by pixel, the others copies of it.
    unsigned char* first = _band.data() + static_cast<std::size_t>(_bandRows) * rowBytes;
    for (std::size_t at = 0; at < rowBytes; at += _bytesPerPixel)
        std::memcpy(first + at, _background, _bytesPerPixel);
    for (unsigned char* row = first + rowBytes; row < _band.data() + _band.size(); row += rowBytes)
        std::memcpy(row, first, rowBytes);
    _bandRows = rows;
    return true;
}

// Hands the picture rows below row to the pyramid; no later tile reaches them.
bool DeepZoomWriter::FlushBelow(int row) {
    if (row <= _bandBottom)
        return true;
    // Rows that no tile reached become background: with a band up to row 256 and a next tile at y
    // = 300, rows 256 to 299 are filled and handed on too.
    if (!ReachRow(row))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(_picture.width) * _bytesPerPixel;
    const int done = row - _bandBottom;
    // The pyramid takes rows strictly from the bottom upward, each exactly once.
    for (int i = 0; i < done; ++i) {
        if (!_pyramid.AddRow(_band.data() + static_cast<std::size_t>(i) * rowBytes, _error))
            return false;
    }
    // Rows at or above row may already hold pixels when tiles overlap; they move to the front.
    // Source and destination can overlap, hence memmove.
    std::memmove(_band.data(), _band.data() + static_cast<std::size_t>(done) * rowBytes,
                 static_cast<std::size_t>(_bandRows - done) * rowBytes);
    // Both change together, keeping the rule that the band's first row is picture row _bandBottom.
    // The vector keeps its size; _bandRows alone says how much of it counts.
    _bandRows -= done;
    _bandBottom = row;
    return true;
}

bool DeepZoomWriter::WriteTile(int level, int column, int row, const TilePixels& tile,
                               std::string& error) {
    // Column before row, as the deep-zoom layout names tiles: level 12, column 3, row 4 is
    // /12/3_4.png.
    const std::string name = "/" + std::to_string(level) + "/" + std::to_string(column) + "_" +
                             std::to_string(row) + "." + TileFormatExtension(_settings.format);
    if (WriteTileImage(_staging / (_filesName + name), _settings.format, _settings.quality, tile,
                       error))
        return true;
    // The message names the tile's final path, since the staging folder means nothing to the user.
    error = "cannot write " + QuotedName(DeepZoomFilesPath(_path) + name) + ": " + error;
    return false;
}

bool DeepZoomWriter::WriteText(const std::string& name, const std::string& text,
                               std::string& error) {
    // Only the last part of name is used for the file, which lands in the staging folder; the full
    // name serves the error message.
    const std::string path = _staging / BaseNameOf(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // ok stands last so that an open file is closed even after a short write. The result of fclose
    // counts because buffered bytes may fail only then, on a full disk for example.
    ok = file && std::fclose(file) == 0 && ok;
    if (!ok)
        error = "cannot write " + QuotedName(name) + ": " + std::strerror(errno);
    return ok;
}

bool DeepZoomWriter::Commit(PixelSize size, std::string& error) {
    if (_error.empty() && _tiles == 0)
        _error = "the capture gave no tiles";
    // Both sizes are compared before the descriptor and page are written, as those state size
    // while the tiles were cut from _picture.
    if (_error.empty() && (size.width != _picture.width || size.height != _picture.height))
        _error = "the capture's picture is " + std::to_string(_picture.width) + " x " +
                 std::to_string(_picture.height) + ", not the size asked for";
    // Sends the last band and fills any rows above the last tile with background. The result is
    // not needed here, as the reason for a failure is left in _error.
    if (_error.empty())
        FlushBelow(_picture.height);
    std::string unwritten;
    // Finish is called even after an earlier failure, but its own message is used only when there
    // is none yet.
    if (!_pyramid.Finish(unwritten) && _error.empty())
        _error = unwritten;
    if (_error.empty() && _pyramid.RowsLeft() != 0)
        _error = "internal: the pyramid's rows are incomplete";
    if (!_error.empty()) {
        error = _error;
        _staging.Remove();
        return false;
    }
    const std::string name = BaseNameOf(Stem(_path));
    // Written only once the tiles are complete; a failure here drops the whole staging folder, so
    // no part of the output appears.
    if (!WriteText(_path, DeepZoomDescriptor(size, _settings), error) ||
        !WriteText(DeepZoomPagePath(_path), DeepZoomViewerPage(name, size, _settings), error)) {
        _staging.Remove();
        return false;
    }
    const std::vector<StagingDirectory::Move> moves = {
        {_filesName, DeepZoomFilesPath(_path)},
        {BaseNameOf(_path), _path},
        {BaseNameOf(DeepZoomPagePath(_path)), DeepZoomPagePath(_path)}};
    // The result is kept before Remove, which clears the staging folder whether or not the move
    // succeeded.
    const bool moved = _staging.MoveInto(moves, error);
    _staging.Remove();
    return moved;
}

} // namespace ZelCapture
