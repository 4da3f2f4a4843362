// The host's system services.
//
// Reference-host settings (environment variables with the ZELREF_ prefix):
//   ZELREF_FREE_MEMORY   bytes, decimal: lowers the bytes reported as still reservable below
//                        MemAvailable (tests force the low-memory ways); other text is ignored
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

struct MemoryFigures {
    unsigned long total = 0;     // MemTotal
    unsigned long available = 0; // MemAvailable
};

// MemTotal and MemAvailable from /proc/meminfo, in bytes; zeros when unreadable.
MemoryFigures ReadMemoryFigures() {
    MemoryFigures figures;
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return figures;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof(line), file)) {
        if (std::sscanf(line, "MemTotal: %lu kB", &kib) == 1)
            figures.total = kib * 1024ul;
        else if (std::sscanf(line, "MemAvailable: %lu kB", &kib) == 1)
            figures.available = kib * 1024ul;
    }
    std::fclose(file);
    return figures;
}

// The ZELREF_FREE_MEMORY setting: a byte count in decimal digits; false when unset or not one.
bool ReadFreeMemorySetting(unsigned long& bytes) {
    const char* text = std::getenv("ZELREF_FREE_MEMORY");
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    bytes = static_cast<unsigned long>(value);
    return true;
}

// Moves a file across file systems: a copy to the target, then the source removed.
bool CopyThenRemove(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char buffer[1 << 16];
    std::size_t got = 0;
    while (ok && (got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        ok = std::fwrite(buffer, 1, got, out) == got;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        if (out)
            std::remove(to);
        return false;
    }
    return std::remove(from) == 0;
}

} // namespace

const char* ZelGetEnv(const char* name) {
    return name ? std::getenv(name) : nullptr;
}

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
        return access(from, F_OK) == 0 ? 1 : 0;
    if (std::rename(from, to) == 0)
        return 1;
    return errno == EXDEV && CopyThenRemove(from, to) ? 1 : 0;
}

int ZelSysFragmentationControl(unsigned long* totalPhysical, unsigned long* availableBytes,
                               unsigned long* totalVirtual, unsigned long* availableVirtual,
                               unsigned long* largestFreeBlock, unsigned long* freeBlocks,
                               unsigned long* usedBlocks, unsigned long* reservedBytes,
                               float* fragmentation) {
    const MemoryFigures figures = ReadMemoryFigures();
    unsigned long available = figures.available;
    unsigned long limit = 0;
    const bool limited = ReadFreeMemorySetting(limit);
    if (limited && (limit < available || available == 0))
        available = limit;
    if (totalPhysical)
        *totalPhysical = figures.total;
    if (availableBytes)
        *availableBytes = available;
    if (totalVirtual)
        *totalVirtual = figures.total;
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
    return figures.available || limited ? 0 : 1;
}
