// Import of users' model files, checked, optionally in a child process (see ModelImport.h).
#include "ModelImport.h"

#ifndef ZELREF_NO_MODEL_IMPORT
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__unix__)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#define ZELREF_IMPORT_IN_CHILD 1
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELREF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELREF_SANITIZED 1
#endif
#endif

#ifndef ZELREF_NO_MODEL_IMPORT

namespace {

// Corners of STL files are joined with normals made anew; edges between faces at a larger angle
// than this stay sharp.
const float kStlCreaseDegrees = 30.0f;

const unsigned int kBaseFlags = aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices |
                                aiProcess_PreTransformVertices | aiProcess_SortByPType;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a path or a hint, lower case, without the dot.
std::string ExtensionOf(const char* pathOrHint) {
    std::string text = pathOrHint ? pathOrHint : "";
    size_t dot = text.find_last_of('.');
    size_t slash = text.find_last_of('/');
    if (dot == std::string::npos)
        return Lower(text);
    if (slash != std::string::npos && dot < slash)
        return std::string();
    return Lower(text.substr(dot + 1));
}

// The importer's post-processing of a format: STL files are read as they are (three corners per
// triangle) and their corners joined here (JoinCorners), which is several times faster than the
// importer's normal generation with a crease angle.
unsigned int FlagsFor(const std::string& extension) {
    if (extension == "stl")
        return kBaseFlags & ~(aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices);
    return kBaseFlags;
}

struct Normal {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const Normal& o) const { return x == o.x && y == o.y && z == o.z; }
};

Normal FaceNormal(const float* a, const float* b, const float* c) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return Normal();
    return {float(n[0] / length), float(n[1] / length), float(n[2] / length)};
}

// Whether the vertex of corner a sorts before that of corner b (position, then colour).
bool CornerBefore(const RefSceneVertex& a, const RefSceneVertex& b) {
    for (int i = 0; i < 3; ++i)
        if (a.position[i] != b.position[i])
            return a.position[i] < b.position[i];
    for (int i = 0; i < 4; ++i)
        if (a.color[i] != b.color[i])
            return a.color[i] < b.color[i];
    return false;
}

// Above this many corners at one position, corners keep their own face's normal: the smoothing
// compares every pair of corners there.
const size_t kLargestSmoothedGroup = 256;

// The vertex of each corner of one position (corners order[first, last)), appended to vertices.
void JoinGroup(const RefSceneMesh& soup, const std::vector<Normal>& faceNormals,
               const std::vector<unsigned int>& order, size_t first, size_t last, float cosine,
               std::vector<RefSceneVertex>& vertices, std::vector<unsigned int>& indices) {
    const size_t madeFrom = vertices.size();
    const bool smooth = last - first <= kLargestSmoothedGroup;
    for (size_t i = first; i < last; ++i) {
        const unsigned int corner = order[i];
        const Normal& own = faceNormals[corner / 3];
        Normal n = own;
        if (smooth) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (size_t j = first; j < last; ++j) {
                const Normal& other = faceNormals[order[j] / 3];
                if (own.x * other.x + own.y * other.y + own.z * other.z < cosine)
                    continue;
                sum[0] += other.x, sum[1] += other.y, sum[2] += other.z;
            }
            const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            n = length > 0.0
                    ? Normal{float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)}
                    : Normal();
        }
        size_t vertex = madeFrom;
        const size_t searchFrom = smooth ? madeFrom : std::max(madeFrom, vertices.size() - 1);
        for (vertex = searchFrom; vertex < vertices.size(); ++vertex) {
            const float* m = vertices[vertex].normal;
            if (Normal{m[0], m[1], m[2]} == n)
                break;
        }
        if (vertex == vertices.size()) {
            RefSceneVertex v = soup.vertices[soup.indices[corner]];
            v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
            vertices.push_back(v);
        }
        indices[corner] = static_cast<unsigned int>(vertex);
    }
}

