// The importer's access to files, confined to the model's folder (see ModelFolderFiles.h).
#include "ModelFolderFiles.h"

#ifndef ZELREF_NO_MODEL_IMPORT

#include <assimp/cfileio.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether text begins with a URI scheme ("file:", "http:", and drive letters such as "C:").
bool HasScheme(const std::string& text) {
    // A letter, then letters, digits, '+', '-' or '.' up to a colon. "C:\a.png" stops at the colon
    // and counts; "tex/a:b.png" stops at the slash and does not.
    size_t i = 0;
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    return i < text.size() && text[i] == ':';
}

// The folder of path as written, with its last separator ("" for a bare name).
std::string WrittenFolderOf(const std::string& path) {
    // "models/car.obj" gives "models/" and "/car.obj" gives "/". The separator is kept so that
    // AsWritten can cut the folder off as a plain prefix.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The resolved absolute form of folder (written with its trailing separator, or empty for the
// current folder); empty when it cannot be resolved.
std::string ResolvedFolder(const std::string& written) {
    char resolved[PATH_MAX];
    // realpath fails on an empty name, so the current folder has to be named as ".".
    const std::string folder = written.empty() ? "." : written;
    if (!realpath(folder.c_str(), resolved))
        return std::string();
    std::string result = resolved;
    // PathInsideFolder expects a folder without a trailing separator; the root alone keeps its
    // "/".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// The absolute, links-resolved path of the file that descriptor fd holds; empty when unknown.
std::string PathOfOpenFile(int fd, const char* name) {
    char resolved[PATH_MAX];
#if defined(__linux__)
    // Asking the descriptor tells where the file actually opened lies, even if the name has come
    // to lead elsewhere since.
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    // readlink writes no terminating zero: one byte is held back for it.
    const ssize_t length = readlink(link, resolved, sizeof(resolved) - 1);
    // What has no path, such as a pipe, gives a text that does not start with '/'; realpath on the
    // name is tried then.
    if (length > 0 && resolved[0] == '/') {
        resolved[length] = '\0';
        return resolved;
    }
#else
    (void)fd;
#endif
    return realpath(name, resolved) ? std::string(resolved) : std::string();
}

// --- The importer's file callbacks on a standard C file --------------------------------------

std::FILE* FileOf(aiFile* file) {
    // UserData holds the stream that Open stored there.
    return reinterpret_cast<std::FILE*>(file->UserData);
}

size_t ReadFile(aiFile* file, char* buffer, size_t size, size_t count) {
    return std::fread(buffer, size, count, FileOf(file));
}

// Reports nothing written, whatever is asked: the importer only reads.
size_t WriteFile(aiFile*, const char*, size_t, size_t) {
    return 0;
}

size_t TellFile(aiFile* file) {
    const long at = std::ftell(FileOf(file));
    return at < 0 ? 0 : static_cast<size_t>(at);
}

// Taken from the descriptor, so the stream's position stays where it is. A failure reads as size
// 0.
size_t FileSize(aiFile* file) {
    struct stat info;
    if (fstat(fileno(FileOf(file)), &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<size_t>(info.st_size);
}

aiReturn SeekFile(aiFile* file, size_t offset, aiOrigin origin) {
    const int whence = origin == aiOrigin_SET   ? SEEK_SET
                       : origin == aiOrigin_CUR ? SEEK_CUR
                                                : SEEK_END;
    return std::fseek(FileOf(file), static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS
                                                                            : aiReturn_FAILURE;
}

void FlushFile(aiFile*) {}

// Modes with 'w', 'a' or '+' are turned down, "rb" passes, and a null mode counts as reading.
// UserData is the ModelFolderFiles that FileSystem put there.
aiFile* OpenForImporter(aiFileIO* io, const char* name, const char* mode) {
    if (!name || (mode && (std::string(mode).find_first_of("wa+") != std::string::npos)))
        return nullptr;
    auto* files = reinterpret_cast<ModelFolderFiles*>(io->UserData);
    return files->Open(name);
}

// Closing the stream also closes the descriptor that fdopen took over in Open; the aiFile was
// allocated there too.
void CloseForImporter(aiFileIO*, aiFile* file) {
    if (!file)
        return;
    std::fclose(FileOf(file));
    delete file;
}

} // namespace

// Judges the text alone, by counting depth: "a/../b.png" goes 1, 0, 1 and stays; "a/../../b.png"
// goes 1, 0, -1 and is refused, even if later parts would lead back. Links are left to the check
// in Open.
bool ReferenceStaysInside(const std::string& reference) {
    if (!reference.empty() && (reference[0] == '/' || reference[0] == '\\'))
        return false;
    if (HasScheme(reference))
        return false;
    long depth = 0;
    size_t begin = 0;
    // With <= a text that ends in a separator gets one last empty part, which changes no depth;
    // begin then passes the size and the loop ends.
    while (begin <= reference.size()) {
        size_t end = reference.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = reference.size();
        const std::string part = reference.substr(begin, end - begin);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        begin = end + 1;
    }
    return true;
}

// Both paths must be resolved already. The character after the prefix has to be a separator, so
// "/m/cars/a.png" is not inside "/m/car". An empty path means it could not be resolved, and
// nothing counts as inside.
bool PathInsideFolder(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty())
        return false;
    // The root ends in its separator, so the test for one after the prefix would not fit it.
    if (folder == "/")
        return path[0] == '/';
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// Each member is computed from the one before, so the class must declare them in this order.
ModelFolderFiles::ModelFolderFiles(const char* modelPath)
    : _modelPath(modelPath ? modelPath : ""), _writtenFolder(WrittenFolderOf(_modelPath)),
      _folder(ResolvedFolder(_writtenFolder)) {}

ModelFolderFiles::~ModelFolderFiles() {
    delete _io;
}

// Made at the first call and kept until the destructor; null when memory runs out. It points back
// to this object, which must therefore stay in place while the importer uses it.
aiFileIO* ModelFolderFiles::FileSystem() {
    if (!_io) {
        _io = new (std::nothrow) aiFileIO();
        if (_io) {
            _io->OpenProc = &OpenForImporter;
            _io->CloseProc = &CloseForImporter;
            _io->UserData = reinterpret_cast<aiUserData>(this);
        }
    }
    return _io;
}

// For the model "../m/car.obj" the name "../m/tex/a.png" becomes "tex/a.png"; otherwise the ".."
// of the model's own folder would count as leaving it.
std::string ModelFolderFiles::AsWritten(const std::string& name) const {
    if (name.compare(0, _writtenFolder.size(), _writtenFolder) == 0)
        return name.substr(_writtenFolder.size());
    return name;
}

// Keeps the first refusal only. An empty reference gets a text of its own, since an empty _refused
// means that nothing was refused.
void ModelFolderFiles::Refuse(const std::string& reference, bool throughLink) {
    if (!_refused.empty())
        return;
    _refused = reference.empty() ? std::string("(an empty name)") : reference;
    _throughLink = throughLink;
}

bool ModelFolderFiles::CheckReference(const std::string& reference) {
    // These name no file to open. "data:" has to be let through here, as ReferenceStaysInside
    // would refuse it as a scheme.
    if (reference.empty() || reference[0] == '*' || reference.compare(0, 5, "data:") == 0)
        return true;
    if (ReferenceStaysInside(reference))
        return true;
    Refuse(reference, false);
    return false;
}

// Checks the name's text first, then the place of the file once it is open. The model itself is
// exempt from both, so it may be a link to another folder. The name must not be null.
aiFile* ModelFolderFiles::Open(const char* name) {
    const std::string text = name;
    const bool model = text == _modelPath;
    const std::string written = AsWritten(text);
    if (!model && !ReferenceStaysInside(written)) {
        Refuse(written, false);
        return nullptr;
    }
    // A file that cannot be opened gives null without a recorded refusal.
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // Opening a folder for reading succeeds on POSIX systems, so folders are sorted out here.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    // The text stayed inside but the opened file does not, or its place is unknown: recorded as a
    // refusal through a link.
    if (!model && !PathInsideFolder(_folder, PathOfOpenFile(fd, name))) {
        close(fd);
        Refuse(written, true);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    aiFile* file = stream ? new (std::nothrow) aiFile() : nullptr;
    // Once fdopen succeeds the stream owns the descriptor, so exactly one of the two is closed.
    if (!file) {
        if (stream)
            std::fclose(stream);
        else
            close(fd);
        return nullptr;
    }
    file->ReadProc = &ReadFile;
    file->WriteProc = &WriteFile;
    file->TellProc = &TellFile;
    file->FileSizeProc = &FileSize;
    file->SeekProc = &SeekFile;
    file->FlushProc = &FlushFile;
    file->UserData = reinterpret_cast<aiUserData>(stream);
    return file;
}

#endif
