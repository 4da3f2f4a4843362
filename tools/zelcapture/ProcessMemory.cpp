// The memory of the zelcapture process.
#include "ProcessMemory.h"

#include "host/ZelSystem.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// The address space left under RLIMIT_AS; false without a limit.
bool AddressSpaceLeft(std::uint64_t& left) {
    struct rlimit limit;
    // False also covers a limit that cannot be read; FreeMemoryBytes() then keeps the host's
    // figure.
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    // The first field is the total program size in pages, mapped but untouched memory included,
    // which is what RLIMIT_AS bounds.
    const bool read = std::fscanf(statm, "%ld", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return false;
    const std::uint64_t used = static_cast<std::uint64_t>(pages) * sysconf(_SC_PAGESIZE);
    // A limit lowered below the present use leaves 0; the unsigned subtraction would wrap to a
    // huge figure.
    left = used < limit.rlim_cur ? limit.rlim_cur - used : 0;
    return true;
}

} // namespace

long CurrentRssKiB() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    // With pages of 4096 bytes, 2560 resident pages give 2560 x 4 = 10240 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux already gives this field in KiB, so it needs no conversion.
    return usage.ru_maxrss;
}

bool FreeMemoryBytes(std::uint64_t& available) {
    unsigned long total = 0, free = 0;
    if (ZelSysFragmentationControl(&total, &free, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr) != 0)
        return false;
    available = free;
    std::uint64_t left = 0;
    // The smaller figure wins: 8 GiB free with 2 GiB of address space left gives 2 GiB.
    if (AddressSpaceLeft(left) && left < available)
        available = left;
    return true;
}

} // namespace ZelCapture