// Joins the corners of a triangle soup that share a position and a colour. Normals are made
// anew: a corner takes the sum of the face normals at its position that lie within the crease
// angle of its own face's, so the corners of a smooth region become one vertex, and a sharp edge
// keeps one vertex for each side. The file's own normals are not used (often they are wrong).
void JoinCorners(RefSceneMesh& mesh, float creaseDegrees) {
    const size_t corners = mesh.indices.size();
    std::vector<Normal> faceNormals(corners / 3);
    for (size_t f = 0; f < faceNormals.size(); ++f)
        faceNormals[f] = FaceNormal(mesh.vertices[mesh.indices[3 * f]].position,
                                    mesh.vertices[mesh.indices[3 * f + 1]].position,
                                    mesh.vertices[mesh.indices[3 * f + 2]].position);
    std::vector<unsigned int> order(corners);
    for (size_t c = 0; c < corners; ++c)
        order[c] = static_cast<unsigned int>(c);
    std::sort(order.begin(), order.end(), [&](unsigned int a, unsigned int b) {
        const RefSceneVertex& va = mesh.vertices[mesh.indices[a]];
        const RefSceneVertex& vb = mesh.vertices[mesh.indices[b]];
        return CornerBefore(va, vb) || (!CornerBefore(vb, va) && a < b);
    });
    const float cosine = static_cast<float>(std::cos(creaseDegrees * 3.14159265358979 / 180.0));
    std::vector<RefSceneVertex> vertices;
    vertices.reserve(corners / 4);
    std::vector<unsigned int> indices(corners);
    for (size_t first = 0; first < corners;) {
        size_t last = first + 1;
        const RefSceneVertex& v = mesh.vertices[mesh.indices[order[first]]];
        while (last < corners && !CornerBefore(v, mesh.vertices[mesh.indices[order[last]]]))
            ++last;
        JoinGroup(mesh, faceNormals, order, first, last, cosine, vertices, indices);
        first = last;
    }
    vertices.shrink_to_fit();
    mesh.vertices.swap(vertices);
    mesh.indices.swap(indices);
}

