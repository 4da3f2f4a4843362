// StagingDirectory: a run's files kept aside until all are complete.
#include "StagingDirectory.h"

#include "MessageText.h"
#include "SignalCleanup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

const char kPrefix[] = ".zelcapture-";
const char kLockName[] = ".lock";

// Holds back the signals that stop a run while it lives.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        StopSignals(held);
        sigprocmask(SIG_BLOCK, &held, &_previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &_previous, nullptr); }

private:
    sigset_t _previous;
};

// An exclusive flock on a folder while it lives; nothing when the file system has no locks.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : _fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (_fd >= 0 && flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (_fd >= 0)
            close(_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int _fd;
};

// The names in the folder open as dirfd (read through a descriptor of its own).
std::vector<std::string> Entries(int dirfd) {
    std::vector<std::string> names;
    const int copy = dup(dirfd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStagingName(const std::string& name) {
    return name.size() == sizeof kPrefix - 1 + 6 &&
           name.compare(0, sizeof kPrefix - 1, kPrefix) == 0;
}

// Removes the staging folder name in parent when its lock is free: its run has ended. The lock
// is taken and kept while the folder is emptied, so two runs never clean up the same folder.
bool RemoveIfAbandoned(int parent, const std::string& name) {
    const int dirfd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0)
        return false;
    struct stat folder, lock, named;
    bool removed = false;
    const int lockfd = openat(dirfd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fstat(dirfd, &folder) == 0 && folder.st_uid == geteuid() && lockfd >= 0 &&
        flock(lockfd, LOCK_EX | LOCK_NB) == 0 && fstat(lockfd, &lock) == 0 &&
        fstatat(dirfd, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(lock, named)) {
        // Still this folder's lock, not one another run's clean-up has just unlinked.
        EmptyFolder(dirfd);
        removed = fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                  SameFile(folder, named) && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    }
    if (lockfd >= 0)
        close(lockfd);
    close(dirfd);
    return removed;
}

// Makes the lock file of a new staging folder, locked before it takes its name: a folder's
// lock is never seen free while its run lives. Returns the descriptor, or -1 with errno set.
int CreateLock(const std::string& path) {
    const std::string fresh = path + "/.lock-new";
    const int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Without locks on this file system the lock keeps its new name, which no clean-up takes
    // for a lock: the folder is then only not cleaned up after a kill.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fd;
    if (std::rename(fresh.c_str(), (path + "/" + kLockName).c_str()) != 0) {
        const int saved = errno;
        close(fd);
        unlink(fresh.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

int RemoveAbandonedStagingFolders(const std::string& folder) {
    const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : Entries(parent))
        if (IsStagingName(name) && RemoveIfAbandoned(parent, name))
            ++removed;
    close(parent);
    return removed;
}

StagingDirectory::~StagingDirectory() {
    Remove();
}

bool StagingDirectory::Create(const std::string& folder, std::string& error) {
    Remove();
    std::string pattern = (folder.empty() ? std::string(".") : folder);
    RemoveAbandonedStagingFolders(pattern);
    if (pattern.back() != '/')
        pattern += '/';
    pattern += kPrefix;
    pattern += "XXXXXX";
    if (!mkdtemp(pattern.data())) {
        const int saved = errno;
        error = "cannot write into " + QuotedName(folder) + ": " + std::strerror(saved);
        errno = saved;
        return false;
    }
    _path = pattern;
    _folder = folder.empty() ? std::string(".") : folder;
    _slot = RegisterForCleanup(_path, CleanupKind::StagingFolder);
    _lock = CreateLock(_path);
    if (_lock < 0) {
        const int saved = errno;
        error = "cannot write into " + QuotedName(folder) + ": " + std::strerror(saved);
        Remove();
        errno = saved;
        return false;
    }
    return true;
}

bool StagingDirectory::HoldsFile(const std::string& name) const {
    struct stat info;
    // lstat does not follow links, so a symbolic link to a file does not count.
    return !_path.empty() && lstat((*this / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StagingDirectory::MoveInto(const std::vector<Move>& moves, std::string& error) {
    // Another run's set moves before or after this one, never between its files. The wait for
    // the turn can still be stopped; the moves themselves cannot.
    FolderLock turn(_folder);
    SignalsHeld held;
    std::vector<bool> folder(moves.size(), false);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        struct stat staged, info;
        folder[i] = lstat((*this / moves[i].name).c_str(), &staged) == 0 && S_ISDIR(staged.st_mode);
        if (lstat(moves[i].target.c_str(), &info) == 0 && S_ISDIR(info.st_mode) != folder[i]) {
            error = "cannot write " + QuotedName(moves[i].target) + ": " +
                    (folder[i] ? "it is not a folder" : "it is a directory");
            return false;
        }
    }
    // A folder already at a folder's target is set aside in the staging folder and goes with
    // it; a failed move puts it back.
    auto aside = [this](std::size_t i) { return *this / (".replaced-" + std::to_string(i)); };
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const bool replaced =
            folder[i] && std::rename(moves[i].target.c_str(), aside(i).c_str()) == 0;
        if (std::rename((*this / moves[i].name).c_str(), moves[i].target.c_str()) == 0)
            continue;
        error = "cannot write " + QuotedName(moves[i].target) + ": " + std::strerror(errno);
        if (replaced)
            std::rename(aside(i).c_str(), moves[i].target.c_str());
        for (std::size_t j = 0; j < i; ++j) {
            if (!folder[j]) {
                unlink(moves[j].target.c_str());
                continue;
            }
            std::rename(moves[j].target.c_str(), (*this / moves[j].name).c_str());
            std::rename(aside(j).c_str(), moves[j].target.c_str());
        }
        return false;
    }
    return true;
}

void StagingDirectory::Remove() {
    if (_path.empty())
        return;
    RemoveFolder(_path.c_str());
    UnregisterFromCleanup(_slot);
    if (_lock >= 0)
        close(_lock);
    _lock = -1;
    _slot = -1;
    _path.clear();
    _folder.clear();
}

} // namespace ZelCapture
