// Separable resampling in fixed point. Weights have 15 fraction bits and sum exactly to one per
// target position, so a constant picture stays constant; the pass between the two axes keeps
// 8 fraction bits in 16-bit values. The axis that shrinks vertically is resampled first, row by
// row, so that the heavy pass runs along whole rows (where the compiler vectorises it) and only
// one work row is held; otherwise the source rows are resampled horizontally first.
#include "refhost/PixelImageZoom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace ZelRefHost {

namespace {

constexpr int kWeightBits = 15;
constexpr std::uint32_t kOne = 1u << kWeightBits;
constexpr int kWorkBits = 8; // fraction bits of the values between the two passes

// Source taps of every target position on one axis.
struct AxisTaps {
    std::vector<int> first; // first source index of each target position
    std::vector<int> count; // number of taps of each target position
    std::vector<int> start; // offset of the position's weights in `weights`
    std::vector<std::uint16_t> weights;
    bool allPairs = true; // every position has exactly two taps
};

// Puts the rounding remainder on the largest weight so that the weights sum to exactly kOne.
void Normalise(std::vector<std::uint32_t>& weights) {
    std::uint32_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        if (weights[i] > weights[largest])
            largest = i;
    }
    weights[largest] += kOne - sum;
}

void AddPosition(AxisTaps& taps, int first, const std::vector<std::uint32_t>& weights) {
    taps.first.push_back(first);
    taps.count.push_back(static_cast<int>(weights.size()));
    taps.start.push_back(static_cast<int>(taps.weights.size()));
    for (std::uint32_t w : weights)
        taps.weights.push_back(static_cast<std::uint16_t>(w));
    taps.allPairs = taps.allPairs && weights.size() == 2;
}

// Area averaging: target d covers source [d*n/m, (d+1)*n/m); each source pixel weighs the
// length it shares with that interval. In units of 1/m both ends are integers.
void AreaTaps(int n, int m, AxisTaps& taps) {
    std::vector<std::uint32_t> weights;
    for (int d = 0; d < m; ++d) {
        const long long begin = static_cast<long long>(d) * n;
        const long long end = begin + n;
        const int i0 = static_cast<int>(begin / m);
        const int i1 = static_cast<int>((end - 1) / m);
        weights.clear();
        for (int i = i0; i <= i1; ++i) {
            const long long lo = std::max(begin, static_cast<long long>(i) * m);
            const long long hi = std::min(end, static_cast<long long>(i + 1) * m);
            weights.push_back(static_cast<std::uint32_t>((hi - lo) * kOne / n));
        }
        Normalise(weights);
        AddPosition(taps, i0, weights);
    }
}

