// OutputFile: temporary name in a staging folder, renamed into place when complete.
#include "OutputFile.h"

#include "MessageText.h"
#include "SignalCleanup.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ZelCapture {

namespace {

// The name of Open's file in its staging folder.
const char kStagedName[] = "output";

} // namespace

// Splits on the last slash: "out/a.png" gives "out" and "a.png" gives ".". A slash at position 0
// is a case of its own, because "/a.png" would otherwise give an empty string instead of the root
// folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    // Drops whatever an earlier Open or OpenIn left uncommitted, so one object can be used for
    // several files in turn.
    Abandon();
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot write " + QuotedName(path) + ": it is a directory";
        return false;
    }
    if (!_staging.Create(FolderOf(path), error)) {
        error = "cannot write " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    _finalPath = path;
    if (!Create(_staging / kStagedName, error)) {
        // Removed here and not in Create, because Create also serves OpenIn, whose staging folder
        // belongs to the caller.
        _staging.Remove();
        return false;
    }
    return true;
}

bool OutputFile::OpenIn(const StagingDirectory& staging, const std::string& name,
                        const std::string& finalPath, std::string& error) {
    Abandon();
    _finalPath = finalPath;
    return Create(staging / name, error);
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    if (!_file.Create(path)) {
        error = "cannot write " + QuotedName(_finalPath) + ": " + std::strerror(errno);
        return false;
    }
    _slot = RegisterForCleanup(_file.TemporaryPath(), CleanupKind::File);
    return true;
}

// After Open there are two renames: _file's own, to the staged name, and then _staging's, to
// _finalPath. After OpenIn the first is the last, since _staging was not created and its path is
// empty.
bool OutputFile::Commit(std::string& error) {
    if (!_file.Stream()) {
        error = "internal: no open output";
        return false;
    }
    const bool ok = _file.Commit();
    // Kept at once, since the clean-up call and the building of the message may change errno
    // before strerror reads it.
    const int saved = errno;
    UnregisterFromCleanup(_slot);
    _slot = -1;
    if (!ok) {
        error = "cannot write " + QuotedName(_finalPath) + ": " +
                (_file.TemporaryWasReplaced()
                     ? std::string("its temporary file was replaced during the run")
                     : std::string(std::strerror(saved)));
        _staging.Remove();
        return false;
    }
    // Open's file is complete in its staging folder: one rename gives it the final name.
    const bool moved =
        _staging.Path().empty() || _staging.MoveInto({{kStagedName, _finalPath}}, error);
    _staging.Remove();
    return moved;
}

void OutputFile::Abandon() {
    _file.Abandon();
    UnregisterFromCleanup(_slot);
    _slot = -1;
    _staging.Remove();
}

} // namespace ZelCapture
