// The tiles written as files of their own.
#include "TileOutputs.h"

#include "Failure.h"
#include "ImageWriter.h"
#include "MessageText.h"
#include "OutputFile.h"
#include "TiledCapture.h"

#include "host/ZelPixelImage.h"
#include "refhost/BmpFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ZelCapture {

namespace {

// Writes image into the staging folder under a short name of its own (a target of any length
// the file system takes works) and adds its move to target.
bool StageImage(const ZelPixelImage* image, StagingDirectory& staging, const std::string& target,
                OutputKind kind, std::vector<StagingDirectory::Move>& moves, std::string& error) {
    // The count of moves serves as the number: tile-0, tile-1 and so on. It stays unique within
    // one staging folder because each success adds one move and callers give up at the first
    // failure.
    const std::string name = "tile-" + std::to_string(moves.size());
    OutputFile file;
    if (!file.OpenIn(staging, name, target, error) || !WriteImage(image, file, kind, error))
        return false;
    // Recorded only once the image is written, so the list never names a file that failed.
    moves.push_back({name, target});
    return true;
}

// The name the tile files carry in the staging folder too: PlaceTileFiles looks them up by it, so
// both must agree. Block 0, column 2, row 3 gives image_0_2_3.bmp.
std::string TileFileName(int block, int column, int row) {
    return "image_" + std::to_string(block) + "_" + std::to_string(column) + "_" +
           std::to_string(row) + ".bmp";
}

} // namespace

void SetResolution(ZelPixelImage* image, float dpi) {
    // A dpi of 0 means none was chosen, and the image keeps the pixel size it has.
    if (image && dpi > 0.0f) {
        image->SetXPixelSize(PixelSizeMillimetres(dpi));
        image->SetYPixelSize(PixelSizeMillimetres(dpi));
    }
}

bool PrepareTileDirectory(const std::string& directory, std::string& text, bool& created,
                          std::string& error) {
    // Made first, then looked at: a folder another run makes at the same moment is used, not
    // refused.
    created = mkdir(directory.c_str(), 0777) == 0;
    // stat below can overwrite errno, so mkdir's reason is kept for the message.
    const int made = errno;
    struct stat info;
    // When mkdir says EEXIST but stat fails, as for a dangling symbolic link, stat's reason is the
    // useful one; otherwise mkdir's own reason is reported, such as a missing parent folder.
    if (!created && stat(directory.c_str(), &info) != 0) {
        error = "--tiles-to: cannot create " + QuotedName(directory) + ": " +
                std::strerror(made == EEXIST ? errno : made);
        return false;
    }
    if (!created && !S_ISDIR(info.st_mode)) {
        error = "--tiles-to: " + QuotedName(directory) + " is not a directory";
        return false;
    }
    // Adding entries to a folder takes both write and search permission. Checking here makes a bad
    // target fail before any tile is moved into it.
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        error =
            "--tiles-to: cannot write into " + QuotedName(directory) + ": " + std::strerror(errno);
        return false;
    }
    text = directory;
    // back() needs a text that is not empty: an empty directory name makes both mkdir and stat
    // fail, so it has already returned above.
    if (text.back() != '/')
        text += '/';
    return true;
}

int WriteTiles(const Options& options, StagingDirectory& staging, CaptureResult& result) {
    std::string error;
    std::vector<StagingDirectory::Move> moves;
    int empty = 0;
    const bool hasTiles = result.list && result.columns > 0 && result.rows > 0;
    if (!hasTiles) {
        // A capture no larger than the viewer is drawn in one piece: that piece is the one tile.
        if (!result.image)
            return Fail(ExitFailed, "the capture gave no tiles");
        SetResolution(result.image, options.dpi);
        const std::string name = TileOutputName(options.output, 1, 1);
        if (!StageImage(result.image, staging, name, options.outputKind, moves, error) ||
            !staging.MoveInto(moves, error))
            return Fail(ExitOutput, error);
        std::printf("tiles: 1 column x 1 row: %s\n", QuotedName(name).c_str());
        return ExitOk;
    }
    for (int row = 0; row < result.rows; ++row) {
        for (int column = 0; column < result.columns; ++column) {
            // The list is row by row from the bottom row, and the index is widened before
            // multiplying. With 3 columns, row 2 and column 1 give entry 7, which is named as
            // column 2, row 3.
            ZelPixelImage* tile =
                result.list[static_cast<long long>(row) * result.columns + column];
            // An empty entry is no error: it is counted for the summary and its name is left out,
            // so the numbers of the written files can have gaps.
            if (!tile) {
                ++empty;
                continue;
            }
            SetResolution(tile, options.dpi);
            if (!StageImage(tile, staging, TileOutputName(options.output, column + 1, row + 1),
                            options.outputKind, moves, error))
                return Fail(ExitOutput, error);
        }
    }
    if (moves.empty())
        return Fail(ExitFailed, "the capture gave no tiles");
    // Moved only after every tile is staged; an error in the loop returns before any target is
    // touched.
    if (!staging.MoveInto(moves, error))
        return Fail(ExitOutput, error);
    std::printf("tiles: %d columns x %d rows over %d x %d pixels: %s ... %s (column from the "
                "left, row from the bottom), %d written, %d empty\n",
                result.columns, result.rows, result.width, result.height,
                QuotedName(TileOutputName(options.output, 1, 1)).c_str(),
                QuotedName(TileOutputName(options.output, result.columns, result.rows)).c_str(),
                static_cast<int>(moves.size()), empty);
    return ExitOk;
}

