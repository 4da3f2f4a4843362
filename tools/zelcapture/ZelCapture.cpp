// zelcapture: captures a viewer of the reference host off screen at any size and writes the
// picture as a PNG or BMP file (or the tiles as files of their own).
//
// The command builds a viewer of a scene in a layout, sets the capture object's options from the
// command line, calls GrabTiledViewer (or, with --direct, draws the viewer once at the requested
// size) and writes the result under a temporary name that is renamed into place when complete.
// Every failure is one line on standard error and a non-zero exit code (see Options.h).
#include "DeepZoomWriter.h"
#include "DirectDrawing.h"
#include "Failure.h"
#include "ImageWriter.h"
#include "MessageText.h"
#include "ModelFit.h"
#include "Options.h"
#include "OutputFile.h"
#include "PictureEncoder.h"
#include "PreflightChecks.h"
#include "ProcessMemory.h"
#include "ProgressBar.h"
#include "RunStatistics.h"
#include "SignalCleanup.h"
#include "StagingDirectory.h"
#include "StreamedCapture.h"
#include "TileOutputs.h"
#include "TiledCapture.h"
#include "UsageText.h"

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "refhost/ModelImport.h"
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"

#if ZELCAPTURE_HAVE_ASK_SIZE
#include "tools/asksize/AskCaptureSize.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ZelCapture;

