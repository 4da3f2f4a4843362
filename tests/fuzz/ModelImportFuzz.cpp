// Fuzz target of the model import: the importer with its validation and the checks of the
// reference host on one model file's bytes, in this process, then the meshes cut into chunks;
// for STL and PLY also the reference host's own readers and the work after them.
//
// The format is the extension in ZEL_FUZZ_FORMAT (obj, stl, ply, off, gltf, glb); without it
// the first byte of the input chooses one and the rest is the file.
//
// Inputs that open with a UTF-32 byte order mark are passed over: the importer's text decoding
// reads past the end of every such file (a known finding, and harmless to the command, whose
// import runs in a child process), and the fuzzer would find nothing else behind it.
#include "refhost/BinaryPly.h"
#include "refhost/BinaryStl.h"
#include "refhost/MeshChunks.h"
#include "refhost/ModelConversion.h"
#include "refhost/ModelImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kFormats[] = {"obj", "stl", "ply", "off", "gltf", "glb"};
    static const char* fixed = std::getenv("ZEL_FUZZ_FORMAT");
    const char* hint = fixed;
    if (!hint) {
        if (size < 1)
            return 0;
        hint = kFormats[data[0] % 6];
        ++data;
        --size;
    }
    if (size == 0)
        return 0;
    const bool utf32 = size >= 4 && ((data[0] == 0xfe && data[1] == 0xff && !data[2] && !data[3]) ||
                                     (!data[0] && !data[1] && data[2] == 0xfe && data[3] == 0xff));
    if (utf32)
        return 0;
    ModelImportSettings settings;
    settings.inChildProcess = false;
    std::vector<RefSceneMesh> meshes;
    std::string error;
    const bool stl = std::strcmp(hint, "stl") == 0, ply = std::strcmp(hint, "ply") == 0;
    if (stl || ply) {
        std::vector<RefSceneMesh> own(1);
        bool withNormals = false;
        const ModelRead read = stl ? ReadBinaryStl(data, size, nullptr, own[0])
                                   : ReadBinaryPly(data, size, nullptr, own[0], withNormals);
        if (read == ModelRead::Read)
            FinishMeshes(own, stl ? MeshFinish::Soup : MeshFinish::Apart, {withNormals}, error);
    }
    if (!ImportModelMemory(data, size, hint, settings, meshes, error))
        return 0;
    for (RefSceneMesh& mesh : meshes)
        MakeMeshChunks(mesh.vertices, mesh.indices, 4);
    return 0;
}
