// zelcapture: captures a viewer of the reference host off screen at any size and writes the
// picture as a PNG or BMP file (or the tiles as files of their own).
//
// The command builds a viewer of a scene in a layout, sets the capture object's options from the
// command line, calls GrabTiledViewer (or, with --direct, draws the viewer once at the requested
// size) and writes the result under a temporary name that is renamed into place when complete.
// Every failure is one line on standard error and a non-zero exit code (see Options.h).
#include "ImageWriter.h"
#include "ModelFit.h"
#include "Options.h"
#include "OutputFile.h"
#include "ProcessMemory.h"
#include "ProgressBar.h"
#include "SignalCleanup.h"
#include "StagingDirectory.h"
#include "StreamedCapture.h"
#include "UsageText.h"

#include "capture/CaptureSettings.h"
#include "capture/HostRef.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "host/ZelSystem.h"
#include "refhost/ModelImport.h"
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"

#if ZELCAPTURE_HAVE_ASK_SIZE
#include "tools/asksize/AskCaptureSize.h"
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace ZelCapture;
using ZelMMediaCapture::HostRef;

namespace {

using Clock = std::chrono::steady_clock;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "zelcapture: %s\n", message.c_str());
    return code;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

RefLayout ToRefLayout(Layout layout) {
    switch (layout) {
    case Layout::SideBySide:
        return RefLayout::SideBySide;
    case Layout::Grid2x2:
        return RefLayout::Grid2x2;
    case Layout::Stacked:
        return RefLayout::Stacked;
    case Layout::Columns3:
        return RefLayout::Columns3;
    case Layout::Grid3x3:
        return RefLayout::Grid3x3;
    case Layout::TwoD:
        return RefLayout::TwoD;
    case Layout::Overlay:
        return RefLayout::Overlay;
    case Layout::Single:
        break;
    }
    return RefLayout::Single;
}

const char* FormatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgb:
        return "RGB";
    case PixelFormat::Grey:
        return "grey";
    case PixelFormat::Rgba:
        break;
    }
    return "RGBA";
}

// The library's bound of a whole-viewer size derived from a first viewport.
int MaxPixelSetting() {
    const char* text = std::getenv(ZelMMediaCapture::kMaxPixelVariable);
    return text ? std::atoi(text) : ZelMMediaCapture::kDefaultMaxPixel;
}

// The largest off-screen drawing, 0 meaning no limit.
PixelSize MaxDrawing() {
    PixelSize size;
    GetMaxPBufferSize(size.width, size.height);
    return size;
}

// The bytes a capture may hold: the --memory setting, or else the free figure (which heeds an
// address-space limit); false when there is no figure.
bool MemoryLimit(const Options& options, std::uint64_t& limit) {
    if (options.memoryGiven) {
        limit = options.memory;
        return true;
    }
    return FreeMemoryBytes(limit);
}

// Refuses a need beyond the memory allowed, naming both.
bool CheckMemory(const Options& options, std::uint64_t need, std::string& error) {
    std::uint64_t available = 0;
    if (!MemoryLimit(options, available))
        return true; // no figure: let the capture find out
    if (need < available)
        return true;
    error = "a " + std::to_string(options.size.width) + " x " +
            std::to_string(options.size.height) + " " + FormatName(options.format) +
            " capture needs " + FormatBytes(need) + " of memory, but " +
            (options.memoryGiven ? "--memory allows " + FormatBytes(available)
                                 : "only " + FormatBytes(available) + " is free");
    return false;
}

// Whether the picture can be assembled on disk: one picture file, drawn in tiles.
bool CanStream(const Options& options) {
    return !options.imageList && !options.direct && options.outputKind != OutputKind::None;
}