// One printable line of at most 200 characters.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* p = text ? text : ""; *p && *p != '\n' && line.size() < 200; ++p)
        line += std::isprint(static_cast<unsigned char>(*p)) ? *p : '?';
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool Finite3(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The fill colour of a mesh: the caller's, else the material's diffuse colour, else grey.
void FillColour(const aiScene* scene, const aiMesh* source, const float* color, float fill[4]) {
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    std::memcpy(fill, color ? color : grey, 4 * sizeof(float));
    aiColor4D diffuse;
    if (!color && scene->mMaterials && source->mMaterialIndex < scene->mNumMaterials &&
        scene->mMaterials[source->mMaterialIndex] &&
        aiGetMaterialColor(scene->mMaterials[source->mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE,
                           &diffuse) == AI_SUCCESS &&
        Finite3(diffuse.r, diffuse.g, diffuse.b)) {
        fill[0] = diffuse.r, fill[1] = diffuse.g, fill[2] = diffuse.b, fill[3] = 1.0f;
    }
}

// One mesh of the importer's scene as a scene mesh; false with the reason when a face names a
// vertex that does not exist or a position is not finite.
bool ConvertMesh(const aiScene* scene, unsigned int index, const float* color, RefSceneMesh& mesh,
                 std::string& error) {
    const aiMesh* source = scene->mMeshes[index];
    const std::string name = "mesh " + std::to_string(index + 1);
    if (source->mNumVertices && !source->mVertices) {
        error = name + " has no vertex positions";
        return false;
    }
    float fill[4];
    FillColour(scene, source, color, fill);
    mesh.vertices.resize(source->mNumVertices);
    for (unsigned int i = 0; i < source->mNumVertices; ++i) {
        const aiVector3D& p = source->mVertices[i];
        if (!Finite3(p.x, p.y, p.z)) {
            error = "vertex " + std::to_string(i + 1) + " of " + name +
                    " has a coordinate that is not a finite number";
            return false;
        }
        RefSceneVertex& v = mesh.vertices[i];
        v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
        aiVector3D n = source->mNormals ? source->mNormals[i] : aiVector3D(0, 1, 0);
        if (!Finite3(n.x, n.y, n.z))
            n = aiVector3D(0, 0, 0); // drawn unlit rather than in undefined colours
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
        std::memcpy(v.color, fill, sizeof(fill));
        if (source->mColors[0]) {
            const aiColor4D& c = source->mColors[0][i];
            if (Finite3(c.r, c.g, c.b))
                v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = 1.0f;
        }
    }
    if (source->mNumFaces && !source->mFaces) {
        error = name + " has no face list";
        return false;
    }
    mesh.indices.reserve(static_cast<size_t>(source->mNumFaces) * 3);
    for (unsigned int f = 0; f < source->mNumFaces; ++f) {
        const aiFace& face = source->mFaces[f];
        if (face.mNumIndices != 3)
            continue; // points and lines are not drawn
        if (!face.mIndices) {
            error = "face " + std::to_string(f + 1) + " of " + name + " has no indices";
            return false;
        }
        for (unsigned int k = 0; k < 3; ++k) {
            if (face.mIndices[k] >= source->mNumVertices) {
                error = "face " + std::to_string(f + 1) + " of " + name + " names vertex " +
                        std::to_string(face.mIndices[k] + 1ull) + ", but the mesh has " +
                        std::to_string(source->mNumVertices);
                return false;
            }
            mesh.indices.push_back(face.mIndices[k]);
        }
    }
    return true;
}

// The importer's scene as scene meshes, checked; the corners of triangle soups joined.
bool ConvertScene(const aiScene* scene, const float* color, bool soup,
                  std::vector<RefSceneMesh>& meshes, std::string& error) {
    meshes.clear();
    if (scene->mNumMeshes && !scene->mMeshes) {
        error = "the model's mesh list is missing";
        return false;
    }
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* source = scene->mMeshes[m];
        if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        RefSceneMesh mesh;
        if (!ConvertMesh(scene, m, color, mesh, error))
            return false;
        if (soup)
            JoinCorners(mesh, kStlCreaseDegrees);
        if (!mesh.indices.empty())
            meshes.push_back(std::move(mesh));
    }
    if (meshes.empty()) {
        error = "the model has no triangles";
        return false;
    }
    return true;
}

// Listens to the importer's log while it reads: some of its readers drop faces whose indices
// are out of range and only say so there, which would draw the model in part.
class DroppedFacesWatch {
public:
    DroppedFacesWatch() {
        _stream.callback = &DroppedFacesWatch::Hear;
        _stream.user = reinterpret_cast<char*>(this);
        aiAttachLogStream(&_stream);
    }
    ~DroppedFacesWatch() { aiDetachLogStream(&_stream); }
    DroppedFacesWatch(const DroppedFacesWatch&) = delete;
    DroppedFacesWatch& operator=(const DroppedFacesWatch&) = delete;

    // The importer's words about dropped faces; empty when it said none.
    const std::string& Heard() const { return _heard; }

private:
    static void Hear(const char* message, char* user) {
        auto* watch = reinterpret_cast<DroppedFacesWatch*>(user);
        const std::string text = Lower(message ? message : "");
        if (watch->_heard.empty() && (text.find("out-of-range") != std::string::npos ||
                                      text.find("out of range") != std::string::npos)) {
            size_t colon = text.find(": ");
            watch->_heard =
                OneLine((message ? message : "") + (colon == std::string::npos ? 0 : colon + 2));
        }
    }

    aiLogStream _stream;
    std::string _heard;
};

// Converts the importer's answer and gives its scene back.
bool TakeScene(const aiScene* scene, const ModelImportSettings& settings, bool soup,
               const DroppedFacesWatch& watch, std::vector<RefSceneMesh>& meshes,
               std::string& error) {
    if (scene && !watch.Heard().empty()) {
        aiReleaseImport(scene);
        error = "the importer dropped faces: " + watch.Heard();
        return false;
    }
    if (!scene) {
        std::string reason = OneLine(aiGetErrorString());
        if (reason.empty())
            error = "not a model file the importer knows";
        else if (reason.find("bad_alloc") != std::string::npos)
            error = "not enough memory to import it (do its counts fit its size?)";
        else
            error = "the importer refused it: " + reason;
        return false;
    }
    bool ok = false;
    try {
        ok = ConvertScene(scene, settings.color, soup, meshes, error) &&
             CheckModelMeshes(meshes, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
    }
    aiReleaseImport(scene);
    if (!ok)
        meshes.clear();
    return ok;
}

// The import of a file in this process.
bool ImportInProcess(const char* path, const ModelImportSettings& settings,
                     std::vector<RefSceneMesh>& meshes, std::string& error) {
    const std::string extension = ExtensionOf(path);
    DroppedFacesWatch watch;
    const aiScene* scene = aiImportFile(path, FlagsFor(extension));
    return TakeScene(scene, settings, extension == "stl", watch, meshes, error);
}

#if ZELREF_IMPORT_IN_CHILD

// --- The child process and its pipe ----------------------------------------------------------
//
// The child sends "ZMI1", a status (0 meshes follow, 1 an error text follows) and a count (of
// meshes, or of the error text's bytes); each mesh as its vertex count, index count and lit
// flag, then its vertices and indices; "ZEND" last.

const char kMagic[4] = {'Z', 'M', 'I', '1'};
const char kEnd[4] = {'Z', 'E', 'N', 'D'};
// Above this count a mesh is taken for garbage: its vertices would not fit the address space.
const std::uint32_t kMaxVertices = std::uint32_t(1) << 31;

// Moves bytes through transfer (one read or write of at most the bytes asked for) until all are
// moved: an interrupted call is made again; false at an error or the end of the pipe.
template <typename Byte, typename Transfer>
bool TransferAll(Byte* p, size_t bytes, Transfer transfer) {
    while (bytes) {
        ssize_t n = transfer(p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// Writes all bytes to fd.
bool WriteAll(int fd, const void* data, size_t bytes) {
    return TransferAll(static_cast<const char*>(data), bytes,
                       [fd](const char* p, size_t n) { return write(fd, p, n); });
}

bool WriteWord(int fd, std::uint32_t value) {
    return WriteAll(fd, &value, sizeof(value));
}

void SendResult(int fd, bool ok, const std::vector<RefSceneMesh>& meshes,
                const std::string& error) {
    if (!WriteAll(fd, kMagic, 4) || !WriteWord(fd, ok ? 0 : 1))
        return;
    if (!ok) {
        if (WriteWord(fd, static_cast<std::uint32_t>(error.size())))
            WriteAll(fd, error.data(), error.size());
        return;
    }
    if (!WriteWord(fd, static_cast<std::uint32_t>(meshes.size())))
        return;
    for (const RefSceneMesh& mesh : meshes) {
        if (!WriteWord(fd, static_cast<std::uint32_t>(mesh.vertices.size())) ||
            !WriteWord(fd, static_cast<std::uint32_t>(mesh.indices.size())) ||
            !WriteWord(fd, mesh.lit ? 1 : 0) ||
            !WriteAll(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(RefSceneVertex)) ||
            !WriteAll(fd, mesh.indices.data(), mesh.indices.size() * sizeof(unsigned int)))
            return;
    }
    WriteAll(fd, kEnd, 4);
}

// Bounds the child's address space so that absurd counts in a file fail to allocate instead of
// exhausting the machine: what the process has now plus a generous multiple of the file size.
void BoundAddressSpace(const char* path) {
#if !ZELREF_SANITIZED
    struct stat info;
    std::uint64_t fileBytes = stat(path, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const std::uint64_t now = static_cast<std::uint64_t>(pages) * sysconf(_SC_PAGESIZE);
    const std::uint64_t allowance = std::max<std::uint64_t>(std::uint64_t(4) << 30, 64 * fileBytes);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + allowance);
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)path;
#endif
}

// The child's side: quiet, default signal handling, no core files, dies with its parent,
// imports and sends.
[[noreturn]] void RunChild(int fd, pid_t parent, const char* path,
                           const ModelImportSettings& settings) {
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != parent)
        _exit(1);
    // The parent's handlers (which may remove the parent's files) have no business here.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(s, SIG_DFL);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    BoundAddressSpace(path);
    std::vector<RefSceneMesh> meshes;
    std::string error;
    bool ok = false;
    try {
        ok = ImportInProcess(path, settings, meshes, error);
    } catch (...) {
        error = "the importer failed (not enough memory?)";
    }
    SendResult(fd, ok, meshes, error);
    close(fd);
    _exit(0);
}

using Clock = std::chrono::steady_clock;

// Reads from the child's pipe until the deadline.
class ChildReader {
public:
    ChildReader(int fd, bool limited, Clock::time_point deadline)
        : _fd(fd), _limited(limited), _deadline(deadline) {}

    bool TimedOut() const { return _timedOut; }

    // Exactly bytes, or false at the end of the pipe, an error or the deadline.
    bool Read(void* data, size_t bytes) {
        return TransferAll(static_cast<char*>(data), bytes, [this](char* p, size_t n) -> ssize_t {
            return Wait() ? read(_fd, p, n) : 0;
        });
    }

    bool ReadWord(std::uint32_t& value) { return Read(&value, sizeof(value)); }

private:
    bool Wait() {
        for (;;) {
            int timeout = -1;
            if (_limited) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now());
                if (left.count() <= 0) {
                    _timedOut = true;
                    return false;
                }
                timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
            }
            struct pollfd entry = {_fd, POLLIN, 0};
            int ready = poll(&entry, 1, timeout);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    int _fd;
    bool _limited;
    Clock::time_point _deadline;
    bool _timedOut = false;
};

// One mesh from the pipe; false with the reason when its counts cannot be right or it ends early.
bool ReceiveMesh(ChildReader& reader, RefSceneMesh& mesh, std::string& error) {
    std::uint32_t vertices = 0, indices = 0, lit = 0;
    if (!reader.ReadWord(vertices) || !reader.ReadWord(indices) || !reader.ReadWord(lit))
        return false;
    if (vertices > kMaxVertices || indices % 3 != 0) {
        error = "the importer gave impossible counts";
        return false;
    }
    try {
        mesh.vertices.resize(vertices);
        mesh.indices.resize(indices);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
        return false;
    }
    mesh.lit = lit != 0;
    return reader.Read(mesh.vertices.data(), mesh.vertices.size() * sizeof(RefSceneVertex)) &&
           reader.Read(mesh.indices.data(), mesh.indices.size() * sizeof(unsigned int));
}

// Everything the child sends; false with the reason (empty when the pipe just ended early).
bool Receive(ChildReader& reader, std::vector<RefSceneMesh>& meshes, std::string& error) {
    char magic[4];
    std::uint32_t status = 0, count = 0;
    if (!reader.Read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !reader.ReadWord(status) ||
        !reader.ReadWord(count))
        return false;
    if (status != 0) {
        std::string text(std::min<std::uint32_t>(count, 400), '\0');
        if (!reader.Read(text.data(), text.size()))
            return false;
        error = OneLine(text.c_str());
        if (error.empty())
            error = "the importer failed";
        return false;
    }
    try {
        meshes.resize(count);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
        return false;
    }
    for (RefSceneMesh& mesh : meshes)
        if (!ReceiveMesh(reader, mesh, error))
            return false;
    char end[4];
    return reader.Read(end, 4) && std::memcmp(end, kEnd, 4) == 0;
}

// Waits for the child's end until the deadline, then kills it; its wait status.
int Reap(pid_t child, bool limited, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        if (limited && Clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(2000);
    }
}

// The reason of a child that ended without sending its result.
std::string ChildFailure(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "the importer crashed on it (signal " + std::to_string(signal) +
               (name ? std::string(", ") + name : std::string()) + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the importer failed on it (exit status " + std::to_string(WEXITSTATUS(status)) +
               ")";
    return "the importer stopped before giving the whole model";
}

std::string LimitText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

bool ImportInChild(const char* path, const ModelImportSettings& settings,
                   std::vector<RefSceneMesh>& meshes, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("cannot start the importer: ") + std::strerror(errno);
        return false;
    }
    const bool limited = settings.timeLimitSeconds > 0.0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(limited ? settings.timeLimitSeconds : 0.0));
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start the importer: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1], parent, path, settings);
    }
    close(fds[1]);
    ChildReader reader(fds[0], limited, deadline);
    std::string reason;
    bool ok = Receive(reader, meshes, reason);
    close(fds[0]);
    if (reader.TimedOut())
        kill(child, SIGKILL);
    int status = Reap(child, limited, reader.TimedOut() ? Clock::now() : deadline);
    if (ok)
        return CheckModelMeshes(meshes, error);
    meshes.clear();
    if (reader.TimedOut())
        error = "the import took longer than the time limit of " +
                LimitText(settings.timeLimitSeconds) + " s";
    else if (!reason.empty())
        error = reason;
    else
        error = ChildFailure(status);
    return false;
}

