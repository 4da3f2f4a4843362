// RefAtomicFile: temporary name in the final folder, renamed into place when complete.
#include "RefAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// Windows has no symbolic links that open() would follow, gives no inode numbers and closes no
// descriptor on exec; a binary stream is what is written.
const int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
int LinkStat(const char* path, struct stat* info) {
    return stat(path, info);
}
// rename() refuses an existing target on Windows; MoveFileEx replaces it.
int RenameReplacing(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
        return 0;
    const DWORD attributes = GetFileAttributesA(to);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    errno = folder ? EISDIR : EACCES;
    return -1;
}
#else
const int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
int LinkStat(const char* path, struct stat* info) {
    return lstat(path, info);
}
int RenameReplacing(const char* from, const char* to) {
    return std::rename(from, to);
}
#endif

std::atomic<void (*)(const char*)> beforeRenameHook{nullptr};

// Six letters or digits that differ between processes, calls and moments; uniqueness itself
// comes from the exclusive creation, which is retried on a taken name.
std::string UniqueSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= static_cast<std::uint64_t>(getpid()) << 32;
    x ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    x ^= reinterpret_cast<std::uintptr_t>(&counter);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (int i = 0; i < 6; ++i) {
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        text += letters[x % (sizeof letters - 1)];
    }
    return text;
}

} // namespace

RefAtomicFile::~RefAtomicFile() {
    Abandon();
}

bool RefAtomicFile::Create(const std::string& path) {
    Abandon();
    _replaced = false;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = path + ".tmp-" + UniqueSuffix();
        const int fd = open(name.c_str(), kCreateFlags, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        struct stat info;
        std::FILE* stream = fstat(fd, &info) == 0 ? fdopen(fd, "wb") : nullptr;
        if (!stream) {
            const int saved = errno;
            close(fd);
            unlink(name.c_str());
            errno = saved;
            return false;
        }
        _stream = stream;
        _temporaryPath = name;
        _finalPath = path;
        _device = info.st_dev;
        _inode = info.st_ino;
        return true;
    }
    return false; // errno is EEXIST
}

bool RefAtomicFile::StillOurs() const {
    struct stat info;
    if (LinkStat(_temporaryPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
#if defined(_WIN32)
    // The Windows runtime gives no inode, and fstat's device is the descriptor's number.
    return true;
#else
    return info.st_dev == _device && info.st_ino == _inode;
#endif
}

bool RefAtomicFile::Commit() {
    if (!_stream) {
        errno = EBADF;
        return false;
    }
    int saved = 0;
    if (std::fflush(_stream) != 0 || std::ferror(_stream))
        saved = errno ? errno : EIO;
    if (std::fclose(_stream) != 0 && !saved)
        saved = errno ? errno : EIO;
    _stream = nullptr;
    if (void (*hook)(const char*) = beforeRenameHook.load())
        hook(_temporaryPath.c_str());
    _replaced = !saved && !StillOurs();
    if (_replaced)
        saved = EEXIST;
    if (!saved && RenameReplacing(_temporaryPath.c_str(), _finalPath.c_str()) != 0)
        saved = errno;
    if (saved) {
        Abandon();
        errno = saved;
        return false;
    }
    Forget();
    return true;
}

void RefAtomicFile::Abandon() {
    const int saved = errno;
    if (_stream) {
        std::fclose(_stream);
        _stream = nullptr;
    }
    if (!_temporaryPath.empty() && StillOurs())
        unlink(_temporaryPath.c_str());
    Forget();
    errno = saved;
}

void RefAtomicFile::Forget() {
    _temporaryPath.clear();
    _finalPath.clear();
    _device = 0;
    _inode = 0;
}

void RefAtomicFile::SetBeforeRenameHook(void (*hook)(const char* temporaryPath)) {
    beforeRenameHook.store(hook);
}
