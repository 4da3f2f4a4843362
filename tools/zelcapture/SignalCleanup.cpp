// SignalCleanup: unfinished files and staging directories removed when a signal stops the run.
#include "SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// Names for the handler: fixed storage, written before a slot is published.
constexpr int MaxSlots = 64;
constexpr std::size_t MaxPath = 4096;
char slotPaths[MaxSlots][MaxPath];
bool slotIsDirectory[MaxSlots];
std::atomic<bool> slotUsed[MaxSlots];

// Removes the plain entries of a directory and the directory itself.
void RemoveDirectory(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[8192];
    for (;;) {
        const ssize_t bytes = getdents64(fd, buffer, sizeof buffer);
        if (bytes <= 0)
            break;
        for (ssize_t at = 0; at < bytes;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                unlinkat(fd, name, 0);
        }
    }
    close(fd);
    rmdir(path);
}

extern "C" void CleanUpAndStop(int signalNumber) {
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotUsed[i].load())
            continue;
        if (slotIsDirectory[i])
            RemoveDirectory(slotPaths[i]);
        else
            unlink(slotPaths[i]);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

int RegisterForCleanup(const std::string& path, bool directory) {
    if (path.size() >= MaxPath)
        return -1;
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotUsed[i].load()) {
            std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
            slotIsDirectory[i] = directory;
            slotUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void UnregisterFromCleanup(int slot) {
    if (slot >= 0 && slot < MaxSlots)
        slotUsed[slot].store(false);
}

void InstallSignalCleanup() {
    // Stops asked for, and faults (a crash in a driver also leaves nothing behind).
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = CleanUpAndStop;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first has cleaned up.
    for (int signalNumber : signals)
        sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : signals)
        sigaction(signalNumber, &action, nullptr);
}

} // namespace ZelCapture
