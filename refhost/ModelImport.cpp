// Import of users' model files, checked, optionally in a child process (see ModelImport.h).
#include "ModelImport.h"

#ifndef ZELREF_NO_MODEL_IMPORT
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

#include "ModelConversion.h"
#include "ModelFolderFiles.h"
#include "SimpleModelFile.h"
#if defined(__unix__)
#include "ImportSandbox.h"
#define ZELREF_IMPORT_IN_CHILD 1
#endif

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#if defined(__unix__)
#include <unistd.h>
#endif

#ifndef ZELREF_NO_MODEL_IMPORT

namespace {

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

// The importer's normal generation and vertex joining, run only where they are needed.
const unsigned int kDeferredFlags = aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices;

// The importer's post-processing of a file, less the steps that are deferred: STL files are read
// as they are (three corners per triangle) and their corners joined here (JoinCorners), which
// is several times faster than the importer's normal generation with a crease angle; the
// deferred steps of other formats run on the importer's scene only where its joining would
// join vertices (TakeScene).
unsigned int FlagsFor(const std::string&) {
    return kBaseFlags & ~kDeferredFlags;
}

// The address space an import needs for each byte of a file of a format, measured on real
// models with some room (zelimportmodel --in-process: binary STL 10, PLY 20, OFF and ASCII PLY
// 12, OBJ 38 times the file); 0 where the data may lie in other files (glTF).
unsigned int AddressBytesPerFileByte(const std::string& extension) {
    const struct {
        const char* extension;
        unsigned int multiple;
    } measured[] = {{"stl", 16}, {"ply", 32}, {"off", 16}, {"obj", 64}, {"gltf", 0}};
    for (const auto& m : measured)
        if (extension == m.extension)
            return m.multiple;
    return 64;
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

// The reason the importer gives for not answering with a scene.
std::string ImporterRefusal() {
    std::string reason = OneLine(aiGetErrorString());
    if (reason.empty())
        return "not a model file the importer knows";
    if (reason.find("bad_alloc") != std::string::npos)
        return "not enough memory to import it (do its counts fit its size?)";
    return "the importer refused it: " + reason;
}

// Converts the importer's answer and gives its scene back. The meshes of indexed formats are
// finished here where the importer's joining would join no vertices, otherwise by the
// importer's deferred steps.
bool TakeScene(const aiScene* scene, const ModelImportSettings& settings, MeshFinish finish,
               const DroppedFacesWatch& watch, std::vector<RefSceneMesh>& meshes,
               std::string& error) {
    if (scene && !watch.Heard().empty()) {
        aiReleaseImport(scene);
        error = "the importer dropped faces: " + watch.Heard();
        return false;
    }
    if (!scene) {
        error = ImporterRefusal();
        return false;
    }
    bool ok = false;
    try {
        bool joinNeeded = false;
        ok = ConvertImportedScene(scene, settings.color, finish, meshes, error, &joinNeeded);
        if (joinNeeded) {
            scene = aiApplyPostProcessing(scene, kDeferredFlags);
            if (!scene) {
                error = ImporterRefusal();
                return false;
            }
            ok = ConvertImportedScene(scene, settings.color, MeshFinish::AsImported, meshes, error);
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
    }
    aiReleaseImport(scene);
    if (!ok)
        meshes.clear();
    return ok;
}

// What is left to do to the importer's scene of a file: STL corners are joined; the meshes of
// other formats are finished as the importer would (see TakeScene).
MeshFinish FinishFor(const std::string& extension) {
    return extension == "stl" ? MeshFinish::Soup : MeshFinish::Apart;
}

// Checks the images that a model's materials name, which the importer does not read.
void CheckImageReferences(const aiScene* scene, ModelFolderFiles& files) {
    for (unsigned int m = 0; scene->mMaterials && m < scene->mNumMaterials; ++m) {
        const aiMaterial* material = scene->mMaterials[m];
        for (int type = aiTextureType_NONE; material && type <= AI_TEXTURE_TYPE_MAX; ++type) {
            const aiTextureType kind = static_cast<aiTextureType>(type);
            for (unsigned int i = 0; i < aiGetMaterialTextureCount(material, kind); ++i) {
                aiString name;
                if (aiGetMaterialTexture(material, kind, i, &name) == AI_SUCCESS)
                    files.CheckReference(name.C_Str());
            }
        }
    }
}

// The importer's import of a file in this process, every file it names confined to its folder
// (glTF images too: their format allows only names relative to the model and data URIs).
bool ImportWithImporter(const char* path, const ModelImportSettings& settings,
                        std::vector<RefSceneMesh>& meshes, std::string& error) {
    const std::string extension = ExtensionOf(path);
    ModelFolderFiles files(path);
    if (!files.FileSystem()) {
        error = "not enough memory to import it";
        return false;
    }
    DroppedFacesWatch watch;
    const aiScene* scene = aiImportFileEx(path, FlagsFor(extension), files.FileSystem());
    if (scene && (extension == "gltf" || extension == "glb"))
        CheckImageReferences(scene, files);
    if (!files.Refused().empty()) {
        if (scene)
            aiReleaseImport(scene);
        error = "it names a file outside its folder: \"" + OneLine(files.Refused().c_str()) +
                (files.RefusedThroughLink() ? "\" (a link that leads out)" : "\"");
        return false;
    }
    return TakeScene(scene, settings, FinishFor(extension), watch, meshes, error);
}

// The memory of this machine, in bytes; 0 where unknown.
std::uint64_t PhysicalBytes() {
#if defined(__unix__)
    const long pages = sysconf(_SC_PHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageBytes > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
#endif
    return 0;
}

// The largest file of the format of extension that the own readers read in this process.
std::uint64_t LargestOwnRead(const std::string& extension, const ModelImportSettings& settings) {
    return LargestInProcessFile(AddressBytesPerFileByte(extension), PhysicalBytes(),
                                settings.timeLimitSeconds);
}

// The import of a file in this process: by the own readers where they take it (of any size),
// otherwise by the importer.
bool ImportInProcess(const char* path, const ModelImportSettings& settings,
                     std::vector<RefSceneMesh>& meshes, std::string& error) {
    bool ok = false;
    if (ReadSimpleModelFile(path, settings.color, UINT64_MAX, meshes, error, ok) ==
        SimpleFile::Taken)
        return ok;
    return ImportWithImporter(path, settings, meshes, error);
}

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
    // Files the own readers take and that fit this process's memory and time limit are read
    // here; the others in the child, the importer's where the readers did not take them.
    if (settings.inChildProcess) {
        const std::string extension = ExtensionOf(path);
        bool ok = false;
        const SimpleFile own = ReadSimpleModelFile(
            path, settings.color, LargestOwnRead(extension, settings), meshes, error, ok);
        if (own == SimpleFile::Taken)
            return ok;
        return ImportInChild(path, settings,
                             own == SimpleFile::TooLarge ? &ImportInProcess : &ImportWithImporter,
                             AddressBytesPerFileByte(extension), meshes, error);
    }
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
    return TakeScene(scene, settings, FinishFor(extension), watch, meshes, error);
}

#else

// Built without the importer (Windows, where the importer library has no build): no model
// loads, and the reason says so.
namespace {

const char kNoImporter[] = "this build has no model importer";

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

namespace {

bool Finite3(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

std::string NonFiniteVertexReason(std::size_t vertex, std::size_t mesh) {
    return "vertex " + std::to_string(vertex + 1) + " of mesh " + std::to_string(mesh + 1) +
           " has a coordinate that is not a finite number";
}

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
            if (!Finite3(mesh.vertices[i].position)) {
                error = NonFiniteVertexReason(i, m);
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
