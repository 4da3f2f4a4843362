// The figures of one run that --stats prints: the way it took, the times of its steps and the
// process's memory before, during and after the capture.
#ifndef ZELCAPTURE_RUNSTATISTICS_H
#define ZELCAPTURE_RUNSTATISTICS_H

#include "Options.h"

#include <chrono>
#include <cstdint>

namespace ZelCapture {

struct CaptureResult;

using Clock = std::chrono::steady_clock;

// The moments and memory figures of one run, filled in as it goes.
struct Timings {
    Clock::time_point start = Clock::now();
    Clock::time_point importEnd;
    Clock::time_point captureStart;
    Clock::time_point captureEnd;
    Clock::time_point end;
    long rssBeforeCaptureKiB = 0;
    unsigned long long estimate = 0; // the bound of the capture's memory (and the encoding's)
    long peakAfterCaptureKiB = 0;
    bool streamed = false;       // the picture assembled on disk
    std::uint64_t diskBytes = 0; // the disk way's need: the pixels and the known file size
    bool encodedInRows = false;  // a PNG encoded as its rows of tiles came
    int spilledBands = 0;        // of its deflated bands, those that went to a staging file
};

// The seconds between two moments.
double Seconds(Clock::time_point from, Clock::time_point to);

// Prints the run's "stats" line (and "stats-import" after a model import) on standard output.
void PrintStats(const Options& options, const Timings& t, const CaptureResult& result);

} // namespace ZelCapture

#endif
