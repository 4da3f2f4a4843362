// Separable resampling in fixed point: weights of 16 fraction bits that sum exactly to one, a
// horizontal pass into 8.8 fixed-point work rows, then a vertical pass with rounding.
#include "refhost/PixelImageZoom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace ZelRefHost {

namespace {

constexpr std::uint32_t kOne = 1u << 16;

// Source taps of every target position on one axis.
struct AxisTaps {
    std::vector<int> first; // first source index of each target position
    std::vector<int> count; // number of taps of each target position
    std::vector<int> start; // offset of the position's weights in `weights`
    std::vector<std::uint32_t> weights;
};

// Puts the rounding remainder on the largest weight so that the weights sum to exactly kOne.
void Normalise(std::uint32_t* weights, int count) {
    std::uint32_t sum = 0;
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        sum += weights[i];
        if (weights[i] > weights[largest])
            largest = i;
    }
    weights[largest] += kOne - sum;
}

// Area averaging: target d covers source [d*n/m, (d+1)*n/m); each source pixel weighs the
// length it shares with that interval. In units of 1/m both ends are integers.
void AreaTaps(int n, int m, AxisTaps& taps) {
    for (int d = 0; d < m; ++d) {
        const long long begin = static_cast<long long>(d) * n;
        const long long end = begin + n;
        const int i0 = static_cast<int>(begin / m);
        const int i1 = static_cast<int>((end - 1) / m);
        taps.first.push_back(i0);
        taps.count.push_back(i1 - i0 + 1);
        taps.start.push_back(static_cast<int>(taps.weights.size()));
        for (int i = i0; i <= i1; ++i) {
            const long long lo = std::max(begin, static_cast<long long>(i) * m);
            const long long hi = std::min(end, static_cast<long long>(i + 1) * m);
            taps.weights.push_back(static_cast<std::uint32_t>((hi - lo) * kOne / n));
        }
        Normalise(taps.weights.data() + taps.start.back(), taps.count.back());
    }
}

// Bilinear: target centre d + 1/2 maps to source position (d + 1/2) n/m - 1/2, which in units
// of 1/(2m) is the integer (2d+1)n - m. Positions beyond the outer centres repeat the border.
void BilinearTaps(int n, int m, AxisTaps& taps) {
    const long long unit = 2ll * m;
    for (int d = 0; d < m; ++d) {
        const long long t = (2ll * d + 1) * n - m;
        taps.start.push_back(static_cast<int>(taps.weights.size()));
        if (t <= 0 || t / unit >= n - 1) {
            taps.first.push_back(t <= 0 ? 0 : n - 1);
            taps.count.push_back(1);
            taps.weights.push_back(kOne);
            continue;
        }
        const int i0 = static_cast<int>(t / unit);
        const std::uint32_t w1 = static_cast<std::uint32_t>(((t % unit) * kOne + unit / 2) / unit);
        if (w1 == 0 || w1 == kOne) {
            taps.first.push_back(w1 == 0 ? i0 : i0 + 1);
            taps.count.push_back(1);
            taps.weights.push_back(kOne);
            continue;
        }
        taps.first.push_back(i0);
        taps.count.push_back(2);
        taps.weights.push_back(kOne - w1);
        taps.weights.push_back(w1);
    }
}

