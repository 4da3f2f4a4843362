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

// The importer's scene as checked scene meshes. color: the colour of vertices that have none
// and whose material gives none (null: grey); soup: the scene's triangles store their own
// corners (STL), which are joined. False with a one-line reason when the scene's lists are
// missing, a mesh fails its check, or memory runs out.
bool ConvertImportedScene(const aiScene* scene, const float* color, bool soup,
                          std::vector<RefSceneMesh>& meshes, std::string& error);

// A text of the importer (a message, a reason) as one printable line of at most 200 characters.
std::string OneLine(const char* text);

#endif
