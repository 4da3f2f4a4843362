// Conversion of the importer's scene into the meshes of a reference scene (see
// ModelConversion.h).
#include "ModelConversion.h"

#ifndef ZELREF_NO_MODEL_IMPORT

#include "ModelImport.h"
#include "ParallelBands.h"
#include "SeparateVertices.h"
#include "StlCorners.h"

#include <assimp/scene.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// False when any component is NaN or infinite. Colours and normals are filtered with it here;
// positions are copied as they come and left to CheckModelMeshes.
bool Finite3(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The fill colour of a mesh: the caller's, else the material's diffuse colour, else grey.
void FillColour(const aiScene* scene, const aiMesh* source, const float* color, float fill[4]) {
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    // A caller's colour must hold four floats, its alpha included. Whatever is copied here stays
    // when the material lookup below fails at any step.
    std::memcpy(fill, color ? color : grey, 4 * sizeof(float));
    aiColor4D diffuse;
    // The order of the tests matters: the material list and the index are checked before the
    // material pointer is read. A caller's colour skips the lookup altogether.
    if (!color && scene->mMaterials && source->mMaterialIndex < scene->mNumMaterials &&
        scene->mMaterials[source->mMaterialIndex] &&
        aiGetMaterialColor(scene->mMaterials[source->mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE,
                           &diffuse) == AI_SUCCESS &&
        Finite3(diffuse.r, diffuse.g, diffuse.b)) {
        // The material's own alpha is not taken over: the fill is opaque.
        fill[0] = diffuse.r, fill[1] = diffuse.g, fill[2] = diffuse.b, fill[3] = 1.0f;
    }
}

// The vertices [begin, end) of one mesh of the importer's scene, as they are (checked later).
void ConvertVertices(const aiMesh* source, const float fill[4], size_t begin, size_t end,
                     RefSceneMesh& mesh) {
    // Writes nothing but mesh.vertices[begin, end), which ConvertMesh has sized beforehand, so
    // that several bands can run at once without locks.
    for (size_t i = begin; i < end; ++i) {
        const aiVector3D& p = source->mVertices[i];
        RefSceneVertex& v = mesh.vertices[i];
        v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
        // A mesh without normals gets straight-up ones as placeholders; withNormals later tells
        // FinishMeshes that they were not given.
        aiVector3D n = source->mNormals ? source->mNormals[i] : aiVector3D(0, 1, 0);
        if (!Finite3(n.x, n.y, n.z))
            n = aiVector3D(0, 0, 0); // drawn unlit rather than in undefined colours
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
        std::memcpy(v.color, fill, 4 * sizeof(float));
        // A finite vertex colour replaces the fill, even one from the caller; any other leaves the
        // fill, alpha included, for that vertex alone.
        if (source->mColors[0]) {
            const aiColor4D& c = source->mColors[0][i];
            if (Finite3(c.r, c.g, c.b))
                v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = 1.0f;
        }
    }
}

// One mesh of the importer's scene as a scene mesh, its triangles' indices as they are
// (checked later); false with the reason when one of its lists is missing.
bool ConvertMesh(const aiScene* scene, unsigned int index, const float* color, RefSceneMesh& mesh,
                 std::string& error) {
    const aiMesh* source = scene->mMeshes[index];
    // Messages count from one: index 0 of the scene is "mesh 1".
    const std::string name = "mesh " + std::to_string(index + 1);
    // A count without its list is refused before anything is read through the pointer; a count of
    // zero with a null list passes.
    if (source->mNumVertices && !source->mVertices) {
        error = name + " has no vertex positions";
        return false;
    }
    if (source->mNumFaces && !source->mFaces) {
        error = name + " has no face list";
        return false;
    }
    float fill[4];
    FillColour(scene, source, color, fill);
    // The list gets its final size before the bands start, since they assign elements in place.
    mesh.vertices.resize(source->mNumVertices);
    RunInBands(
        mesh.vertices.size(), BandCount(mesh.vertices.size(), 1 << 16),
        [&](size_t, size_t begin, size_t end) { ConvertVertices(source, fill, begin, end, mesh); });
    // Room for the case that each face is a triangle: 10 faces reserve 30 indices. The cast comes
    // before the product, so that it is not computed in 32 bits.
    mesh.indices.reserve(static_cast<size_t>(source->mNumFaces) * 3);
    for (unsigned int f = 0; f < source->mNumFaces; ++f) {
        const aiFace& face = source->mFaces[f];
        // This test comes before the one for a null index list, so a point or line without indices
        // is passed over and does not fail the model.
        if (face.mNumIndices != 3)
            continue; // points and lines are not drawn
        if (!face.mIndices) {
            error = "face " + std::to_string(f + 1) + " of " + name + " has no indices";
            return false;
        }
        mesh.indices.insert(mesh.indices.end(), face.mIndices, face.mIndices + 3);
    }
    return true;
}

} // namespace

// Ends at the first newline or at 200 characters; characters that std::isprint rejects become '?',
// and trailing spaces go: "bad\tface  \nmore" gives "bad?face". Null gives an empty line. The cast
// is needed because std::isprint is undefined for negative char values.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* p = text ? text : ""; *p && *p != '\n' && line.size() < 200; ++p)
        line += std::isprint(static_cast<unsigned char>(*p)) ? *p : '?';
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Works in two passes: each triangle mesh is first copied unchecked by ConvertMesh, then
// FinishMeshes checks and finishes them together. The scene must not be null.
bool ConvertImportedScene(const aiScene* scene, const float* color, MeshFinish finish,
                          std::vector<RefSceneMesh>& meshes, std::string& error,
                          bool* importerJoinNeeded) {
    meshes.clear();
    // Reset at the start, so that a failure for another reason does not leave an old true in the
    // caller's flag.
    if (importerJoinNeeded)
        *importerJoinNeeded = false;
    if (scene->mNumMeshes && !scene->mMeshes) {
        error = "the model's mesh list is missing";
        return false;
    }
    // Runs parallel to meshes, not to the scene's list: if scene mesh 0 holds only lines and mesh
    // 1 triangles, withNormals[0] speaks of scene mesh 1.
    std::vector<bool> withNormals;
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* source = scene->mMeshes[m];
        // The primitive types are a bit mask: a mesh that mixes lines and triangles passes here,
        // and ConvertMesh leaves its lines out.
        if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        RefSceneMesh mesh;
        if (!ConvertMesh(scene, m, color, mesh, error))
            return false;
        // Both lists grow together or not at all, which keeps their positions matched.
        if (!mesh.indices.empty()) {
            meshes.push_back(std::move(mesh));
            withNormals.push_back(source->mNormals != nullptr);
        }
    }
    const MeshesFinished finished = FinishMeshes(meshes, finish, withNormals, error);
    if (finished == MeshesFinished::Done)
        return true;
    meshes.clear();
    if (finished == MeshesFinished::ImportersJoinNeeded) {
        if (importerJoinNeeded)
            *importerJoinNeeded = true;
        error = "the model's vertices need the importer's joining";
    }
    return false;
}

