// The figures printed with --stats.
#include "RunStatistics.h"

#include "PreflightChecks.h"
#include "ProcessMemory.h"
#include "TiledCapture.h"

#include <cstdio>
#include <sys/resource.h>

namespace ZelCapture {

// Fractional seconds, negative when to comes before from. A moment of Timings that was never
// filled in still holds the clock's epoch, so a difference with it means nothing.
double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Setup, capture and write share their boundary moments, so they add up to total_s. import_s also
// counts from start and overlaps setup_s.
void PrintStats(const Options& options, const Timings& t, const CaptureResult& result) {
    // Read at printing time, so unlike peakAfterCaptureKiB it also covers what ran after the
    // capture.
    long peak = PeakRssKiB();
    // The cast comes before the product: 100000 x 100000 would overflow an int.
    double pixels = static_cast<double>(options.size.width) * options.size.height;
    // Arguments must keep the order of the format's fields. The resident figures are KiB, hence
    // the 1024, while estimate is already bytes: growth from 50000 to 150000 KiB over 10000 x
    // 10000 pixels prints 1.02.
    std::printf(
        "stats way=%s threads=%d layout_viewpoints=%s size=%dx%d viewer=%dx%d "
        "format=%s tiles=%dx%d setup_s=%.3f capture_s=%.3f write_s=%.3f total_s=%.3f "
        "rss_before_capture_kib=%ld peak_rss_capture_kib=%ld peak_rss_kib=%ld "
        "peak_bytes_per_pixel=%.2f capture_bytes_per_pixel=%.2f "
        "estimate_bytes_per_pixel=%.2f disk_bytes=%llu encoded_in_rows=%d spilled_bands=%d\n",
        options.direct ? "direct" : (t.streamed ? "streamed" : "tiled"), WorkerCount(options),
        options.modelFile.empty() ? "demo" : "model", options.size.width, options.size.height,
        options.viewer.width, options.viewer.height, FormatName(options.format), result.columns,
        result.rows, Seconds(t.start, t.captureStart), Seconds(t.captureStart, t.captureEnd),
        Seconds(t.captureEnd, t.end), Seconds(t.start, t.end), t.rssBeforeCaptureKiB,
        t.peakAfterCaptureKiB, peak, static_cast<double>(peak) * 1024.0 / pixels,
        static_cast<double>(t.peakAfterCaptureKiB - t.rssBeforeCaptureKiB) * 1024.0 / pixels,
        static_cast<double>(t.estimate) / pixels, static_cast<unsigned long long>(t.diskBytes),
        t.encodedInRows ? 1 : 0, t.spilledBands);
    if (!options.modelFile.empty()) {
        // Where the importer ran in a child process its peak is the children's; 0 where the
        // reference host read the file itself in this process (counted in the peaks above).
        struct rusage children;
        // Counts only children that have ended and been waited for; ru_maxrss is the largest one's
        // peak, not their sum.
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("stats-import import_s=%.3f importer_peak_rss_kib=%ld\n",
                    Seconds(t.start, t.importEnd), children.ru_maxrss);
    }
}

} // namespace ZelCapture
