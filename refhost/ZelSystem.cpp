// The host's system services.
//
// Reference-host settings (environment variables with the ZELREF_ prefix):
//   ZELREF_FREE_MEMORY   bytes, decimal: lowers the bytes reported as still reservable below
//                        what the system has (tests force the low-memory ways); other text is
//                        ignored
//   ZELREF_TEMP_DIR      the temporary directory text (default $TMPDIR or /tmp on Linux, the
//                        system's temporary folder on Windows, with a final separator)
//
// Memory figures are 64-bit inside; the interface's unsigned long counters saturate (32 bits on
// Windows) instead of wrapping.
#include "host/ZelSystem.h"

#include "refhost/ByteCount.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(_WIN32)
#include <unordered_map>
#endif

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct MemoryFigures {
    std::uint64_t total = 0;            // physical memory
    std::uint64_t available = 0;        // physical memory still available
    std::uint64_t totalVirtual = 0;     // the process's address space
    std::uint64_t availableVirtual = 0; // of which still free
};

#if defined(_WIN32)

// The system's figures; zeros when unreadable. A 32-bit process can reserve no more than its
// free address space, so that bounds the available figure too.
MemoryFigures ReadMemoryFigures() {
    MemoryFigures figures;
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return figures;
    figures.total = status.ullTotalPhys;
    figures.totalVirtual = status.ullTotalVirtual;
    figures.availableVirtual = status.ullAvailVirtual;
    figures.available =
        status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys : status.ullAvailVirtual;
    return figures;
}

// The system's temporary folder (it ends with a backslash).
std::string SystemTempDirectory() {
    char text[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof(text), text);
    return length > 0 && length < sizeof(text) ? std::string(text, length) : std::string(".\\");
}

bool FileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Windows' rename() refuses an existing target; MoveFileEx replaces it, and copies across
// volumes.
// A failure leaves errno as rename() would (EISDIR onto a folder).
bool MoveReplacing(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    const DWORD attributes = GetFileAttributesA(to);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    errno = folder ? EISDIR : GetFileAttributesA(from) == INVALID_FILE_ATTRIBUTES ? ENOENT : EACCES;
    return false;
}

#else

// MemTotal and MemAvailable from /proc/meminfo, in bytes; zeros when unreadable.
MemoryFigures ReadMemoryFigures() {
    MemoryFigures figures;
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return figures;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof(line), file)) {
        if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1)
            figures.total = kib * 1024u;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            figures.available = kib * 1024u;
    }
    std::fclose(file);
    figures.totalVirtual = figures.total;
    figures.availableVirtual = figures.available;
    return figures;
}

std::string SystemTempDirectory() {
    const char* text = std::getenv("TMPDIR");
    return text && *text ? text : "/tmp";
}

bool FileExists(const char* path) {
    return access(path, F_OK) == 0;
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

// rename() replaces an existing target on Linux; across file systems the file is copied.
bool MoveReplacing(const char* from, const char* to) {
    if (std::rename(from, to) == 0)
        return true;
    return errno == EXDEV && CopyThenRemove(from, to);
}

#endif

// The ZELREF_FREE_MEMORY setting: a byte count in decimal digits; false when unset or not one.
bool ReadFreeMemorySetting(std::uint64_t& bytes) {
    const char* text = std::getenv("ZELREF_FREE_MEMORY");
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    bytes = value;
    return true;
}

// Stores a figure into a counter the caller may have left out.
void Put(unsigned long* counter, std::uint64_t value) {
    if (counter)
        *counter = SaturateToULong(value);
}

} // namespace

#if defined(_WIN32)

// The process environment itself rather than the C runtime's copy of it, which cannot hold a
// variable set to empty text. The text stays valid until the next call for the same name on
// the same thread.
const char* ZelGetEnv(const char* name) {
    if (!name)
        return nullptr;
    static thread_local std::unordered_map<std::string, std::string> values;
    char small[256];
    // An empty variable also answers 0: only the error code tells it from a missing one.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA(name, small, sizeof(small));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return nullptr;
    std::string& value = values[name];
    if (length < sizeof(small)) {
        value.assign(small, length);
        return value.c_str();
    }
    value.assign(length, '\0');
    length = GetEnvironmentVariableA(name, value.data(), length);
    value.resize(length < value.size() ? length : value.size());
    return value.c_str();
}

#else

const char* ZelGetEnv(const char* name) {
    return name ? std::getenv(name) : nullptr;
}

#endif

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
    directory = text && *text ? std::string(text) : SystemTempDirectory();
    if (directory.back() != '/' && directory.back() != '\\')
        directory += '/';
    return directory.c_str();
}

int ZelRenameFile(const char* from, const char* to) {
    if (!from || !to)
        return 0;
    if (std::strcmp(from, to) == 0)
        return FileExists(from) ? 1 : 0;
    return MoveReplacing(from, to) ? 1 : 0;
}

int ZelSysFragmentationControl(unsigned long* totalPhysical, unsigned long* availableBytes,
                               unsigned long* totalVirtual, unsigned long* availableVirtual,
                               unsigned long* largestFreeBlock, unsigned long* freeBlocks,
                               unsigned long* usedBlocks, unsigned long* reservedBytes,
                               float* fragmentation) {
    const MemoryFigures figures = ReadMemoryFigures();
    std::uint64_t available = figures.available;
    std::uint64_t limit = 0;
    const bool limited = ReadFreeMemorySetting(limit);
    if (limited && (limit < available || available == 0))
        available = limit;
    Put(totalPhysical, figures.total);
    Put(availableBytes, available);
    Put(totalVirtual, figures.totalVirtual);
    Put(availableVirtual, available);
    Put(largestFreeBlock, available);
    Put(freeBlocks, 0);
    Put(usedBlocks, 0);
    Put(reservedBytes, 0);
    if (fragmentation)
        *fragmentation = 0.0f;
    return figures.available || limited ? 0 : 1;
}