MeshesFinished FinishMeshes(std::vector<RefSceneMesh>& meshes, MeshFinish finish,
                            const std::vector<bool>& withNormals, std::string& error) {
    // Comes before any joining, because the indices are still as the importer gave them.
    if (!CheckModelMeshes(meshes, error))
        return MeshesFinished::Refused;
    for (size_t m = 0; m < meshes.size(); ++m) {
        // Joining happens for soups only; with MeshFinish::AsImported the loop changes nothing.
        if (finish == MeshFinish::Soup && !JoinCorners(meshes[m], kStlCreaseDegrees)) {
            error = "not enough memory for the model";
            return MeshesFinished::Refused;
        }
        if (finish != MeshFinish::Apart)
            continue;
        // Close vertices at the same position whose normals are made here would be joined: the
        // importer's steps run at once. Others are joined where their normals agree.
        const bool given = m < withNormals.size() && withNormals[m];
        // Filled by SmoothNormalsAsTheImporter when it sets pairsFound, else by FindClosePairs
        // below. With given normals the first is not called, so FindClosePairs runs.
        std::vector<VertexPair> pairs;
        bool pairsFound = false;
        const SmoothNormals normals =
            given ? SmoothNormals::Made
                  : SmoothNormalsAsTheImporter(meshes[m], &pairs, &pairsFound);
        // Singled out first, since the next test turns every other outcome but Made into a request
        // for the importer's joining.
        if (normals == SmoothNormals::NoMemory) {
            error = "not enough memory for the model";
            return MeshesFinished::Refused;
        }
        // The order is needed: the pairs must be complete before JoinChangesNothing reads them.
        // Meshes earlier in the list may have been changed already when this returns.
        if (normals != SmoothNormals::Made ||
            (!pairsFound && !FindClosePairs(meshes[m], !given, pairs)) ||
            !JoinChangesNothing(meshes[m], pairs))
            return MeshesFinished::ImportersJoinNeeded;
        DropUnusedVertices(meshes[m]);
    }
    return MeshesFinished::Done;
}

// True for a scene without a mesh list or without triangle meshes; false as soon as one triangle
// mesh has no positions or fails VerticesLieApart.
bool SceneVerticesLieApart(const aiScene* scene) {
    for (unsigned int m = 0; scene->mMeshes && m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        // The cast reads the positions as consecutive floats x, y, z, which relies on aiVector3D
        // being three floats without padding, as in the importer's single-precision build.
        if (!mesh->mVertices ||
            !VerticesLieApart(reinterpret_cast<const float*>(mesh->mVertices), mesh->mNumVertices))
            return false;
    }
    return true;
}

#endif
