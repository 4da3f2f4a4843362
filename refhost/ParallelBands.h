// Work split into bands of an index range, run on the machine's cores.
//
// A band is a contiguous part of [0, count); bands are numbered in order, so results gathered
// per band and joined in band order do not depend on the number of threads. Small ranges run
// on the calling thread.
#ifndef PARALLELBANDS_H
#define PARALLELBANDS_H

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// The number of bands RunInBands cuts count items into: one per core, none smaller than
// minimumPerBand items (at least one band).
inline std::size_t BandCount(std::size_t count, std::size_t minimumPerBand) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t most =
        std::max<std::size_t>(1, count / std::max<std::size_t>(1, minimumPerBand));
    return std::min(cores, most);
}

// Calls work(band, begin, end) for each of bands bands of [0, count), each band on a thread of
// its own (the last on the calling thread). A thread that cannot be started leaves its band to
// the calling thread.
template <typename Work> void RunInBands(std::size_t count, std::size_t bands, Work work) {
    bands = std::max<std::size_t>(1, bands);
    auto begin = [&](std::size_t band) { return count * band / bands; };
    std::vector<std::thread> threads;
    std::vector<std::size_t> left;
    for (std::size_t band = 0; band + 1 < bands; ++band) {
        try {
            threads.emplace_back(
                [&work, band, b = begin(band), e = begin(band + 1)] { work(band, b, e); });
        } catch (...) {
            left.push_back(band);
        }
    }
    work(bands - 1, begin(bands - 1), count);
    for (std::size_t band : left)
        work(band, begin(band), begin(band + 1));
    for (std::thread& thread : threads)
        thread.join();
}

#endif
