// The memory of the zelcapture process: what it holds now and at its peak, and how much more
// the system lets it have.
//
// Caveats:
// - Linux only (/proc/self/statm, getrusage); a figure that cannot be read is reported as such.
#ifndef ZELCAPTURE_PROCESSMEMORY_H
#define ZELCAPTURE_PROCESSMEMORY_H

#include <cstdint>

namespace ZelCapture {

// Resident memory now and at its peak so far, in KiB; 0 when unknown.
long CurrentRssKiB();
long PeakRssKiB();

// The bytes the process may still allocate: the host's free-memory figure, lowered to the
// address space left under the process's limit (RLIMIT_AS, as set by prlimit or ulimit -v),
// which the system's figure does not know of. False when the host gives no figure.
bool FreeMemoryBytes(std::uint64_t& available);

} // namespace ZelCapture

#endif
