// The model files that the reference host reads itself (see SimpleModelFile.h).
#include "SimpleModelFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#if !defined(ZELREF_NO_MODEL_IMPORT) && defined(__unix__)

#include "BinaryPly.h"
#include "BinaryStl.h"
#include "ModelConversion.h"
#include "ModelImport.h"
#include "StlCorners.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The formats the own readers take, by the file's extension.
enum class SimpleFormat { None, Stl, Ply };

SimpleFormat FormatOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '/'))
        return SimpleFormat::None;
    std::string extension(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "stl")
        return SimpleFormat::Stl;
    return extension == "ply" ? SimpleFormat::Ply : SimpleFormat::None;
}

// Reads count bytes from descriptor into bytes; false on an error or an early end.
bool ReadFully(int descriptor, unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(descriptor, bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Whether the first bytes of a file of size bytes may be of a form the readers take: a binary
// STL's size matches its count, a binary PLY says so on its second line.
bool MayBeSimple(SimpleFormat format, const unsigned char* first, std::size_t firstBytes,
                 std::uint64_t size) {
    if (format == SimpleFormat::Stl) {
        if (firstBytes < 84)
            return false;
        const std::uint32_t count = std::uint32_t(first[80]) | std::uint32_t(first[81]) << 8 |
                                    std::uint32_t(first[82]) << 16 | std::uint32_t(first[83]) << 24;
        return count > 0 && 84 + 50ull * count == size;
    }
    const char prefix[] = "ply\nformat binary_";
    return firstBytes >= sizeof(prefix) - 1 && std::memcmp(first, prefix, sizeof(prefix) - 1) == 0;
}

// The whole of a regular file of at most largest bytes whose start may be of a form the readers
// take into bytes; Importers otherwise, or when it cannot be read (the importer says why).
SimpleFile ReadCandidate(const char* path, SimpleFormat format, std::uint64_t largest,
                         std::vector<unsigned char>& bytes) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return SimpleFile::Importers;
    struct stat status;
    bool ok = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    const bool tooLarge = ok && static_cast<std::uint64_t>(status.st_size) > largest;
    ok = ok && !tooLarge;
    if (ok) {
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        unsigned char first[84];
        const std::size_t firstBytes = std::min(size, sizeof(first));
        ok = ReadFully(descriptor, first, firstBytes) &&
             MayBeSimple(format, first, firstBytes, size);
        try {
            if (ok) {
                bytes.resize(size);
                std::memcpy(bytes.data(), first, firstBytes);
                ok = ReadFully(descriptor, bytes.data() + firstBytes, size - firstBytes);
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    close(descriptor);
    if (!ok)
        bytes = std::vector<unsigned char>();
    return ok ? SimpleFile::Taken : tooLarge ? SimpleFile::TooLarge : SimpleFile::Importers;
}

// A binary STL file's corners joined where they lie in its bytes (the soup is never made), its
// positions first checked as CheckModelMeshes checks them.
SimpleFile TakeStl(const std::vector<unsigned char>& bytes, const float* color,
                   std::vector<RefSceneMesh>& meshes, std::string& error, bool& ok) {
    BinaryStl file;
    if (file.Open(bytes.data(), bytes.size(), color) != ModelRead::Read)
        return SimpleFile::Importers;
    const std::size_t bad = file.FirstNonFinite();
    if (bad < file.Corners()) {
        error = NonFiniteVertexReason(bad, 0);
        return SimpleFile::Taken;
    }
    meshes.resize(1);
    ok = JoinCorners(file, kStlCreaseDegrees, meshes[0]);
    if (!ok) {
        meshes.clear();
        error = "not enough memory for the model";
    }
    return SimpleFile::Taken;
}

// A binary PLY file's mesh, finished as the importer's; the importer's where its joining would
// join vertices.
SimpleFile TakePly(std::vector<unsigned char>& bytes, const float* color,
                   std::vector<RefSceneMesh>& meshes, std::string& error, bool& ok) {
    meshes.resize(1);
    bool withNormals = false;
    const ModelRead read = ReadBinaryPly(bytes.data(), bytes.size(), color, meshes[0], withNormals);
    bytes = std::vector<unsigned char>();
    if (read != ModelRead::Read) {
        meshes.clear();
        if (read == ModelRead::NotMine)
            return SimpleFile::Importers;
        error = "not enough memory for the model";
        return SimpleFile::Taken;
    }
    const MeshesFinished finished = FinishMeshes(meshes, MeshFinish::Apart, {withNormals}, error);
    if (finished == MeshesFinished::ImportersJoinNeeded) {
        meshes.clear();
        error.clear();
        return SimpleFile::Importers;
    }
    ok = finished == MeshesFinished::Done;
    if (!ok)
        meshes.clear();
    return SimpleFile::Taken;
}

} // namespace

SimpleFile ReadSimpleModelFile(const char* path, const float* color, std::uint64_t largestFile,
                               std::vector<RefSceneMesh>& meshes, std::string& error, bool& ok) {
    meshes.clear();
    ok = false;
    const SimpleFormat format = path ? FormatOf(path) : SimpleFormat::None;
    if (format == SimpleFormat::None)
        return SimpleFile::Importers;
    std::vector<unsigned char> bytes;
    const SimpleFile candidate = ReadCandidate(path, format, largestFile, bytes);
    if (candidate != SimpleFile::Taken)
        return candidate;
    try {
        return format == SimpleFormat::Stl ? TakeStl(bytes, color, meshes, error, ok)
                                           : TakePly(bytes, color, meshes, error, ok);
    } catch (const std::bad_alloc&) {
        meshes.clear();
        error = "not enough memory for the model";
        ok = false;
        return SimpleFile::Taken;
    }
}

#else

SimpleFile ReadSimpleModelFile(const char*, const float*, std::uint64_t,
                               std::vector<RefSceneMesh>& meshes, std::string&, bool& ok) {
    meshes.clear();
    ok = false;
    return SimpleFile::Importers;
}

#endif

std::uint64_t LargestInProcessFile(unsigned int bytesPerFileByte, std::uint64_t physicalBytes,
                                   double timeLimitSeconds) {
    // A rate at which the readers and the work after them keep up on a slow, loaded machine.
    const double bytesPerSecond = 32.0 * 1024 * 1024;
    std::uint64_t largest = physicalBytes / 4 / std::max(1u, bytesPerFileByte);
    if (timeLimitSeconds > 0.0)
        largest = std::min<std::uint64_t>(
            largest,
            static_cast<std::uint64_t>(std::min(timeLimitSeconds * bytesPerSecond / 4, 1e18)));
    return largest;
}
