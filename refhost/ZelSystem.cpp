// The host's system services.
//
// Reference-host settings (environment variables with the ZELREF_ prefix):
//   ZELREF_FREE_MEMORY   caps the bytes reported as still reservable (tests force low memory)
//   ZELREF_TEMP_DIR      the temporary directory text (default $TMPDIR or /tmp, with a final /)
#include "host/ZelSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// MemAvailable from /proc/meminfo, in bytes; 0 when unreadable.
unsigned long ReadMemAvailable() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return 0;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof(line), file)) {
        if (std::sscanf(line, "MemAvailable: %lu kB", &kib) == 1)
            break;
    }
    std::fclose(file);
    return kib * 1024ul;
}

unsigned long ReadMemTotal() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return 0;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof(line), file)) {
        if (std::sscanf(line, "MemTotal: %lu kB", &kib) == 1)
            break;
    }
    std::fclose(file);
    return kib * 1024ul;
}

} // namespace

const char* ZelGetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }

int ZelGetEnvValue(const char* name, int defaultValue) {
    const char* text = ZelGetEnv(name);
    if (!text)
        return defaultValue;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text)
        return defaultValue;
    return value != 0 ? 1 : 0;
}

const char* ZelGetTempDirectory() {
    static thread_local std::string directory;
    const char* text = std::getenv("ZELREF_TEMP_DIR");
    if (!text || !*text)
        text = std::getenv("TMPDIR");
    if (!text || !*text)
        text = "/tmp";
    directory = text;
    if (directory.back() != '/')
        directory += '/';
    return directory.c_str();
}

int ZelRenameFile(const char* from, const char* to) {
    if (!from || !to)
        return 0;
    if (std::strcmp(from, to) == 0)
        return 1;
    return std::rename(from, to) == 0 ? 1 : 0;
}

int ZelSysFragmentationControl(unsigned long* totalPhysical, unsigned long* availableBytes,
                               unsigned long* totalVirtual, unsigned long* availableVirtual,
                               unsigned long* largestFreeBlock, unsigned long* freeBlocks,
                               unsigned long* usedBlocks, unsigned long* reservedBytes,
                               float* fragmentation) {
    unsigned long total = ReadMemTotal();
    unsigned long available = ReadMemAvailable();
    if (const char* cap = std::getenv("ZELREF_FREE_MEMORY")) {
        unsigned long limit = std::strtoul(cap, nullptr, 10);
        if (limit < available || available == 0)
            available = limit;
    }
    if (totalPhysical)
        *totalPhysical = total;
    if (availableBytes)
        *availableBytes = available;
    if (totalVirtual)
        *totalVirtual = total;
    if (availableVirtual)
        *availableVirtual = available;
    if (largestFreeBlock)
        *largestFreeBlock = available;
    if (freeBlocks)
        *freeBlocks = 0;
    if (usedBlocks)
        *usedBlocks = 0;
    if (reservedBytes)
        *reservedBytes = 0;
    if (fragmentation)
        *fragmentation = 0.0f;
    return total ? 0 : 1;
}
