// OutputFile: temporary name in the final folder, renamed into place when complete.
#include "OutputFile.h"

#include "SignalCleanup.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ZelCapture {

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    // Lets one object be opened again: an earlier temporary file and its cleanup entry go before
    // new ones are made.
    Abandon();
    struct stat info;
    // A rename cannot put a file in a directory's place, so this is refused here rather than at
    // Commit().
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (!_file.Create(path)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    _slot = RegisterForCleanup(_file.TemporaryPath(), false);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (!_file.Stream()) {
        error = "internal: no open output";
        return false;
    }
    const std::string path = _file.FinalPath();
    const bool ok = _file.Commit();
    // Saved at once, because the calls below may change errno before the message is built.
    const int saved = errno;
    // Done after the commit, whether it worked or not, so that a signal during the rename still
    // finds the temporary file registered.
    UnregisterFromCleanup(_slot);
    _slot = -1;
    if (!ok) {
        error = "cannot write " + path + ": " +
                (_file.TemporaryWasReplaced()
                     ? std::string("its temporary file was replaced during the run")
                     : std::string(std::strerror(saved)));
        return false;
    }
    return true;
}

void OutputFile::Abandon() {
    _file.Abandon();
    UnregisterFromCleanup(_slot);
    _slot = -1;
}

} // namespace ZelCapture