// Chooses, before anything is drawn, between the picture assembled in memory and assembled on
// disk (with --stream, or when memory is short for the first), by the library's own estimate
// of each; then refuses a capture of more memory than allowed or of more tiles than
// --max-tiles. With the disk way the capture hands its tiles to streamed.
bool CheckCapture(ZelMMediaCaptureViewer& capture, const Options& options,
                  StreamedCapture& streamed, bool& stream, unsigned long long& need,
                  std::string& error, int& code) {
    long long tiles = 0;
    capture.EstimateCapture(options.size.width, options.size.height, &need, &tiles);
    std::uint64_t limit = 0;
    stream = options.stream || (CanStream(options) && MemoryLimit(options, limit) && need >= limit);
    if (stream) {
        capture.SetTileSink(&StreamedCapture::Sink, &streamed);
        capture.EstimateCapture(options.size.width, options.size.height, &need, &tiles);
        need += AssemblyBandBytes(options.size, BytesPerPixel(options.format));
    }
    if (!CheckMemory(options, need, error)) {
        if (stream)
            error += " (even with the picture assembled on disk)";
        code = ExitMemory;
        return false;
    }
    if (tiles > options.maxTiles) {
        error = "a " + std::to_string(options.size.width) + " x " +
                std::to_string(options.size.height) + " capture of this viewer" +
                (options.firstViewportGiven ? " region" : "") + " draws " + std::to_string(tiles) +
                " tiles, more than the limit of " + std::to_string(options.maxTiles) +
                " (raise it with --max-tiles)";
        code = ExitLimit;
        return false;
    }
    return true;
}

