// Grabber benchmarks: the time and the peak memory of the two grabber steps that hold whole
// images.
//
//   CurrentViewerGrabReadBack XGrabCurrentViewer of a 4000 x 3000 viewer read back from its
//                             support (the default)
//   CurrentViewerGrabTiled    the same when off-screen rendering is asked for ("MMEDIAGRABFG")
//                             and the largest off-screen drawing is lowered to 1000 x 1000, so
//                             the tiled capture runs
//   TiledCaptureAlone         that tiled capture by itself, without the grabber
//   PixelImageFromLastBitmap  the RGBA image of a 4000 x 3000 last bitmap of the virtual desktop
//                             (32 bits per pixel), as GetXGrabPixelImage hands it out
//
// Counters: peak_MiB, how far the process's resident memory rose above what it held before the
// step (the kernel's peak figure reset before one run of the step), and peak_B/px, the same per
// pixel of the result. Large blocks are taken from and given back to the system at once
// (mallopt), so the figure is what the step itself held at its peak.
#include "capture/ZelMMediaCaptureViewer.h"
#include "grab/GrabState.h"
#include "grab/ScreenCapture.h"
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelPixelImage.h"
#include "refhost/RefViewer.h"
#include "win32/VirtualDesktop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), 0 when unreadable.
long StatusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// Resets the kernel's peak resident figure to the current one.
void ResetPeak() {
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear != nullptr) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

// Runs the step once and reports how far resident memory rose above its level before.
void ReportPeak(benchmark::State& state, const std::function<void()>& step) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    ResetPeak();
    const long before = StatusKiB("VmRSS");
    step();
    const double rise = static_cast<double>(StatusKiB("VmHWM") - before);
    state.counters["peak_MiB"] = rise / 1024.0;
    state.counters["peak_B/px"] = rise * 1024.0 / (double(kWidth) * kHeight);
}

// Runs the step once to warm up, once for its peak, then timed.
void Measure(benchmark::State& state, const std::function<void()>& step) {
    step();
    ReportPeak(state, step);
    for (auto _ : state) {
        step();
    }
}

// Measures step on a 4000 x 3000 viewer whose largest off-screen drawing is 1000 x 1000.
void MeasureOnViewer(benchmark::State& state, const std::function<void(RefViewer*)>& step) {
    setenv("ZELREF_MAX_PBUFFER", "1000x1000", 1);
    RefViewer* viewer = RefViewer::Create(RefLayout::Single, kWidth, kHeight);
    if (viewer == nullptr) {
        state.SkipWithError("no viewer");
    } else {
        Measure(state, [&] { step(viewer); });
        viewer->Release();
    }
    unsetenv("ZELREF_MAX_PBUFFER");
}

// Grabs the viewer once with the environment as set: the grab the figures are of.
void GrabViewer(benchmark::State& state, const char* offScreen) {
    setenv("MMEDIAGRABFG", offScreen, 1);
    MeasureOnViewer(state, [](RefViewer* viewer) {
        ZelMMediaXGrab grabber(nullptr, viewer);
        benchmark::DoNotOptimize(grabber.XGrabCurrentViewer());
    });
    unsetenv("MMEDIAGRABFG");
}

void BM_CurrentViewerGrabReadBack(benchmark::State& state) {
    GrabViewer(state, "0");
}
BENCHMARK(BM_CurrentViewerGrabReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurrentViewerGrabTiled(benchmark::State& state) {
    GrabViewer(state, "1");
}
BENCHMARK(BM_CurrentViewerGrabTiled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tiled capture alone, as the tiled grab makes it: the floor of the tiled grab's figures.
void BM_TiledCaptureAlone(benchmark::State& state) {
    MeasureOnViewer(state, [](RefViewer* viewer) {
        ZelMMediaCaptureViewer capture(viewer, ZelMMediaCaptureViewerSupport, nullptr, nullptr);
        capture.SetMultiThreadMode(1);
        ZelPixelImage* image = capture.GrabTiledViewer(kWidth, kHeight);
        if (image != nullptr) {
            image->Release();
        }
    });
}
BENCHMARK(BM_TiledCaptureAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixelImageFromLastBitmap(benchmark::State& state) {
    VirtualDesktop::ScreenConfig config;
    config.width = kWidth;
    config.height = kHeight;
    VirtualDesktop::Reset(config);
    VirtualDesktop::PaintScreenPattern(5);
    ZelMMediaGrab::StoreLastBitmap(ZelMMediaGrab::CaptureScreenRect(RECT{0, 0, kWidth, kHeight}));
    auto convert = [] {
        ZelPixelImage* image = ZelMMediaGrab::MakePixelImageFromLastBitmap();
        benchmark::DoNotOptimize(image);
        if (image != nullptr) {
            image->Release();
        }
    };
    Measure(state, convert);
    DeleteObject(ZelMMediaGrab::ModuleState().lastBitmap);
    ZelMMediaGrab::ModuleState().lastBitmap = nullptr;
}
BENCHMARK(BM_PixelImageFromLastBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