#endif

} // namespace

ModelImportSettings DefaultModelImportSettings() {
    ModelImportSettings settings;
    const char* text = std::getenv("ZELREF_IMPORT_TIME_LIMIT");
    if (text && *text) {
        char* end = nullptr;
        double seconds = std::strtod(text, &end);
        if (end && *end == '\0' && std::isfinite(seconds))
            settings.timeLimitSeconds = seconds;
    }
    return settings;
}

bool ImportModelFile(const char* path, const ModelImportSettings& settings,
                     std::vector<RefSceneMesh>& meshes, std::string& error) {
    meshes.clear();
    if (!path || !*path) {
        error = "no file name";
        return false;
    }
#if ZELREF_IMPORT_IN_CHILD
    if (settings.inChildProcess)
        return ImportInChild(path, settings, meshes, error);
#endif
    return ImportInProcess(path, settings, meshes, error);
}

bool ImportModelMemory(const void* data, std::size_t size, const char* hint,
                       const ModelImportSettings& settings, std::vector<RefSceneMesh>& meshes,
                       std::string& error) {
    meshes.clear();
    if (!data || !size || size > 0xffffffffu) {
        error = "no model data";
        return false;
    }
    const std::string extension = ExtensionOf(hint);
    DroppedFacesWatch watch;
    const aiScene* scene = aiImportFileFromMemory(
        static_cast<const char*>(data), static_cast<unsigned int>(size), FlagsFor(extension), hint);
    return TakeScene(scene, settings, extension == "stl", watch, meshes, error);
}

