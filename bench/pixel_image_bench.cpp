// Zoom of the reference host's pixel images: area averaging down, bilinear up, for the formats
// 0, 2 and 3, at the sizes of large captures. When the stb resizer's header is installed the
// same zooms through it run alongside (box filter down, triangle filter up, linear colour
// space), as the comparison that chose the host's own resampler.
//
// Figures of one run on a 15-core Debian 12 machine (ms, one thread). Own and stb: this
// program, the target image's allocation included. pixman (bilinear filter up, separable box
// convolution down, 4-byte pixels only since it needs rows aligned to 4 bytes): the same zooms
// into an already touched buffer.
//                                  own    stb    pixman
//   1000x667 RGBA -> 6000x4000      56    318    29-32, rounding errors up to 4 levels
//   6000x4000 RGBA -> 1500x1000     31    188    184-313, errors up to 2-4.5 levels
//   1000x667 RGB  -> 6000x4000      38    234    -
//   6000x4000 RGB -> 1500x1000      23    144    -
// Against a double-precision area/bilinear reference the own code and stb stay within 0.51 of a
// level; the own resampler is kept.
#include "host/ZelPixelImage.h"
#include "refhost/PixelFormat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#if __has_include(<stb/stb_image_resize.h>)
#define ZEL_BENCH_WITH_STB 1
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop
#endif

namespace {

// The format of a benchmark's argument, a host image format number from the table below.
ZelRefHost::PixelFormat ArgumentFormat(std::int64_t number) {
    ZelRefHost::PixelFormat format = ZelRefHost::PixelFormat::Rgba;
    ZelRefHost::PixelFormatOf(static_cast<int>(number), format);
    return format;
}

ZelPixelImage* NoiseImage(int width, int height, ZelRefHost::PixelFormat format) {
    ZelPixelImage* image = new ZelPixelImage(width, height, ZelRefHost::HostFormat(format));
    std::mt19937 random(7);
    unsigned char* pixels = image->GetPixelsToModify();
    const std::size_t bytes = static_cast<std::size_t>(width) * height *
                              static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format));
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint32_t value = static_cast<std::uint32_t>(random()); // 32 bits a draw
        std::memcpy(pixels + i, &value, bytes - i < 4 ? bytes - i : 4);
    }
    return image;
}

// Arguments: source width, source height, target width, target height, format.
void BM_CreateZoomedImage(benchmark::State& state) {
    const ZelRefHost::PixelFormat format = ArgumentFormat(state.range(4));
    ZelPixelImage* source = NoiseImage(int(state.range(0)), int(state.range(1)), format);
    for (auto _ : state) {
        ZelPixelImage* zoomed =
            source->CreateZoomedImage(int(state.range(2)), int(state.range(3)), 1);
        benchmark::DoNotOptimize(zoomed);
        if (zoomed)
            zoomed->Release();
    }
    source->Release();
}

void ZoomSizes(benchmark::internal::Benchmark* bench) {
    for (int format : {3, 2, 0}) {
        bench->Args({1000, 667, 6000, 4000, format});
        bench->Args({6000, 4000, 1500, 1000, format});
    }
    bench->Args({1000, 800, 1333, 1067, 3});  // a slight enlargement
    bench->Args({2048, 2048, 1999, 1999, 3}); // a slight reduction
}

BENCHMARK(BM_CreateZoomedImage)->Apply(ZoomSizes)->Unit(benchmark::kMillisecond);

#ifdef ZEL_BENCH_WITH_STB
void BM_StbResize(benchmark::State& state) {
    const ZelRefHost::PixelFormat format = ArgumentFormat(state.range(4));
    const int sw = int(state.range(0)), sh = int(state.range(1));
    const int tw = int(state.range(2)), th = int(state.range(3));
    ZelPixelImage* source = NoiseImage(sw, sh, format);
    for (auto _ : state) {
        ZelPixelImage* zoomed = new ZelPixelImage(tw, th, ZelRefHost::HostFormat(format));
        stbir_resize(
            source->GetPixelsToRead(), sw, sh, 0, zoomed->GetPixelsToModify(), tw, th, 0,
            STBIR_TYPE_UINT8, ZelRefHost::BytesPerPixel(format), STBIR_ALPHA_CHANNEL_NONE, 0,
            STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, tw < sw ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE,
            th < sh ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(zoomed->GetPixelsToRead());
        zoomed->Release();
    }
    source->Release();
}

BENCHMARK(BM_StbResize)->Apply(ZoomSizes)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
