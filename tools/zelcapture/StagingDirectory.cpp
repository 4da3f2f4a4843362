// StagingDirectory: a run's files kept aside until all are complete.
#include "StagingDirectory.h"

#include "SignalCleanup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZelCapture {

namespace {

// Holds back the signals that stop a run while it lives.
class SignalsHeld {
public:
    // Blocked signals are not lost: one that arrives while this object lives stays pending until
    // the destructor runs. Fault signals such as SIGSEGV are not held.
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        sigprocmask(SIG_BLOCK, &held, &_previous);
    }
    // Restores the saved mask instead of unblocking the three signals, so one that was already
    // blocked before stays blocked.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &_previous, nullptr); }

private:
    sigset_t _previous;
};

} // namespace

StagingDirectory::~StagingDirectory() {
    Remove();
}

bool StagingDirectory::Create(const std::string& folder, std::string& error) {
    // An object owns one folder at a time, so a second Create first deletes the earlier folder and
    // its files.
    Remove();
    std::string pattern = (folder.empty() ? std::string(".") : folder);
    if (pattern.back() != '/')
        pattern += '/';
    pattern += ".zelcapture-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        error = "cannot write into " + folder + ": " + std::strerror(errno);
        return false;
    }
    _path = pattern;
    // A slot of -1 does not fail Create; the folder is then removed by Remove but not on a signal.
    _slot = RegisterForCleanup(_path, true);
    return true;
}

bool StagingDirectory::HoldsFile(const std::string& name) const {
    struct stat info;
    // lstat does not follow links, so a symbolic link to a file does not count.
    return !_path.empty() && lstat((*this / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StagingDirectory::MoveInto(const std::vector<Move>& moves, std::string& error) {
    for (const Move& move : moves) {
        struct stat info;
        if (lstat(move.target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            error = "cannot write " + move.target + ": it is a directory";
            return false;
        }
    }
    SignalsHeld held;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (std::rename((*this / moves[i].name).c_str(), moves[i].target.c_str()) == 0)
            continue;
        error = "cannot write " + moves[i].target + ": " + std::strerror(errno);
        // Only moves before i succeeded: if i = 2 fails, targets 0 and 1 are unlinked.
        for (std::size_t j = 0; j < i; ++j)
            unlink(moves[j].target.c_str());
        return false;
    }
    return true;
}

void StagingDirectory::Remove() {
    if (_path.empty())
        return;
    if (DIR* dir = opendir(_path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((*this / name).c_str());
        }
        closedir(dir);
    }
    rmdir(_path.c_str());
    // Unregistered only after rmdir, so a signal during the removal still finds the folder listed.
    UnregisterFromCleanup(_slot);
    _slot = -1;
    _path.clear();
}

} // namespace ZelCapture
