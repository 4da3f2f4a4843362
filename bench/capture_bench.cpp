// Capture benchmarks: a 6000 x 4000 capture of the demo scene from a 1000 x 667 viewer, through
// the capture object's public entry, as a caller makes it.
//
//   TiledCapture/threads:N      wall time of the tiled capture, single- (0) or multi-threaded (1)
//   DirectDrawing               one direct drawing of the whole viewer at 6000 x 4000
//   LibraryOutsideDrawing/N     the capture's time (on the viewer's own support) minus the time
//                               of drawing the same framed tiles without the library: the
//                               library's own work (framing bookkeeping, conversion, cropping,
//                               result memory, copies) as bytes of the result per second, next
//                               to a plain memcpy of the same bytes
//   MemcpyIntoNewImage          memcpy of the same bytes into a new image (fresh pages)
//   AssemblyCopies/N            the library's copy path alone on tiles drawn beforehand: a new
//                               result image, partial tiles cut, tile copies into it (on
//                               workers for 1); bytes of the result per second
//   Memcpy                      a plain memcpy of the result's bytes
#include "capture/TileCopyThread.h"
#include "capture/TileCopyWorkers.h"
#include "capture/TileGrid.h"

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "refhost/RefViewer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace ZelMMediaCapture;

const int kWidth = 6000;
const int kHeight = 4000;
const int kViewerWidth = 1000;
const int kViewerHeight = 667;
const double kResultBytes = double(kWidth) * kHeight * 4;