// Bilinear: target centre d + 1/2 maps to source position (d + 1/2) n/m - 1/2, which in units
// of 1/(2m) is the integer (2d+1)n - m. Positions beyond the outer centres repeat the border.
// With two or more source pixels every position gets two taps (one may weigh zero), so that the
// passes can run a fixed two-tap loop.
void BilinearTaps(int n, int m, AxisTaps& taps) {
    const long long unit = 2ll * m;
    for (int d = 0; d < m; ++d) {
        const long long t = (2ll * d + 1) * n - m;
        if (n == 1)
            AddPosition(taps, 0, {kOne});
        else if (t <= 0)
            AddPosition(taps, 0, {kOne, 0});
        else if (t / unit >= n - 1)
            AddPosition(taps, n - 2, {0, kOne});
        else {
            const std::uint32_t w1 =
                static_cast<std::uint32_t>(((t % unit) * kOne + unit / 2) / unit);
            AddPosition(taps, static_cast<int>(t / unit), {kOne - w1, w1});
        }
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

// Fraction bits of a pass's input and output values.
template <typename T> constexpr int FractionBits() {
    return sizeof(T) == 1 ? 0 : kWorkBits;
}

template <typename In, typename Out> constexpr int PassShift() {
    return kWeightBits + FractionBits<In>() - FractionBits<Out>();
}

// One target row from the rows that tap position y names, rows[k] being its k-th row.
template <typename In, typename Out>
void VerticalRow(const In* const* rows, std::size_t rowValues, const AxisTaps& taps, int y,
                 std::uint32_t* acc, Out* out) {
    constexpr int shift = PassShift<In, Out>();
    constexpr std::uint32_t half = 1u << (shift - 1);
    const std::uint16_t* w = taps.weights.data() + taps.start[y];
    const In* row = rows[0];
    if (taps.count[y] == 1) {
        for (std::size_t j = 0; j < rowValues; ++j)
            out[j] = static_cast<Out>((std::uint32_t(row[j]) * kOne + half) >> shift);
        return;
    }
    if (taps.count[y] == 2) {
        const std::uint16_t w0 = w[0], w1 = w[1];
        const In* next = rows[1];
        for (std::size_t j = 0; j < rowValues; ++j)
            out[j] = static_cast<Out>(
                (std::uint32_t(w0) * row[j] + std::uint32_t(w1) * next[j] + half) >> shift);
        return;
    }
    for (std::size_t j = 0; j < rowValues; ++j)
        acc[j] = half;
    for (int k = 0; k < taps.count[y]; ++k) {
        const std::uint16_t wk = w[k];
        row = rows[k];
        for (std::size_t j = 0; j < rowValues; ++j)
            acc[j] += std::uint32_t(wk) * std::uint16_t(row[j]);
    }
    for (std::size_t j = 0; j < rowValues; ++j)
        out[j] = static_cast<Out>(acc[j] >> shift);
}

// One target row from one source row.
template <int C, typename In, typename Out>
void HorizontalRow(const In* in, const AxisTaps& taps, int targetWidth, Out* out) {
    constexpr int shift = PassShift<In, Out>();
    constexpr std::uint32_t half = 1u << (shift - 1);
    const std::uint16_t* weights = taps.weights.data();
    if (taps.allPairs) {
        for (int x = 0; x < targetWidth; ++x, out += C) {
            const In* p = in + static_cast<std::size_t>(taps.first[x]) * C;
            const std::uint32_t w0 = weights[2 * x], w1 = weights[2 * x + 1];
            for (int c = 0; c < C; ++c)
                out[c] = static_cast<Out>((half + w0 * p[c] + w1 * p[C + c]) >> shift);
        }
        return;
    }
    for (int x = 0; x < targetWidth; ++x, out += C) {
        const In* p = in + static_cast<std::size_t>(taps.first[x]) * C;
        const std::uint16_t* w = weights + taps.start[x];
        std::uint32_t acc[C];
        for (int c = 0; c < C; ++c)
            acc[c] = half + std::uint32_t(w[0]) * p[c];
        for (int k = 1; k < taps.count[x]; ++k) {
            p += C;
            for (int c = 0; c < C; ++c)
                acc[c] += std::uint32_t(w[k]) * p[c];
        }
        for (int c = 0; c < C; ++c)
            out[c] = static_cast<Out>(acc[c] >> shift);
    }
}

struct Plan {
    const unsigned char* source;
    int sourceWidth, sourceHeight;
    unsigned char* target;
    int targetWidth, targetHeight;
    AxisTaps horizontal, vertical;
};

// Vertical first: each target row is one work row of source width, then resampled across.
template <int C> bool VerticalFirst(const Plan& plan) {
    const std::size_t sourceValues = static_cast<std::size_t>(plan.sourceWidth) * C;
    const std::size_t targetValues = static_cast<std::size_t>(plan.targetWidth) * C;
    const std::size_t widest = static_cast<std::size_t>(
        *std::max_element(plan.vertical.count.begin(), plan.vertical.count.end()));
    std::uint16_t* work = static_cast<std::uint16_t*>(std::malloc(sourceValues * 2));
    std::uint32_t* acc = static_cast<std::uint32_t*>(std::malloc(sourceValues * 4));
    const unsigned char** rows =
        static_cast<const unsigned char**>(std::malloc(widest * sizeof(unsigned char*)));
    const bool ok = work && acc && rows;
    for (int y = 0; ok && y < plan.targetHeight; ++y) {
        for (int k = 0; k < plan.vertical.count[y]; ++k)
            rows[k] =
                plan.source + static_cast<std::size_t>(plan.vertical.first[y] + k) * sourceValues;
        VerticalRow(rows, sourceValues, plan.vertical, y, acc, work);
        HorizontalRow<C>(work, plan.horizontal, plan.targetWidth,
                         plan.target + static_cast<std::size_t>(y) * targetValues);
    }
    std::free(work);
    std::free(acc);
    std::free(rows);
    return ok;
}

// Horizontal first (the height grows or stays): source rows are resampled across as the target
// rows come to need them, into a ring of work rows; each source row is resampled once because
// the first tap never moves back.
template <int C> bool HorizontalFirst(const Plan& plan) {
    const std::size_t sourceValues = static_cast<std::size_t>(plan.sourceWidth) * C;
    const std::size_t targetValues = static_cast<std::size_t>(plan.targetWidth) * C;
    constexpr int kRing = 2; // bilinear and identity taps span at most two rows
    std::uint16_t* ring = static_cast<std::uint16_t*>(std::malloc(targetValues * 2 * kRing));
    int ringRow[kRing] = {-1, -1};
    const bool ok = ring != nullptr;
    for (int y = 0; ok && y < plan.targetHeight; ++y) {
        const std::uint16_t* rows[kRing] = {};
        for (int k = 0; k < plan.vertical.count[y] && k < kRing; ++k) {
            const int r = plan.vertical.first[y] + k;
            std::uint16_t* slot = ring + static_cast<std::size_t>(r % kRing) * targetValues;
            if (ringRow[r % kRing] != r) {
                HorizontalRow<C>(plan.source + static_cast<std::size_t>(r) * sourceValues,
                                 plan.horizontal, plan.targetWidth, slot);
                ringRow[r % kRing] = r;
            }
            rows[k] = slot;
        }
        VerticalRow(rows, targetValues, plan.vertical, y, nullptr,
                    plan.target + static_cast<std::size_t>(y) * targetValues);
    }
    std::free(ring);
    return ok;
}

template <int C> bool Resample(const Plan& plan) {
    if (plan.targetHeight < plan.sourceHeight)
        return VerticalFirst<C>(plan);
    return HorizontalFirst<C>(plan);
}

bool ValidArguments(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                    const unsigned char* target, int targetWidth, int targetHeight) {
    return source && target && sourceWidth > 0 && sourceHeight > 0 && targetWidth > 0 &&
           targetHeight > 0 && channels >= 1 && channels <= 4;
}

} // namespace

bool ZoomNearest(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                 unsigned char* target, int targetWidth, int targetHeight) {
    if (!ValidArguments(source, sourceWidth, sourceHeight, channels, target, targetWidth,
                        targetHeight))
        return false;
    std::size_t* columns =
        static_cast<std::size_t*>(std::malloc(sizeof(std::size_t) * targetWidth));
    if (!columns)
        return false;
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
    std::free(columns);
    return true;
}

bool ZoomFiltered(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                  unsigned char* target, int targetWidth, int targetHeight) {
    if (!ValidArguments(source, sourceWidth, sourceHeight, channels, target, targetWidth,
                        targetHeight))
        return false;
    Plan plan{source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, {}, {}};
    if (!BuildTaps(sourceWidth, targetWidth, plan.horizontal) ||
        !BuildTaps(sourceHeight, targetHeight, plan.vertical))
        return false;
    switch (channels) {
    case 1:
        return Resample<1>(plan);
    case 2:
        return Resample<2>(plan);
    case 3:
        return Resample<3>(plan);
    default:
        return Resample<4>(plan);
    }
}

} // namespace ZelRefHost