#else

// Built without the importer (Windows, where the importer library has no build): no model
// loads, and the reason says so.
namespace {

const char kNoImporter[] = "this build has no model importer";

bool Finite3(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace

ModelImportSettings DefaultModelImportSettings() {
    return ModelImportSettings();
}

bool ImportModelFile(const char*, const ModelImportSettings&, std::vector<RefSceneMesh>& meshes,
                     std::string& error) {
    meshes.clear();
    error = kNoImporter;
    return false;
}

bool ImportModelMemory(const void*, std::size_t, const char*, const ModelImportSettings&,
                       std::vector<RefSceneMesh>& meshes, std::string& error) {
    meshes.clear();
    error = kNoImporter;
    return false;
}

#endif

bool CheckModelMeshes(const std::vector<RefSceneMesh>& meshes, std::string& error) {
    bool anyFace = false;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const RefSceneMesh& mesh = meshes[m];
        const std::string name = "mesh " + std::to_string(m + 1);
        if (mesh.indices.size() % 3 != 0) {
            error = name + " has an index count that is no whole number of triangles";
            return false;
        }
        const size_t count = mesh.vertices.size();
        for (size_t i = 0; i < mesh.indices.size(); ++i)
            if (mesh.indices[i] >= count) {
                error = "face " + std::to_string(i / 3 + 1) + " of " + name + " names vertex " +
                        std::to_string(mesh.indices[i] + 1ull) + ", but the mesh has " +
                        std::to_string(count);
                return false;
            }
        for (size_t i = 0; i < count; ++i) {
            const float* p = mesh.vertices[i].position;
            if (!Finite3(p[0], p[1], p[2])) {
                error = "vertex " + std::to_string(i + 1) + " of " + name +
                        " has a coordinate that is not a finite number";
                return false;
            }
        }
        anyFace = anyFace || !mesh.indices.empty();
    }
    if (!anyFace) {
        error = "the model has no triangles";
        return false;
    }
    return true;
}
