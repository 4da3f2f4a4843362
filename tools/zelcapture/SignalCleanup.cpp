// SignalCleanup: unfinished files and staging directories removed when a signal ends the run.
#include "SignalCleanup.h"

#include <atomic>
#include <cerrno>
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
CleanupKind slotKind[MaxSlots];
std::atomic<bool> slotUsed[MaxSlots];

// Signals whose default action ends the process, other than faults and the two ignored.
const int kStopSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                            SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
// Faults: a crash (in a driver, say) also leaves nothing behind.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

void RemoveFolderAt(int parent, const char* name, int depth);

// Removes the entries of the directory open as fd, folders (a deep-zoom pyramid's levels, a
// few deep) with what they hold. Links are removed, never followed. Returns whether it saw
// any entry.
bool EmptyDirectory(int fd, int depth) {
    bool seen = false;
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t bytes = getdents64(fd, buffer, sizeof buffer);
        if (bytes <= 0)
            break;
        for (ssize_t at = 0; at < bytes;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            seen = true;
            if (unlinkat(fd, name, 0) != 0 && (errno == EISDIR || errno == EPERM) && depth < 8)
                RemoveFolderAt(fd, name, depth + 1);
        }
    }
    return seen;
}

// Removes the folder name of the directory open as parent (AT_FDCWD: name is a path) with
// what it holds. Worker threads may still be writing a pyramid's tiles while this runs, so a
// file can appear after a pass: the folder is emptied again until it goes.
void RemoveFolderAt(int parent, const char* name, int depth) {
    for (int pass = 0; pass < 100; ++pass) {
        const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        EmptyDirectory(fd, depth);
        close(fd);
        if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
            return;
    }
}

// Removes the registered names of one kind.
void CleanUp(CleanupKind kind) {
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotUsed[i].load() || slotKind[i] != kind)
            continue;
        if (kind == CleanupKind::File)
            unlink(slotPaths[i]);
        else if (kind == CleanupKind::StagingFolder)
            RemoveFolder(slotPaths[i]);
        else
            rmdir(slotPaths[i]);
    }
}

extern "C" void CleanUpAndStop(int signalNumber) {
    // Files first, then the staging folders, then the folders that held them.
    CleanUp(CleanupKind::File);
    CleanUp(CleanupKind::StagingFolder);
    CleanUp(CleanupKind::CreatedFolder);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber); // delivered, with the default action, once the handler returns
}

bool IsFault(int signalNumber) {
    for (int fault : kFaultSignals)
        if (fault == signalNumber)
            return true;
    return false;
}

// Every signal the handler takes: the stops, the real-time signals and the faults.
void HandledSignals(sigset_t& set) {
    StopSignals(set);
    for (int signalNumber : kFaultSignals)
        sigaddset(&set, signalNumber);
}

} // namespace

void EmptyFolder(int fd) {
    // Read again from the start until a pass finds nothing: a listing read while its entries
    // go may skip some.
    for (int pass = 0; pass < 100 && EmptyDirectory(fd, 0); ++pass)
        lseek(fd, 0, SEEK_SET);
}

void RemoveFolder(const char* path) {
    RemoveFolderAt(AT_FDCWD, path, 0);
}

int RegisterForCleanup(const std::string& path, CleanupKind kind) {
    if (path.size() >= MaxPath)
        return -1;
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotUsed[i].load()) {
            std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
            slotKind[i] = kind;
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

void StopSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int signalNumber : kStopSignals)
        sigaddset(&set, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaddset(&set, signalNumber);
}

void InstallSignalCleanup() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = CleanUpAndStop;
    // One handler at a time: a second signal waits until the first has cleaned up.
    HandledSignals(action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (sigismember(&action.sa_mask, signalNumber) != 1)
            continue;
        struct sigaction previous;
        if (sigaction(signalNumber, nullptr, &previous) != 0)
            continue;
        // A stop the parent chose to ignore stays ignored; a handler someone else installed
        // (a real-time signal a library uses) stays theirs.
        const bool byDefault = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
        if (!IsFault(signalNumber) && !byDefault)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace ZelCapture