bool BuildTaps(int n, int m, AxisTaps& taps) {
    try {
        taps.first.reserve(m);
        taps.count.reserve(m);
        taps.start.reserve(m);
        if (m < n)
            AreaTaps(n, m, taps);
        else
            BilinearTaps(n, m, taps);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <int C>
void HorizontalPass(const unsigned char* source, int sourceWidth, int rows, const AxisTaps& taps,
                    int targetWidth, std::uint16_t* work) {
    for (int y = 0; y < rows; ++y) {
        const unsigned char* in = source + static_cast<std::size_t>(y) * sourceWidth * C;
        std::uint16_t* out = work + static_cast<std::size_t>(y) * targetWidth * C;
        for (int x = 0; x < targetWidth; ++x) {
            std::uint32_t acc[C] = {};
            const unsigned char* p = in + static_cast<std::size_t>(taps.first[x]) * C;
            const std::uint32_t* w = taps.weights.data() + taps.start[x];
            for (int k = 0; k < taps.count[x]; ++k, p += C)
                for (int c = 0; c < C; ++c)
                    acc[c] += w[k] * p[c];
            for (int c = 0; c < C; ++c)
                out[x * C + c] = static_cast<std::uint16_t>((acc[c] + 128) >> 8);
        }
    }
}

void VerticalPass(const std::uint16_t* work, std::size_t rowValues, const AxisTaps& taps,
                  int targetHeight, std::uint32_t* acc, unsigned char* target) {
    for (int y = 0; y < targetHeight; ++y) {
        const std::uint32_t* w = taps.weights.data() + taps.start[y];
        const std::uint16_t* row = work + static_cast<std::size_t>(taps.first[y]) * rowValues;
        for (std::size_t j = 0; j < rowValues; ++j)
            acc[j] = 1u << 23;
        for (int k = 0; k < taps.count[y]; ++k, row += rowValues) {
            const std::uint32_t wk = w[k];
            for (std::size_t j = 0; j < rowValues; ++j)
                acc[j] += wk * row[j];
        }
        unsigned char* out = target + static_cast<std::size_t>(y) * rowValues;
        for (std::size_t j = 0; j < rowValues; ++j)
            out[j] = static_cast<unsigned char>(acc[j] >> 24);
    }
}

} // namespace

bool ZoomNearest(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                 unsigned char* target, int targetWidth, int targetHeight) {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 ||
        targetHeight <= 0 || channels < 1 || channels > 4)
        return false;
    std::vector<std::size_t> columns;
    try {
        columns.resize(targetWidth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int x = 0; x < targetWidth; ++x)
        columns[x] =
            static_cast<std::size_t>((2ll * x + 1) * sourceWidth / (2ll * targetWidth)) * channels;
    const std::size_t targetRow = static_cast<std::size_t>(targetWidth) * channels;
    const std::size_t sourceRow = static_cast<std::size_t>(sourceWidth) * channels;
    for (int y = 0; y < targetHeight; ++y) {
        const long long sy = (2ll * y + 1) * sourceHeight / (2ll * targetHeight);
        const unsigned char* in = source + static_cast<std::size_t>(sy) * sourceRow;
        unsigned char* out = target + static_cast<std::size_t>(y) * targetRow;
        for (int x = 0; x < targetWidth; ++x)
            for (int c = 0; c < channels; ++c)
                out[x * static_cast<std::size_t>(channels) + c] = in[columns[x] + c];
    }
    return true;
}

bool ZoomFiltered(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                  unsigned char* target, int targetWidth, int targetHeight) {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 ||
        targetHeight <= 0 || channels < 1 || channels > 4)
        return false;
    AxisTaps horizontal, vertical;
    if (!BuildTaps(sourceWidth, targetWidth, horizontal) ||
        !BuildTaps(sourceHeight, targetHeight, vertical))
        return false;
    const std::size_t rowValues = static_cast<std::size_t>(targetWidth) * channels;
    std::uint16_t* work = static_cast<std::uint16_t*>(
        std::malloc(rowValues * static_cast<std::size_t>(sourceHeight) * sizeof(std::uint16_t)));
    std::uint32_t* acc =
        static_cast<std::uint32_t*>(std::malloc(rowValues * sizeof(std::uint32_t)));
    if (!work || !acc) {
        std::free(work);
        std::free(acc);
        return false;
    }
    switch (channels) {
    case 1:
        HorizontalPass<1>(source, sourceWidth, sourceHeight, horizontal, targetWidth, work);
        break;
    case 2:
        HorizontalPass<2>(source, sourceWidth, sourceHeight, horizontal, targetWidth, work);
        break;
    case 3:
        HorizontalPass<3>(source, sourceWidth, sourceHeight, horizontal, targetWidth, work);
        break;
    default:
        HorizontalPass<4>(source, sourceWidth, sourceHeight, horizontal, targetWidth, work);
        break;
    }
    VerticalPass(work, rowValues, vertical, targetHeight, acc, target);
    std::free(work);
    std::free(acc);
    return true;
}

} // namespace ZelRefHost
