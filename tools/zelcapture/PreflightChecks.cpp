// The checks made before anything is drawn.
#include "PreflightChecks.h"

#include "DeepZoomWriter.h"
#include "MessageText.h"
#include "OutputFile.h"
#include "ProcessMemory.h"
#include "StreamedCapture.h"
#include "TileOutputs.h"

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"

#include <algorithm>
#include <cstdlib>
#include <sys/statvfs.h>

namespace ZelCapture {

namespace {

// Whether the picture can be assembled on disk: one picture file, drawn in tiles.
bool CanStream(const Options& options) {
    return !options.imageList && !options.direct && options.outputKind != OutputKind::None;
}

} // namespace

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

PixelSize MaxDrawing() {
    PixelSize size;
    GetMaxPBufferSize(size.width, size.height);
    return size;
}

bool MemoryLimit(const Options& options, std::uint64_t& limit) {
    if (options.memoryGiven) {
        limit = options.memory;
        return true;
    }
    return FreeMemoryBytes(limit);
}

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

namespace {

// The memory of resampling in memory, after the drawing, a first viewport's cut of a picture
// assembled on disk that is not the requested size (a viewer captured viewpoint by viewpoint is
// assembled whole before the cut); 0 when there is none.
std::uint64_t ResamplingBytes(const Options& options, const ZelMMediaCapturePlan& plan) {
    if (!options.firstViewportGiven || plan.plainCapture)
        return 0;
    const PixelSize cut{plan.cut[2] - plan.cut[0], plan.cut[3] - plan.cut[1]};
    if (cut.width == options.size.width && cut.height == options.size.height)
        return 0;
    return ResampleBytes(cut, options.size, BytesPerPixel(options.format));
}

// Whether the tiles of the picture come in rows of tiles from the bottom, as a PNG encoded while
// they arrive needs them: one viewpoint block (or one plain grab) whose cut is the picture asked
// for, with nothing to resample after it.
bool ArrivesInRows(const Options& options, const ZelMMediaCapturePlan& plan) {
    return options.outputKind == OutputKind::Png && plan.blocks == 1 &&
           plan.cut[2] - plan.cut[0] == options.size.width &&
           plan.cut[3] - plan.cut[1] == options.size.height;
}

// Sets the disk way up to encode a PNG as its rows of tiles arrive when its tiles come in rows
// and its encoding fits in the memory allowed beside the capture's; need is then what the
// capture and the encoding hold together.
void PlanRowEncoding(const Options& options, const ZelMMediaCapturePlan& plan,
                     StreamedCapture& streamed, unsigned long long& need) {
    if (!ArrivesInRows(options, plan))
        return;
    std::uint64_t limit = 0, room = 0;
    if (MemoryLimit(options, limit)) {
        if (limit <= plan.memoryBytes)
            return;
        room = limit - plan.memoryBytes;
    }
    bool fits = false;
    // A tile is at most the viewer's height, as the deep-zoom writer's band of tiles counts it.
    const StreamedPngPlan png =
        PlanStreamedPng(room, plan.pictureWidth, options.size, BytesPerPixel(options.format),
                        options.viewer.height, WorkerCount(options), fits);
    if (!fits)
        return; // the canvas's way needs less
    streamed.EncodePngInRows(png);
    need = plan.memoryBytes + png.bytes;
}

} // namespace

int InMemoryEncoderThreads(const Options& options, std::uint64_t captureBytes,
                           std::uint64_t& bytes) {
    bytes = 0;
    const OutputKind kind = options.outputKind;
    const int threads = WorkerCount(options);
    if (options.imageList ||
        (kind != OutputKind::Png && kind != OutputKind::Tiff && kind != OutputKind::Bmp))
        return threads;
    const int b = BytesPerPixel(options.format);
    std::uint64_t limit = 0;
    const int fitted = MemoryLimit(options, limit) && limit > captureBytes
                           ? EncoderThreadsWithin(limit - captureBytes, kind, options.size.width,
                                                  options.size.height, b, threads)
                           : (MemoryLimit(options, limit) ? 1 : threads);
    bytes = EncoderBytes(kind, options.size.width, options.size.height, b, fitted);
    return fitted;
}

bool CheckCapture(ZelMMediaCaptureViewer& capture, const Options& options,
                  StreamedCapture& streamed, DeepZoomWriter* pyramid, bool& stream,
                  ZelMMediaCapturePlan& plan, unsigned long long& need, std::string& error,
                  int& code) {
    const std::string capturing = "a " + std::to_string(options.size.width) + " x " +
                                  std::to_string(options.size.height) + " capture of this viewer" +
                                  (options.firstViewportGiven ? " region" : "");
    const bool planned = capture.PlanCapture(options.size.width, options.size.height, &plan) != 0;
    need = plan.memoryBytes;
    std::uint64_t encoding = 0;
    if (!pyramid)
        InMemoryEncoderThreads(options, plan.memoryBytes, encoding);
    need += encoding;
    if (!planned) {
        error = capturing + " cannot be drawn: the capture plans no tiles for its " +
                std::to_string(ImageBytes(options.size.width, options.size.height, 1)) +
                " pixels (a grid holds at most 2147483647 tiles, each at most the viewer's or "
                "the renderer's size)";
        code = ExitLimit;
        return false;
    }
    std::uint64_t limit = 0;
    stream = !pyramid && (options.stream ||
                          (CanStream(options) && MemoryLimit(options, limit) && need >= limit));
    if (pyramid) {
        capture.SetTileSink(&DeepZoomWriter::Sink, pyramid);
        capture.PlanCapture(options.size.width, options.size.height, &plan);
        need = plan.memoryBytes;
        // A band of the capture's tiles, each at most the viewer's height.
        need += DeepZoomWriter::MemoryBytes(options.size, BytesPerPixel(options.format),
                                            options.viewer.height, PyramidSettings(options));
    }
    if (stream) {
        capture.SetTileSink(&StreamedCapture::Sink, &streamed);
        capture.PlanCapture(options.size.width, options.size.height, &plan);
        need = plan.memoryBytes + AssemblyBandBytes(options.size, BytesPerPixel(options.format));
        need = std::max<unsigned long long>(need, ResamplingBytes(options, plan));
        PlanRowEncoding(options, plan, streamed, need);
    }
    const long long tiles = plan.tiles;
    if (!CheckMemory(options, need, error)) {
        if (stream)
            error += " (even with the picture assembled on disk)";
        code = ExitMemory;
        return false;
    }
    if (tiles > options.maxTiles) {
        error = capturing + " draws " + std::to_string(tiles) + " tiles, more than the limit of " +
                std::to_string(options.maxTiles) + " (raise it with --max-tiles)";
        code = ExitLimit;
        return false;
    }
    return true;
}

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
    if (options.maxPBufferGiven && !options.direct)
        RefSetMaxPBufferSize(options.maxPBuffer.width, options.maxPBuffer.height);
    if (options.direct &&
        !CheckMemory(options, DirectDrawingBytes(options.size, options.format, options.antialias),
                     error)) {
        code = ExitMemory;
        return false;
    }
    return true;
}

bool CheckDiskSpace(const Options& options, const ZelMMediaCapturePlan& plan, std::uint64_t& need,
                    std::string& error) {
    // The canvas is the picture the capture places its tiles in: viewpoint by viewpoint the
    // whole viewer, enlarged by a first viewport, before its cut.
    const PixelSize picture{plan.pictureWidth, plan.pictureHeight};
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
            " capture assembled on disk needs " + FormatBytes(need) + " in " + QuotedName(folder) +
            " (" + FormatBytes(canvas) + " for the pixels while it is drawn" +
            (file > 0 ? ", " + FormatBytes(file) + " for the file" : std::string()) +
            "), but only " + FormatBytes(free) + " is free there";
    return false;
}

} // namespace ZelCapture
