// Conversion of the importer's scene into the meshes of a reference scene.
//
// Meshes of triangles become scene meshes with identity transforms (the importer has applied
// the node transforms), each vertex with its position, normal and colour; points and lines are
// left out. Triangle soups (STL files) have their corners joined (see StlCorners.h). Every mesh
// is checked with CheckModelMeshes before it is joined or handed on.
#ifndef MODELCONVERSION_H
#define MODELCONVERSION_H

#include "RefScene.h"

#include <string>
#include <vector>

struct aiScene;

// Corners of triangle soups are joined with normals made anew; edges between faces at a larger
// angle than this stay sharp.
const float kStlCreaseDegrees = 30.0f;

// What is left to do to the importer's meshes as they are converted.
enum class MeshFinish {
    AsImported, // nothing: the importer made normals and joined vertices
    Soup,       // the triangles store their own corners (STL): they are joined
    Apart,      // the importer's normals and joining done here, where the joining would join
                // no two vertices
};

// The importer's scene as checked scene meshes. color: the colour of vertices that have none
// and whose material gives none (null: grey). False with a one-line reason when the scene's
// lists are missing, a mesh fails its check, or memory runs out; with MeshFinish::Apart also
// when a mesh's vertices need the importer's own joining (importerJoinNeeded, when given, says
// so: the importer's deferred steps must run on the scene).
bool ConvertImportedScene(const aiScene* scene, const float* color, MeshFinish finish,
                          std::vector<RefSceneMesh>& meshes, std::string& error,
                          bool* importerJoinNeeded = nullptr);

// The outcome of FinishMeshes.
enum class MeshesFinished {
    Done,
    Refused,             // a mesh failed its check, or memory ran out: error says which
    ImportersJoinNeeded, // MeshFinish::Apart cannot give the importer's meshes
};

// Checks meshes as read (CheckModelMeshes) and does what finish leaves to do: STL corners
// joined, or the importer's normals (for mesh m unless withNormals[m]) and joining where the
// joining changes nothing but dropping unused vertices. On any outcome but Done the meshes are
// to be dropped.
MeshesFinished FinishMeshes(std::vector<RefSceneMesh>& meshes, MeshFinish finish,
                            const std::vector<bool>& withNormals, std::string& error);

// Whether every mesh of triangles of the scene has vertices that lie apart (MeshFinish::Apart
// gives the importer's own results).
bool SceneVerticesLieApart(const aiScene* scene);

// A text of the importer (a message, a reason) as one printable line of at most 200 characters.
std::string OneLine(const char* text);

#endif