namespace {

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

// Loads the model file, checked and in a child process under the time limit, and puts it where
// the viewers' cameras look, whatever its units.
bool LoadScene(const Options& options, RefScene*& scene, std::string& error) {
    scene = nullptr;
    if (options.modelFile.empty())
        return true;
    const std::string prefix = "cannot read model " + QuotedName(options.modelFile) + ": ";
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
    if (!AskCaptureSize(width, height, dpi, percent, ZelMMediaCaptureViewer::GetMaxPixel())) {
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
                " (write a PNG or a TIFF, which hold it, or the tiles with --tiles-to)";
        code = ExitUsage;
        return false;
    }
    return true;
}

// A folder the run made, removed at the end, or when a signal ends the run, if the run left
// nothing in it.
class FolderIfLeftEmpty {
public:
    FolderIfLeftEmpty() = default;
    FolderIfLeftEmpty(const FolderIfLeftEmpty&) = delete;
    FolderIfLeftEmpty& operator=(const FolderIfLeftEmpty&) = delete;
    ~FolderIfLeftEmpty() {
        if (!_path.empty())
            rmdir(_path.c_str());
        UnregisterFromCleanup(_slot);
    }
    // The folder the run made.
    void Set(const std::string& path) {
        _path = path;
        _slot = RegisterForCleanup(path, CleanupKind::CreatedFolder);
    }

private:
    std::string _path;
    int _slot = -1;
};

// Where a run's results go: the picture under its temporary name, or the tiles' staging folder
// (and with --tiles-to the tile directory as the capture names it, and whether the run made it).
struct Outputs {
    std::string directoryText;
    FolderIfLeftEmpty createdFolder;
    StagingDirectory staging;
    OutputFile picture;
    DeepZoomWriter pyramid;
};

// Creates the outputs before the capture, so that an unwritable path is reported before a long
// capture. Tiles are written into the staging folder and moved into place together once all
// are complete; with --tiles-to the capture is set to write its tile files there.
bool OpenOutputs(const Options& options, Outputs& outputs, std::string& error) {
    if (!options.tilesTo.empty()) {
        bool created = false;
        const bool staged =
            PrepareTileDirectory(options.tilesTo, outputs.directoryText, created, error) &&
            outputs.staging.Create(options.tilesTo, error);
        if (created)
            outputs.createdFolder.Set(options.tilesTo);
        if (!staged)
            return false;
    } else if (options.imageList) {
        if (!outputs.staging.Create(FolderOf(options.output), error))
            return false;
    }
    if (options.outputKind == OutputKind::DeepZoom)
        return outputs.pyramid.Open(options.output, PyramidSettings(options), error);
    return options.imageList || outputs.picture.Open(options.output, error);
}

// Writes what the capture gave: the picture, or the tiles as files of their own; a picture
// assembled on disk is encoded from there. A picture in memory is encoded by the workers that
// the memory allowed holds beside the capture's captureBytes.
int WriteResult(const Options& options, Outputs& outputs, CaptureResult& result,
                StreamedCapture* streamed, std::uint64_t captureBytes, void (*progress)(int),
                std::string& error, int code) {
    if (options.outputKind == OutputKind::DeepZoom && code == ExitOk) {
        // A direct drawing did not go through the sink.
        if (result.image && !outputs.pyramid.HasTiles())
            outputs.pyramid.AddPicture(result.image);
        const bool none = outputs.pyramid.GaveNoTiles();
        if (!outputs.pyramid.Commit(options.size, error))
            code = Fail(none ? ExitFailed : ExitOutput, error);
    } else if (options.imageList) {
        code = options.tilesTo.empty()
                   ? WriteTiles(options, outputs.staging, result)
                   : PlaceTileFiles(outputs.directoryText, outputs.staging, result, options.dpi);
        ReleaseList(result);
    } else if (result.image) {
        // Also a capture drawn in one piece with the disk way: that piece is the picture.
        SetResolution(result.image, options.dpi);
        EncodeSettings settings = EncodeSettingsOf(options);
        std::uint64_t bands = 0;
        settings.threads = InMemoryEncoderThreads(options, captureBytes, bands);
        if (!WriteImage(result.image, outputs.picture, options.outputKind, error, options.dpi,
                        settings))
            code = Fail(ExitOutput, error);
    } else if (streamed && code == ExitOk) {
        std::uint64_t limit = 0;
        if (!MemoryLimit(options, limit))
            limit = 0;
        if (!streamed->Complete(error))
            code = Fail(streamed->GaveNoTiles() ? ExitFailed : ExitOutput, error);
        else if (!streamed->Write(outputs.picture, options.outputKind, options.size.width,
                                  options.size.height, options.dpi, limit, progress,
                                  EncodeSettingsOf(options), error))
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
    ConfigureCapture(capture, options,
                     options.tilesTo.empty() ? std::string() : outputs.staging.Path() + "/");
    StreamedCapture streamed;
    bool stream = false;
    // The library's plan of the capture: its grabs, the whole viewer, the picture its tiles
    // lie in (made again by the checks once they have chosen where the tiles go).
    ZelMMediaCapturePlan plan;
    capture.PlanCapture(options.size.width, options.size.height, &plan);
    DeepZoomWriter* pyramid = nullptr;
    if (options.outputKind == OutputKind::DeepZoom) {
        if (plan.blocks > 1)
            return Fail(ExitUsage, "a layout captured viewpoint by viewpoint draws its "
                                   "viewpoints one after the other, which a .dzi pyramid cannot "
                                   "be made from as they are drawn (write a PNG or TIFF)");
        pyramid = &outputs.pyramid;
    }
    if (!options.direct && !CheckCapture(capture, options, streamed, pyramid, stream, plan,
                                         timings.estimate, error, code))
        return Fail(code, error);
    if (stream) {
        // The picture's pixels wait in the staging folder beside the output.
        if (!CheckDiskSpace(options, plan, timings.diskBytes, error))
            return Fail(ExitOutput, error);
        if (!outputs.staging.Create(FolderOf(options.output), error))
            return Fail(ExitOutput, error);
        streamed.SetFolder(outputs.staging.Path());
        // Tiles are gathered in row bands (two: one written while the next is gathered)
        // within the memory the estimate leaves.
        std::uint64_t limit = 0;
        if (MemoryLimit(options, limit))
            streamed.SetGatherBytes(limit > timings.estimate ? (limit - timings.estimate) / 2 : 0);
        timings.streamed = true;
    }
    // One bar over the blocks drawn and, with the disk way, the assembly after them.
    ProgressBar bar(stderr, terminal, plan.blocks + (stream ? 1 : 0));

    timings.rssBeforeCaptureKiB = CurrentRssKiB();
    timings.captureStart = Clock::now();
    CaptureResult result;
    if (options.direct) {
        result.image = DrawDirect(options, viewer, plan, maxDrawing, error, code);
    } else {
        result = CaptureTiled(capture, options, showBar ? &bar : nullptr);
        if (showBar && stream)
            bar.Report(100); // the last block is drawn; the assembly follows
        else if (showBar)
            bar.Finish();
    }
    timings.captureEnd = Clock::now();
    timings.peakAfterCaptureKiB = PeakRssKiB();

    code = WriteResult(options, outputs, result, stream ? &streamed : nullptr, plan.memoryBytes,
                       showBar ? &ProgressBar::Callback : nullptr, error, code);
    timings.encodedInRows = stream && streamed.EncodesInRows();
    timings.spilledBands = streamed.SpilledBands();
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
