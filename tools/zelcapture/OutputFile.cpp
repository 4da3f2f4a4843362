// OutputFile: temporary name in the final folder, renamed into place when complete.
#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// Names of the open temporary files for the signal handler: fixed storage, written before a
// slot is published, read only with async-signal-safe calls.
constexpr int MaxSlots = 64;
constexpr std::size_t MaxPath = 4096;
char slotPaths[MaxSlots][MaxPath];
std::atomic<bool> slotUsed[MaxSlots];

int TakeSlot(const std::string& path) {
    if (path.size() >= MaxPath)
        return -1;
    for (int i = 0; i < MaxSlots; ++i) {
        if (!slotUsed[i].load()) {
            std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
            slotUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot >= 0)
        slotUsed[slot].store(false);
}

extern "C" void RemoveTemporaryFiles(int signalNumber) {
    for (int i = 0; i < MaxSlots; ++i) {
        if (slotUsed[i].load())
            unlink(slotPaths[i]);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::string Reason() {
    return std::strerror(errno);
}

} // namespace

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Abandon();
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + Reason();
        return false;
    }
    // mkstemp makes the file private (0600); give it the usual mode of a new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    _stream = fdopen(fd, "wb");
    if (!_stream) {
        error = "cannot write " + path + ": " + Reason();
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    _temporaryPath = pattern;
    _finalPath = path;
    _slot = TakeSlot(_temporaryPath);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (_temporaryPath.empty()) {
        error = "internal: no open output";
        return false;
    }
    if (_stream) {
        bool failed = std::fflush(_stream) != 0 || std::ferror(_stream);
        int saved = errno;
        failed = (std::fclose(_stream) != 0) || failed;
        _stream = nullptr;
        if (failed) {
            errno = saved ? saved : errno;
            error = "cannot write " + _finalPath + ": " + Reason();
            Abandon();
            return false;
        }
    }
    if (std::rename(_temporaryPath.c_str(), _finalPath.c_str()) != 0) {
        error = "cannot write " + _finalPath + ": " + Reason();
        Abandon();
        return false;
    }
    Forget();
    return true;
}

void OutputFile::Abandon() {
    if (_stream) {
        std::fclose(_stream);
        _stream = nullptr;
    }
    if (!_temporaryPath.empty())
        unlink(_temporaryPath.c_str());
    Forget();
}

void OutputFile::Forget() {
    ReleaseSlot(_slot);
    _slot = -1;
    _temporaryPath.clear();
    _finalPath.clear();
}

void OutputFile::InstallSignalCleanup() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTemporaryFiles;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace ZelCapture
