// Import of users' model files (OBJ, STL, PLY, OFF, glTF, GLB and the importer's other formats)
// into the meshes of a reference scene, safe against malformed files.
//
// The importer reads the file and runs its own validation; then every mesh is checked again
// here before anything leaves this module: each face names vertices that exist, every
// coordinate is finite, counts match the arrays. A model that fails any check is refused whole
// with a one-line reason, never drawn in part. Vertices that are equal are joined and faces
// drawn by index; STL files, which store three vertices per triangle with the face's normal,
// have their normals made anew as smooth normals that keep edges sharper than a crease angle,
// so that neighbouring triangles share their vertices.
//
// Import in a child process (the default on POSIX systems, see ImportSandbox.h): the importer
// can crash, abort or loop for ever on a malformed file, and a thread cannot be stopped safely.
// Binary STL and PLY files in their plain forms are read by the reference host's own bounded
// readers instead (SimpleModelFile.h), in the calling process where the file fits its memory and
// time limit, with the importer's results. The importer's scene becomes scene meshes in
// ModelConversion.h; STL corners are joined in StlCorners.h; for other formats the importer's
// normal generation and vertex joining are done in SeparateVertices.h where its joining would
// join no vertices (with the importer's results), and by the importer otherwise.
//
// Caveats:
// - Models that name other files (OBJ materials, glTF buffers and images) have them read from
//   the model's folder only; a name that leads out refuses the model (see ModelFolderFiles.h).
//   ImportModelMemory has no folder: the files its bytes name are the importer's affair.
#ifndef MODELIMPORT_H
#define MODELIMPORT_H

#include "RefScene.h"

#include <cstddef>
#include <string>
#include <vector>

struct ModelImportSettings {
    // Longest time the import may take, in seconds; 0 or less: no limit.
    double timeLimitSeconds = 60.0;
    // False: the importer runs in the calling process (no protection; for fuzzing, where the
    // crash must happen where the fuzzer sees it). The own readers run in the calling process
    // either way for files within its memory and the time limit.
    bool inChildProcess = true;
    // Colour of vertices that have none and whose material gives none (null: grey).
    const float* color = nullptr;
};

// The default settings with the reference host's setting ZELREF_IMPORT_TIME_LIMIT (seconds,
// decimal) applied when it is set.
ModelImportSettings DefaultModelImportSettings();

// Reads the model file into meshes (identity transforms). False with a one-line reason in error
// (without the path) when the file cannot be read, is malformed, crashes or hangs the importer,
// or has no triangles.
bool ImportModelFile(const char* path, const ModelImportSettings& settings,
                     std::vector<RefSceneMesh>& meshes, std::string& error);

// The importer on bytes in memory, in this process; hint is the format's file extension
// ("stl", "ply", ...). Meshes and error as ImportModelFile.
bool ImportModelMemory(const void* data, std::size_t size, const char* hint,
                       const ModelImportSettings& settings, std::vector<RefSceneMesh>& meshes,
                       std::string& error);

// Checks meshes as they are handed to a scene: at least one face, every index below the vertex
// count, a whole number of triangles, every position finite. False with the reason otherwise.
bool CheckModelMeshes(const std::vector<RefSceneMesh>& meshes, std::string& error);

// The reason CheckModelMeshes gives for a vertex with a coordinate that is not a finite number
// (vertex and mesh counted from 0).
std::string NonFiniteVertexReason(std::size_t vertex, std::size_t mesh);

#endif