RefViewer* DemoViewer() {
    static RefViewer* viewer = RefViewer::Create(RefLayout::Single, kViewerWidth, kViewerHeight);
    return viewer;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TileGrid DemoGrid() {
    TileGridRequest request{.width = kWidth,
                            .height = kHeight,
                            .regionWidth = kViewerWidth,
                            .regionHeight = kViewerHeight,
                            .graphicHeight = kViewerHeight};
    GetMaxPBufferSize(request.maxWidth, request.maxHeight);
    TileGrid grid;
    ComputeTileGrid(request, grid);
    return grid;
}

// One tiled capture; returns its wall time.
double Capture(int threads, ZelMMediaCaptureMode mode = ZelMMediaCaptureOffScreenCopy) {
    ZelMMediaCaptureViewer capture(DemoViewer(), mode);
    capture.SetMultiThreadMode(threads);
    const auto start = std::chrono::steady_clock::now();
    ZelPixelImage* image = capture.GrabTiledViewer(kWidth, kHeight);
    const double seconds = Seconds(start);
    if (image)
        image->Release();
    return image ? seconds : -1.0;
}

// The drawing work of the capture without the library: the same tiles, the camera turned to
// each tile centre and zoomed as the capture frames it, each tile drawn through its own support
// from the viewer's support and the camera put back. Returns the wall time.
double DrawTilesAlone(const TileGrid& grid) {
    ZelSupport* parent = DemoViewer()->GetSupport();
    Zel3DViewpoint* camera = DemoViewer()->GetMain3DViewpoint();
    Zel3DViewpoint* saved = new Zel3DViewpoint();
    *saved = *camera;
    const auto start = std::chrono::steady_clock::now();
    float cy = kViewerHeight - grid.viewerTileHeight * 0.5f;
    for (int row = 1; row <= grid.rows; ++row, cy -= grid.viewerTileHeight) {
        float cx = grid.viewerLeft + grid.viewerTileWidth * 0.5f;
        for (int column = 1; column <= grid.columns; ++column, cx += grid.viewerTileWidth) {
            ZelMathPointf p1, p2;
            camera->BeginModification();
            camera->ComputeModelFromPixel(cx, cy, p1, p2, kViewerWidth, kViewerHeight,
                                          parent->_mappingParameter, parent->_drawingScale);
            camera->ResetProjectionDirection();
            camera->SetProjectionDirection(camera->GetSightDirection());
            camera->SetSightDirection(ZelMathDirectionf(p2 - p1));
            camera->SetZoom(camera->GetZoom() * grid.zoomFactor);
            camera->EndModification(0);
            ZelPixelImage* image =
                new ZelPixelImage(grid.tileWidth, grid.tileHeight, ZelPixelImageRGBA32);
            if (ZelSupport* drawing = createSupport(parent, image, nullptr, 1)) {
                drawing->_clearedOnCapture = 0;
                drawing->Draw();
                drawing->Release();
            }
            image->Release();
            camera->BeginModification();
            *camera = *saved;
            camera->EndModification(0);
        }
    }
    const double seconds = Seconds(start);
    saved->Release();
    return seconds;
}

double MemcpyResultBytes() {
    static std::vector<unsigned char> from(std::size_t(kResultBytes), 1);
    static std::vector<unsigned char> to(std::size_t(kResultBytes), 0);
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    return Seconds(start);
}

// The runs of a benchmark whose argument is the multi-thread setting, 0 (off) and 1 (on), each
// timing its iterations itself, in milliseconds.
void ThreadSettingsTimedByHand(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void TiledCapture(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = Capture(int(state.range(0)));
        if (seconds < 0) {
            state.SkipWithError("capture failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["tiles"] = double(DemoGrid().columns * DemoGrid().rows);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResultBytes));
}
BENCHMARK(TiledCapture)->Apply(ThreadSettingsTimedByHand)->Iterations(3);

void DirectDrawing(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ZelPixelImage* image = RefDrawDirect(DemoViewer(), kWidth, kHeight);
        state.SetIterationTime(Seconds(start));
        if (!image) {
            state.SkipWithError("direct drawing failed");
            return;
        }
        image->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResultBytes));
}
BENCHMARK(DirectDrawing)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The fastest of the runs of each, so that a busy machine disturbs the difference least.
void LibraryOutsideDrawing(benchmark::State& state) {
    const TileGrid grid = DemoGrid();
    double capture = 1e9, drawing = 1e9, copy = 1e9;
    for (auto _ : state) {
        const double c = Capture(int(state.range(0)), ZelMMediaCaptureViewerSupport);
        const double d = DrawTilesAlone(grid);
        const double m = MemcpyResultBytes();
        capture = std::min(capture, c);
        drawing = std::min(drawing, d);
        copy = std::min(copy, m);
        state.SetIterationTime(c);
    }
    const double library = capture - drawing;
    state.counters["capture_s"] = capture;
    state.counters["drawing_s"] = drawing;
    state.counters["library_s"] = library;
    state.counters["library_B/s"] = library > 0 ? kResultBytes / library : 0.0;
    state.counters["memcpy_B/s"] = kResultBytes / copy;
}
BENCHMARK(LibraryOutsideDrawing)->Apply(ThreadSettingsTimedByHand)->Iterations(5);

// The copy path of the assembled grab on tiles drawn beforehand.
void AssemblyCopies(benchmark::State& state) {
    const TileGrid grid = DemoGrid();
    std::vector<ZelPixelImage*> drawn;
    for (int tile = 0; tile < grid.columns * grid.rows; ++tile) {
        ZelPixelImage* image =
            new ZelPixelImage(grid.tileWidth, grid.tileHeight, ZelPixelImageRGBA32);
        std::memset(image->GetPixelsToModify(), tile,
                    std::size_t(grid.tileWidth) * grid.tileHeight * 4);
        drawn.push_back(image);
    }
    const std::uint64_t bytes = std::uint64_t(kResultBytes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ZelPixelImage* result = new ZelPixelImage(kWidth, kHeight, ZelPixelImageRGBA32);
        unsigned char* buffer = result->GetPixelsToModify();
        TileCopyWorkers workers;
        if (state.range(0))
            workers.Reserve(drawn.size());
        for (int row = 1; row <= grid.rows; ++row)
            for (int column = 1; column <= grid.columns; ++column) {
                const std::int64_t index = TileIndex(column, row, grid.columns);
                ZelPixelImage* tile = drawn[std::size_t(index)];
                const int cw = TileOutputWidth(grid, column), ch = TileOutputHeight(grid, row);
                if (cw != grid.tileWidth || ch != grid.tileHeight)
                    tile = tile->CreateSubImage(0, 0, cw, ch);
                else
                    tile->AddRef();
                TileCopyJob job;
                job.copyWidth = cw;
                job.copyRows = ch;
                job.byteOffset =
                    TileByteOffset(column, row, grid.tileWidth, grid.tileHeight, kWidth, 4);
                job.rowPixels = kWidth;
                job.tileImage = tile;
                job.destination = buffer;
                job.bytesPerPixel = 4;
                job.destinationBytes = bytes;
                if (workers.IsReserved())
                    workers.Start(std::size_t(index), job);
                else
                    CopyTileRows(job);
            }
        workers.JoinAll();
        result->Release();
        state.SetIterationTime(Seconds(start));
    }
    for (ZelPixelImage* image : drawn)
        image->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResultBytes));
}
BENCHMARK(AssemblyCopies)->Apply(ThreadSettingsTimedByHand)->Iterations(5);

void Memcpy(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(MemcpyResultBytes());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResultBytes));
}
BENCHMARK(Memcpy)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// memcpy of the result's bytes into a new image each time, as the copy path writes into one:
// the fair comparison for AssemblyCopies, whose time includes the first touch of fresh pages.
void MemcpyIntoNewImage(benchmark::State& state) {
    static std::vector<unsigned char> from(std::size_t(kResultBytes), 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ZelPixelImage* result = new ZelPixelImage(kWidth, kHeight, ZelPixelImageRGBA32);
        std::memcpy(result->GetPixelsToModify(), from.data(), from.size());
        benchmark::ClobberMemory();
        result->Release();
        state.SetIterationTime(Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResultBytes));
}
BENCHMARK(MemcpyIntoNewImage)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