int PlaceTileFiles(const std::string& directoryText, StagingDirectory& staging,
                   CaptureResult& result, float dpi) {
    std::string error;
    // Checked before anything is moved, so one failed tile keeps the whole set out of the
    // directory. failedFile holds block, column, row and an errno value, where 0 means no system
    // reason is known. Three failures name one file and add "(and 2 more)".
    if (result.fileFailures > 0) {
        const int* f = result.failedFile;
        error = "cannot write tile file " +
                QuotedName(directoryText + TileFileName(f[0], f[1], f[2])) + ": " +
                (f[3] ? std::strerror(f[3]) : "the writer failed");
        if (result.fileFailures > 1)
            error += " (and " + std::to_string(result.fileFailures - 1) + " more)";
        return Fail(ExitOutput, error);
    }
    std::vector<StagingDirectory::Move> moves;
    if (result.columns <= 0 || result.rows <= 0) {
        // Drawn in one piece: that piece is the first tile.
        if (!result.image)
            return Fail(ExitFailed, "the capture gave no tiles");
        const std::string name = directoryText + TileFileName(0, 1, 1);
        // Converts the captured image itself, not a copy, so result.image is RGB24 from here on.
        result.image->ChangeFormat(ZelPixelImageRGB24);
        SetResolution(result.image, dpi);
        if (!StageImage(result.image, staging, name, OutputKind::Bmp, moves, error) ||
            !staging.MoveInto(moves, error))
            return Fail(ExitOutput, error);
        std::printf("tiles: 1 column x 1 row: %s\n", QuotedName(name).c_str());
        return ExitOk;
    }
    for (int row = 1; row <= result.rows; ++row) {
        for (int column = 1; column <= result.columns; ++column) {
            const std::string name = TileFileName(0, column, row);
            // The library has already written these files, so presence in the staging folder
            // decides what is moved; a tile without a file is skipped and shows only in the final
            // count.
            if (!staging.HoldsFile(name))
                continue;
            const float size = dpi > 0.0f ? PixelSizeMillimetres(dpi) : 0.0f;
            // The size is set in the file while it is still staged, so a failure here leaves the
            // directory unchanged. The message gives the final path, which is the one the user
            // knows.
            if (size > 0.0f && !RefSetBmpPixelSize((staging / name).c_str(), size, size))
                return Fail(ExitOutput, "cannot set the resolution of tile file " + directoryText +
                                            name + ": " + std::strerror(errno));
            moves.push_back({name, directoryText + name});
        }
    }
    if (moves.empty())
        return Fail(ExitFailed, "the capture wrote no tile files");
    if (!staging.MoveInto(moves, error))
        return Fail(ExitOutput, error);
    // The total is the full grid: 3 columns and 2 rows with one file absent print "5 of 6
    // written".
    std::printf("tiles: %d columns x %d rows over %d x %d pixels: %simage_0_COLUMN_ROW.bmp "
                "(column 1..%d from the left, row 1..%d from the bottom), %d of %d written\n",
                result.columns, result.rows, result.width, result.height,
                QuotedName(directoryText).c_str(), result.columns, result.rows,
                static_cast<int>(moves.size()), result.columns * result.rows);
    return ExitOk;
}

} // namespace ZelCapture