// Loads the model file, checked and in a child process under the time limit, and puts it where
// the viewers' cameras look, whatever its units.
bool LoadScene(const Options& options, RefScene*& scene, std::string& error) {
    scene = nullptr;
    if (options.modelFile.empty())
        return true;
    const std::string prefix = "cannot read model " + options.modelFile + ": ";
    // Only a regular file: opening a pipe or a device could block before any time limit runs.
    struct stat info;
    if (stat(options.modelFile.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = prefix + (S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file");
        return false;
    }
    std::FILE* file = std::fopen(options.modelFile.c_str(), "rb");
    if (!file) {
        error = prefix + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    scene = new (std::nothrow) RefScene();
    if (!scene) {
        error = prefix + "not enough memory";
        return false;
    }
    ModelImportSettings settings = DefaultModelImportSettings();
    settings.timeLimitSeconds = options.importTimeLimit;
    std::string reason;
    if (scene->ImportModel(options.modelFile.c_str(), settings, nullptr, &reason) <= 0) {
        scene->Release();
        scene = nullptr;
        error = prefix + reason;
        return false;
    }
    float minimum[3], maximum[3], transform[16];
    if (scene->Get3DBounds(minimum, maximum) && ModelFitTransform(minimum, maximum, transform))
        scene->Transform3D(transform);
    return true;
}

bool AskSize(Options& options, std::string& error, int& code) {
#if ZELCAPTURE_HAVE_ASK_SIZE
    // The dialog opens on the requested size (or the viewer's), with the viewer as the
    // reference of its percentage.
    int width = options.sizeGiven ? options.size.width : options.viewer.width;
    int height = options.sizeGiven ? options.size.height : options.viewer.height;
    float dpi = options.dpi > 0.0f ? options.dpi : 300.0f;
    float percent = 100.0f * static_cast<float>(width) / static_cast<float>(options.viewer.width);
    if (!AskCaptureSize(width, height, dpi, percent, MaxPixelSetting())) {
        error = "no size chosen in the capture size dialog";
        code = ExitFailed;
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = "the capture size dialog gave " + std::to_string(width) + " x " +
                std::to_string(height) + ": width and height must be at least 1";
        code = ExitUsage;
        return false;
    }
    options.size = {width, height};
    options.sizeGiven = true;
    options.dpi = dpi;
    return true;
#else
    (void)options;
    error = "--ask-size: this build has no capture size dialog (Qt front end not built)";
    code = ExitUnavailable;
    return false;
#endif
}

// Gives the image the physical pixel size of the chosen resolution, which the PNG and BMP
// writers put into the file; without one the image keeps the host's pixel size.
void SetResolution(ZelPixelImage* image, float dpi) {
    if (image && dpi > 0.0f) {
        image->SetXPixelSize(PixelSizeMillimetres(dpi));
        image->SetYPixelSize(PixelSizeMillimetres(dpi));
    }
}

// The capture directory text of tile files: DIR with a final separator, created when missing
// (created says so).
bool PrepareTileDirectory(const std::string& directory, std::string& text, bool& created,
                          std::string& error) {
    struct stat info;
    if (stat(directory.c_str(), &info) != 0) {
        if (mkdir(directory.c_str(), 0777) != 0) {
            error = "--tiles-to: cannot create " + directory + ": " + std::strerror(errno);
            return false;
        }
        created = true;
    } else if (!S_ISDIR(info.st_mode)) {
        error = "--tiles-to: " + directory + " is not a directory";
        return false;
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        error = "--tiles-to: cannot write into " + directory + ": " + std::strerror(errno);
        return false;
    }
    text = directory;
    if (text.back() != '/')
        text += '/';
    return true;
}

// Converts an RGBA drawing to the requested format; false when the host cannot.
bool ConvertFormat(ZelPixelImage* image, PixelFormat format) {
    if (format == PixelFormat::Rgb)
        return image->ChangeFormat(ZelPixelImageRGB24) != 0;
    if (format == PixelFormat::Grey)
        return image->ChangeFormat(ZelPixelImageL8) != 0;
    return true;
}

// The reference picture: one off-screen drawing of the whole viewer (with a first viewport, at
// the enlarged whole-viewer size, then cut and resampled as the capture does).
ZelPixelImage* DrawDirect(const Options& options, RefViewer* viewer, PixelSize maxDrawing,
                          std::string& error, int& code) {
    PixelSize whole = options.size;
    if (options.firstViewportGiven)
        whole =
            WholeViewerSize(options.size, options.viewer, options.firstViewport, MaxPixelSetting());
    if ((maxDrawing.width > 0 && whole.width > maxDrawing.width) ||
        (maxDrawing.height > 0 && whole.height > maxDrawing.height)) {
        error = "--direct: " + std::to_string(whole.width) + " x " + std::to_string(whole.height) +
                " is beyond the renderer's largest drawing of " + std::to_string(maxDrawing.width) +
                " x " + std::to_string(maxDrawing.height) +
                " (leave out --direct to capture it in tiles)";
        code = ExitLimit;
        return nullptr;
    }
    // The drawing inherits the viewer support's colour and label boxes: give it those of a
    // capture (the chosen background, labels over opaque boxes).
    if (ZelSupport* support = viewer->GetSupport()) {
        support->SetBackgroundColor(options.background[0], options.background[1],
                                    options.background[2]);
        support->SetBlankingPolygonMode(1);
    }
    HostRef<ZelPixelImage> image(RefDrawDirect(viewer, whole.width, whole.height));
    if (!image) {
        error = "--direct: the renderer could not draw " + std::to_string(whole.width) + " x " +
                std::to_string(whole.height);
        code = ExitFailed;
        return nullptr;
    }
    if (!ConvertFormat(image.get(), options.format)) {
        error = "--direct: not enough memory to convert the drawing";
        code = ExitMemory;
        return nullptr;
    }
    if (options.firstViewportGiven) {
        const Viewport& v = options.firstViewport;
        long long W = whole.width, H = whole.height;
        long long gw = options.viewer.width, gh = options.viewer.height;
        image.ReplaceWith(image->CreateSubImage(int(v.xmin * W / gw), int(H - v.ymax * H / gh),
                                                int(v.xmax * W / gw), int(H - v.ymin * H / gh)));
        int w = 0, h = 0;
        image->GetSize(w, h);
        if (w != options.size.width || h != options.size.height)
            image.ReplaceWith(image->CreateZoomedImage(options.size.width, options.size.height, 1));
    }
    return image.release();
}

// How many pieces the capture reports progress for: one per viewpoint when the main 3D
// viewpoint has a rectangle of its own (a capture viewpoint by viewpoint), else one.
int CaptureBlocks(RefViewer* viewer) {
    Zel3DViewpoint* main = viewer->GetMain3DViewpoint();
    if (!main || main->_pixelRectangle[2] < 1 || main->_pixelRectangle[3] < 1)
        return 1;
    return viewer->GetViewpointCount();
}

struct CaptureResult {
    ZelPixelImage* image = nullptr;
    ZelPixelImage** list = nullptr;
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    int fileFailures = 0;             // tile files the library could not write or move
    int failedFile[4] = {0, 0, 0, 0}; // block, column, row, error number of the first
};

// Sets the capture object's options from the command line.
void ConfigureCapture(ZelMMediaCaptureViewer& capture, const Options& options) {
    if (options.firstViewportGiven)
        capture.SetCaptureViewerViewport(options.firstViewport.xmin, options.firstViewport.ymin,
                                         options.firstViewport.xmax, options.firstViewport.ymax);
    capture.SetImageFormat(LibraryImageFormat(options.format));
    capture.SetBackgroundColor(options.background[0], options.background[1], options.background[2]);
    capture.SetMultiThreadMode(options.threads ? 1 : 0);
    capture.SetImageList(options.imageList ? 1 : 0);
}

CaptureResult CaptureTiled(ZelMMediaCaptureViewer& capture, const Options& options,
                           ProgressBar* bar) {
    if (bar) {
        bar->Activate();
        capture.SetProgessIndicator(1);
    }
    CaptureResult result;
    result.image = capture.GrabTiledViewer(options.size.width, options.size.height);
    if (options.imageList)
        result.list =
            capture.GetImageList(&result.columns, &result.rows, &result.width, &result.height);
    else
        capture.GetImageList(&result.columns, &result.rows, nullptr, nullptr);
    result.fileFailures = capture.GetTileFileFailures(&result.failedFile[0], &result.failedFile[1],
                                                      &result.failedFile[2], &result.failedFile[3]);
    return result;
}

// Gives up the tiles of an image list and the array.
void ReleaseList(CaptureResult& result) {
    ZelMMediaCapture::ReleaseImageList(result.list,
                                       static_cast<long long>(result.columns) * result.rows);
}

// The folder of an output path, for its staging folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A writer's message about a staging file, told of the final name the user asked for.
std::string AboutFinalName(std::string message, const std::string& staged,
                           const std::string& final) {
    const std::size_t at = message.find(staged);
    if (at != std::string::npos)
        message.replace(at, staged.size(), final);
    return message;
}

// Writes image into the staging folder under the base name of target and adds its move.
bool StageImage(const ZelPixelImage* image, StagingDirectory& staging, const std::string& target,
                OutputKind kind, std::vector<StagingDirectory::Move>& moves, std::string& error) {
    const std::string name = BaseName(target);
    if (!WriteImageFile(image, staging / name, kind, error)) {
        error = AboutFinalName(error, staging / name, target);
        return false;
    }
    moves.push_back({name, target});
    return true;
}

// --image-list without files: every tile of the combined list as OUT-COLUMN-ROW, all written
// into the staging folder first and moved into place together.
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
        std::printf("tiles: 1 column x 1 row: %s\n", name.c_str());
        return ExitOk;
    }
    for (int row = 0; row < result.rows; ++row) {
        for (int column = 0; column < result.columns; ++column) {
            ZelPixelImage* tile =
                result.list[static_cast<long long>(row) * result.columns + column];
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
    if (!staging.MoveInto(moves, error))
        return Fail(ExitOutput, error);
    std::printf("tiles: %d columns x %d rows over %d x %d pixels: %s ... %s (column from the "
                "left, row from the bottom), %d written, %d empty\n",
                result.columns, result.rows, result.width, result.height,
                TileOutputName(options.output, 1, 1).c_str(),
                TileOutputName(options.output, result.columns, result.rows).c_str(),
                static_cast<int>(moves.size()), empty);
    return ExitOk;
}

std::string TileFileName(int block, int column, int row) {
    return "image_" + std::to_string(block) + "_" + std::to_string(column) + "_" +
           std::to_string(row) + ".bmp";
}

// --tiles-to: the library wrote the tiles as BMP files into the staging folder; any file it
// could not write fails the run, and the combined files are moved into the directory together.
int PlaceTileFiles(const std::string& directoryText, StagingDirectory& staging,
                   CaptureResult& result) {
    std::string error;
    if (result.fileFailures > 0) {
        const int* f = result.failedFile;
        error = "cannot write tile file " + directoryText + TileFileName(f[0], f[1], f[2]) + ": " +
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
        result.image->ChangeFormat(ZelPixelImageRGB24);
        if (!StageImage(result.image, staging, name, OutputKind::Bmp, moves, error) ||
            !staging.MoveInto(moves, error))
            return Fail(ExitOutput, error);
        std::printf("tiles: 1 column x 1 row: %s\n", name.c_str());
        return ExitOk;
    }
    for (int row = 1; row <= result.rows; ++row) {
        for (int column = 1; column <= result.columns; ++column) {
            const std::string name = TileFileName(0, column, row);
            if (staging.HoldsFile(name))
                moves.push_back({name, directoryText + name});
        }
    }
    if (moves.empty())
        return Fail(ExitFailed, "the capture wrote no tile files");
    if (!staging.MoveInto(moves, error))
        return Fail(ExitOutput, error);
    std::printf("tiles: %d columns x %d rows over %d x %d pixels: %simage_0_COLUMN_ROW.bmp "
                "(column 1..%d from the left, row 1..%d from the bottom), %d of %d written\n",
                result.columns, result.rows, result.width, result.height, directoryText.c_str(),
                result.columns, result.rows, static_cast<int>(moves.size()),
                result.columns * result.rows);
    return ExitOk;
}

struct Timings {
    Clock::time_point start = Clock::now();
    Clock::time_point importEnd;
    Clock::time_point captureStart;
    Clock::time_point captureEnd;
    Clock::time_point end;
    long rssBeforeCaptureKiB = 0;
    unsigned long long estimate = 0; // the library's bound of the capture's memory
    long peakAfterCaptureKiB = 0;
    bool streamed = false;       // the picture assembled on disk
    std::uint64_t diskBytes = 0; // the disk way's need: the pixels and the known file size
};

void PrintStats(const Options& options, const Timings& t, const CaptureResult& result) {
    long peak = PeakRssKiB();
    double pixels = static_cast<double>(options.size.width) * options.size.height;
    std::printf(
        "stats way=%s threads=%d layout_viewpoints=%s size=%dx%d viewer=%dx%d "
        "format=%s tiles=%dx%d setup_s=%.3f capture_s=%.3f write_s=%.3f total_s=%.3f "
        "rss_before_capture_kib=%ld peak_rss_capture_kib=%ld peak_rss_kib=%ld "
        "peak_bytes_per_pixel=%.2f capture_bytes_per_pixel=%.2f "
        "estimate_bytes_per_pixel=%.2f disk_bytes=%llu\n",
        options.direct ? "direct" : (t.streamed ? "streamed" : "tiled"), options.threads ? 1 : 0,
        options.modelFile.empty() ? "demo" : "model", options.size.width, options.size.height,
        options.viewer.width, options.viewer.height, FormatName(options.format), result.columns,
        result.rows, Seconds(t.start, t.captureStart), Seconds(t.captureStart, t.captureEnd),
        Seconds(t.captureEnd, t.end), Seconds(t.start, t.end), t.rssBeforeCaptureKiB,
        t.peakAfterCaptureKiB, peak, peak * 1024.0 / pixels,
        (t.peakAfterCaptureKiB - t.rssBeforeCaptureKiB) * 1024.0 / pixels,
        static_cast<double>(t.estimate) / pixels, static_cast<unsigned long long>(t.diskBytes));
    if (!options.modelFile.empty()) {
        // The importer ran in a child process: its peak is the children's.
        struct rusage children;
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("stats-import import_s=%.3f importer_peak_rss_kib=%ld\n",
                    Seconds(t.start, t.importEnd), children.ru_maxrss);
    }
}

// The size of the picture: chosen in the capture size dialog when asked, and refused when the
// output format cannot hold it.
bool ChooseSize(Options& options, std::string& error, int& code) {
    if (options.askSize && !AskSize(options, error, code))
        return false;
    std::string why;
    if (!options.imageList &&
        !FormatHolds(options.outputKind, options.size, BytesPerPixel(options.format), why)) {
        error = "--size " + std::to_string(options.size.width) + "x" +
                std::to_string(options.size.height) + ": " + why +
                " (write a BMP, or the tiles with --tiles-to)";
        code = ExitUsage;
        return false;
    }
    return true;
}

// A folder the run made, removed at the end when the run left nothing in it.
struct FolderIfLeftEmpty {
    std::string path;
    ~FolderIfLeftEmpty() {
        if (!path.empty())
            rmdir(path.c_str());
    }
};

// Where a run's results go: the picture under its temporary name, or the tiles' staging folder
// (and with --tiles-to the tile directory as the capture names it, and whether the run made it).
struct Outputs {
    std::string directoryText;
    FolderIfLeftEmpty createdFolder;
    StagingDirectory staging;
    OutputFile picture;
};

// Creates the outputs before the capture, so that an unwritable path is reported before a long
// capture. Tiles are written into the staging folder and moved into place together once all
// are complete; with --tiles-to the library is told to write its tile files there.
bool OpenOutputs(const Options& options, Outputs& outputs, std::string& error) {
    if (!options.tilesTo.empty()) {
        bool created = false;
        const bool staged =
            PrepareTileDirectory(options.tilesTo, outputs.directoryText, created, error) &&
            outputs.staging.Create(options.tilesTo, error);
        if (created)
            outputs.createdFolder.path = options.tilesTo;
        setenv(ZelMMediaCapture::kWithFilesVariable, "1", 1);
        setenv(ZelMMediaCapture::kTileDirectoryVariable, (outputs.staging.Path() + "/").c_str(), 1);
        if (!staged)
            return false;
    } else if (options.imageList) {
        if (!outputs.staging.Create(FolderOf(options.output), error))
            return false;
    }
    return options.imageList || outputs.picture.Open(options.output, error);
}

// Refuses a viewer beyond the renderer's largest drawing and a direct drawing beyond the free
// memory, then passes --max-pbuffer on to the renderer. maxDrawing is the renderer's own limit,
// before --max-pbuffer lowers what the capture sees.
bool CheckRendererLimits(const Options& options, PixelSize& maxDrawing, std::string& error,
                         int& code) {
    maxDrawing = MaxDrawing();
    if ((maxDrawing.width > 0 && options.viewer.width > maxDrawing.width) ||
        (maxDrawing.height > 0 && options.viewer.height > maxDrawing.height)) {
        error = "--viewer: " + std::to_string(options.viewer.width) + " x " +
                std::to_string(options.viewer.height) +
                " is beyond the renderer's largest drawing of " + std::to_string(maxDrawing.width) +
                " x " + std::to_string(maxDrawing.height);
        code = ExitLimit;
        return false;
    }
    if (options.maxPBufferGiven && !options.direct) {
        std::string text = std::to_string(options.maxPBuffer.width) + "x" +
                           std::to_string(options.maxPBuffer.height);
        setenv("ZELREF_MAX_PBUFFER", text.c_str(), 1);
    }
    if (options.direct &&
        !CheckMemory(options, DirectDrawingBytes(options.size, options.format, options.antialias),
                     error)) {
        code = ExitMemory;
        return false;
    }
    return true;
}

// Refuses the disk way when the output's file system has less room than the picture's pixels
// and the output file need, naming the figures.
bool CheckDiskSpace(const Options& options, RefViewer* viewer, std::uint64_t& need,
                    std::string& error) {
    // A viewer captured viewpoint by viewpoint is assembled whole before the first viewport's
    // cut: its canvas is the enlarged whole viewer.
    PixelSize picture = options.size;
    if (options.firstViewportGiven && CaptureBlocks(viewer) > 1)
        picture =
            WholeViewerSize(options.size, options.viewer, options.firstViewport, MaxPixelSetting());
    const int b = BytesPerPixel(options.format);
    const std::uint64_t canvas = ImageBytes(picture.width, picture.height, b);
    const std::uint64_t file = OutputFileBytes(options.outputKind, options.size, b);
    need = canvas + file;
    const std::string folder = FolderOf(options.output);
    struct statvfs space;
    if (statvfs(folder.c_str(), &space) != 0)
        return true; // no figure: the writes will tell
    const std::uint64_t free =
        static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize);
    if (need < free)
        return true;
    error = "a " + std::to_string(options.size.width) + " x " +
            std::to_string(options.size.height) + " " + FormatName(options.format) +
            " capture assembled on disk needs " + FormatBytes(need) + " in " + folder + " (" +
            FormatBytes(canvas) + " for the pixels while it is drawn" +
            (file > 0 ? ", " + FormatBytes(file) + " for the file" : std::string()) +
            "), but only " + FormatBytes(free) + " is free there";
    return false;
}

// Writes what the capture gave: the picture, or the tiles as files of their own; a picture
// assembled on disk is encoded from there.
int WriteResult(const Options& options, Outputs& outputs, CaptureResult& result,
                StreamedCapture* streamed, void (*progress)(int), std::string& error, int code) {
    if (options.imageList) {
        code = options.tilesTo.empty()
                   ? WriteTiles(options, outputs.staging, result)
                   : PlaceTileFiles(outputs.directoryText, outputs.staging, result);
        ReleaseList(result);
    } else if (result.image) {
        // Also a capture drawn in one piece with the disk way: that piece is the picture.
        SetResolution(result.image, options.dpi);
        if (!WriteImage(result.image, outputs.picture, options.outputKind, error, options.dpi))
            code = Fail(ExitOutput, error);
    } else if (streamed && code == ExitOk) {
        std::uint64_t limit = 0;
        if (!MemoryLimit(options, limit))
            limit = 0;
        if (!streamed->Complete(error))
            code = Fail(error == "the capture gave no tiles" ? ExitFailed : ExitOutput, error);
        else if (!streamed->Write(outputs.picture, options.outputKind, options.size.width,
                                  options.size.height, options.dpi, limit, progress, error))
            code = Fail(ExitOutput, error);
    } else {
        if (code == ExitOk) {
            code = ExitFailed;
            error = "the capture gave no picture (too little memory, or the viewer cannot be "
                    "drawn at this size)";
        }
        Fail(code, error);
    }
    return code;
}

// Captures the viewer (tiled, or drawn once with --direct) after the library's checks of the
// capture, and writes the result.
int CaptureViewer(const Options& options, RefViewer* viewer, PixelSize maxDrawing, Outputs& outputs,
                  Timings& timings) {
    std::string error;
    int code = ExitOk;
    bool terminal = isatty(STDERR_FILENO) != 0;
    bool showBar = options.progress == ProgressMode::Always ||
                   (options.progress == ProgressMode::Terminal && terminal);
    ZelMMediaCaptureViewer capture(viewer, static_cast<ZelMMediaCaptureMode>(options.mode),
                                   showBar ? &ProgressBar::Callback : nullptr);
    ConfigureCapture(capture, options);
    StreamedCapture streamed;
    bool stream = false;
    if (!options.direct &&
        !CheckCapture(capture, options, streamed, stream, timings.estimate, error, code))
        return Fail(code, error);
    if (stream) {
        // The picture's pixels wait in the staging folder beside the output.
        if (!CheckDiskSpace(options, viewer, timings.diskBytes, error))
            return Fail(ExitOutput, error);
        if (!outputs.staging.Create(FolderOf(options.output), error))
            return Fail(ExitOutput, error);
        streamed.SetFolder(outputs.staging.Path());
        timings.streamed = true;
    }
    // One bar over the blocks drawn and, with the disk way, the assembly after them.
    ProgressBar bar(stderr, terminal, CaptureBlocks(viewer) + (stream ? 1 : 0));

    timings.rssBeforeCaptureKiB = CurrentRssKiB();
    timings.captureStart = Clock::now();
    CaptureResult result;
    if (options.direct) {
        result.image = DrawDirect(options, viewer, maxDrawing, error, code);
    } else {
        result = CaptureTiled(capture, options, showBar ? &bar : nullptr);
        if (showBar && stream)
            bar.Report(100); // the last block is drawn; the assembly follows
        else if (showBar)
            bar.Finish();
    }
    timings.captureEnd = Clock::now();
    timings.peakAfterCaptureKiB = PeakRssKiB();

    code = WriteResult(options, outputs, result, stream ? &streamed : nullptr,
                       showBar ? &ProgressBar::Callback : nullptr, error, code);
    if (showBar && stream)
        bar.Finish();
    if (result.image)
        result.image->Release();
    timings.end = Clock::now();
    if (options.stats)
        PrintStats(options, timings, result);
    return code;
}

// Everything after the model is loaded: the outputs, the renderer's limits, the viewer of the
// scene in its layout, the capture and the writing.
int CaptureScene(const Options& options, RefScene* scene, Timings& timings) {
    std::string error;
    int code = ExitOk;
    Outputs outputs;
    if (!OpenOutputs(options, outputs, error))
        return Fail(ExitOutput, error);
    PixelSize maxDrawing;
    if (!CheckRendererLimits(options, maxDrawing, error, code))
        return Fail(code, error);
    RefSetAntialiasing(options.antialias);
    RefViewer* viewer = RefViewer::Create(ToRefLayout(options.layout), options.viewer.width,
                                          options.viewer.height, scene);
    if (!viewer)
        return Fail(ExitFailed, "cannot create a viewer of " +
                                    std::to_string(options.viewer.width) + " x " +
                                    std::to_string(options.viewer.height) + " pixels");
    code = CaptureViewer(options, viewer, maxDrawing, outputs, timings);
    viewer->Release();
    return code;
}

// One run of the command: the size, the model (first, so that a file that cannot be imported
// leaves nothing behind), then the capture of its scene.
int Run(Options& options) {
    Timings timings;
    std::string error;
    int code = ExitOk;
    if (!ChooseSize(options, error, code))
        return Fail(code, error);
    RefScene* scene = nullptr;
    if (!LoadScene(options, scene, error))
        return Fail(ExitInput, error);
    timings.importEnd = Clock::now();
    code = CaptureScene(options, scene, timings);
    if (scene)
        scene->Release();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ParseResult parsed = ParseArguments(arguments);
    if (parsed.help) {
        std::fputs(UsageText(), stdout);
        return ExitOk;
    }
    if (!parsed.ok)
        return Fail(ExitUsage, parsed.error + " (see --help)");
    InstallSignalCleanup();
    // Allocation failures outside the library (the scene, the viewer, the writers) end the run
    // with a message; the outputs of Run remove their files as the stack unwinds.
    try {
        return Run(parsed.options);
    } catch (const std::bad_alloc&) {
        return Fail(ExitMemory, "not enough memory for the capture (an allocation failed)");
    } catch (const std::exception& failure) {
        return Fail(ExitFailed, std::string("the capture failed: ") + failure.what());
    }
}
