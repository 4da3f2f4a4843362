// Work split into bands of an index range, run on the machine's cores.
//
// A band is a contiguous part of [0, count); bands are numbered in order, so results gathered
// per band and joined in band order do not depend on the number of threads. Small ranges run
// on the calling thread.
//
// Caveats: the work must not throw. An exception that leaves a band, on a thread of its own or
// on the calling thread while the others run, ends the process; work that may run out of memory
// catches that inside the band and reports it through a flag the caller reads afterwards.
#ifndef PARALLELBANDS_H
#define PARALLELBANDS_H

#include <algorithm>
#include <cstddef>
#include <iterator>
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

// Sorts items by before (a strict weak order; items that are equivalent under it may end in
// any order unless it is total): bands sorted on threads of their own, then merged pairwise, a
// round at a time, through spare (left with the items' size).
template <typename T, typename Before>
void SortInBands(std::vector<T>& items, std::vector<T>& spare, Before before) {
    const std::size_t bands = BandCount(items.size(), std::size_t(1) << 16);
    std::vector<std::size_t> ends(bands + 1);
    for (std::size_t b = 0; b <= bands; ++b)
        ends[b] = items.size() * b / bands;
    auto at = [](std::vector<T>& v, std::size_t i) {
        return v.begin() + static_cast<std::ptrdiff_t>(i);
    };
    RunInBands(bands, bands, [&](std::size_t, std::size_t b, std::size_t) {
        std::sort(at(items, ends[b]), at(items, ends[b + 1]), before);
    });
    spare.resize(items.size());
    while (ends.size() > 2) {
        const std::size_t runs = ends.size() - 1;
        const std::size_t pairs = (runs + 1) / 2;
        RunInBands(pairs, pairs, [&](std::size_t, std::size_t p, std::size_t) {
            const std::size_t a = ends[2 * p], m = ends[std::min(2 * p + 1, runs)],
                              e = ends[std::min(2 * p + 2, runs)];
            std::merge(at(items, a), at(items, m), at(items, m), at(items, e), at(spare, a),
                       before);
        });
        std::vector<std::size_t> merged;
        for (std::size_t r = 0; r < runs; r += 2)
            merged.push_back(ends[r]);
        merged.push_back(ends[runs]);
        ends.swap(merged);
        items.swap(spare);
    }
}

#endif
