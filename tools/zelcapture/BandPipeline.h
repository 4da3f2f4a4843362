// BandPipeline: a picture's bands made on worker threads and taken in order on the calling
// thread, so that an encoder can compress bands on every core and still write one file front
// to back.
//
// Caveats:
// - At most `window` bands are made ahead of the one being taken: the caller keeps the bands'
//   results in `window` slots (band % window) and reuses a slot once its band was taken.
// - The first false from a maker or from the taker stops the run; bands already started are
//   finished but not taken.
#ifndef ZELCAPTURE_BANDPIPELINE_H
#define ZELCAPTURE_BANDPIPELINE_H

#include <cstdint>
#include <functional>

namespace ZelCapture {

// The worker threads an encoder uses when the caller asks for `threads`: the machine's cores
// for 0 or less.
int EncoderThreads(int threads);

// Rows per band of about bandBytes for rows of rowBytes: at least one, at most height (when
// height is at least one).
int BandRows(std::uint64_t rowBytes, int height, std::uint64_t bandBytes);

// Calls make(band, worker) for every band in [0, bands) on up to `threads` workers (worker in
// [0, threads)), and take(band) on the calling thread in band order, each band after its make
// returned. With one thread everything runs on the calling thread. True when every call
// returned true.
bool RunBandPipeline(int bands, int threads, int window,
                     const std::function<bool(int band, int worker)>& make,
                     const std::function<bool(int band)>& take);

} // namespace ZelCapture

#endif
