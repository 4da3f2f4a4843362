// Bands made on workers, taken in order.
#include "BandPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ZelCapture {

namespace {

// What the workers and the taker share.
struct PipelineState {
    std::mutex mutex;
    std::condition_variable made;  // a band was made, or the run failed
    std::condition_variable freed; // a slot was freed, or the run failed
    std::vector<int> slotBand;     // the band made into each slot; -1 while none
    int next = 0;                  // the next band to make
    int taken = 0;                 // bands taken so far
    bool failed = false;
};

// A worker runs this until the bands run out or the run fails. It claims a band under the lock and
// calls make without it, so several bands are made at once.
void MakeBands(PipelineState& state, int bands, int window, int worker,
               const std::function<bool(int, int)>& make) {
    for (;;) {
        int band = 0;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            // A band may start only once the band that used its slot before was taken. With a
            // window of 4, band 4 shares slot 0 with band 0 and waits until taken is 1.
            state.freed.wait(lock, [&] {
                return state.failed || state.next >= bands || state.next < state.taken + window;
            });
            if (state.failed || state.next >= bands)
                return;
            band = state.next++;
        }
        const bool ok = make(band, worker);
        std::lock_guard<std::mutex> lock(state.mutex);
        if (ok)
            state.slotBand[static_cast<std::size_t>(band % window)] = band;
        else
            state.failed = true;
        state.made.notify_all();
        // The taker leaves on a failure without freeing a slot, so workers waiting for one must be
        // woken here or the joins would never end.
        if (!ok)
            state.freed.notify_all();
    }
}

bool TakeBands(PipelineState& state, int bands, int window, const std::function<bool(int)>& take) {
    for (int band = 0; band < bands; ++band) {
        const std::size_t slot = static_cast<std::size_t>(band % window);
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.made.wait(lock, [&] { return state.failed || state.slotBand[slot] == band; });
            if (state.failed)
                return false;
        }
        // take runs without the lock while workers go on. The slot stays reserved, since taken
        // moves on only afterwards and until then no worker can claim the band that reuses it.
        const bool ok = take(band);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.slotBand[slot] = -1;
        state.taken = band + 1;
        if (!ok)
            state.failed = true;
        state.freed.notify_all();
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int EncoderThreads(int threads) {
    if (threads > 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

int BandRows(std::uint64_t rowBytes, int height, std::uint64_t bandBytes) {
    // One row is the floor, and a rowBytes of 0 must not reach the division. Rows of 4000 bytes
    // with bandBytes of 1048576 give 262, cut to height if that is less.
    if (rowBytes == 0 || rowBytes >= bandBytes || height < 1)
        return 1;
    return static_cast<int>(std::min<std::uint64_t>(bandBytes / rowBytes, height));
}

bool RunBandPipeline(int bands, int threads, int window,
                     const std::function<bool(int band, int worker)>& make,
                     const std::function<bool(int band)>& take) {
    // No more threads than bands, and at least one even for no bands, where the loop below calls
    // nothing and returns true.
    threads = std::min(std::max(threads, 1), std::max(bands, 1));
    window = std::max(window, 1);
    if (threads == 1) {
        for (int band = 0; band < bands; ++band)
            if (!make(band, 0) || !take(band))
                return false;
        return true;
    }
    PipelineState state;
    state.slotBand.assign(static_cast<std::size_t>(window), -1);
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    // A thread the system refuses leaves the work to those that started.
    for (int worker = 0; worker < threads; ++worker) {
        try {
            workers.emplace_back([&state, bands, window, worker, &make] {
                MakeBands(state, bands, window, worker, make);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty())
        return RunBandPipeline(bands, 1, window, make, take);
    const bool ok = TakeBands(state, bands, window, take);
    // The workers hold references to state and make, so all must end before this function returns.
    // After the joins, failed can be read without the lock.
    for (std::thread& worker : workers)
        worker.join();
    return ok && !state.failed;
}

} // namespace ZelCapture
