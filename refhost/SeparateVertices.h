// The importer's normal generation and vertex joining, done here for meshes whose vertices lie
// apart, where the joining comes down to dropping the vertices no face names and the normals
// can be made on all cores (the importer's general ways cost most of an indexed model's
// import).
//
// The importer gives each vertex the normal of the last face that names it; then, taking the
// vertices in order, a vertex not yet given a smooth normal sums the normals of the vertices
// within a small distance of it (found by the importer's own spatial sort, in its order),
// normalises the sum and gives it to all of them. It joins vertices at the same position whose
// attributes agree. These functions do the same, with the importer's own vector arithmetic and
// spatial sort, so that the meshes equal the importer's to the bit (a test compares them).
//
// Caveats: VerticesLieApart keeps a margin of twice the joining distance and gives up (false)
// where checking would cost more than a few comparisons per vertex; positions beyond 1e9 from
// the origin are left to the importer.
#ifndef SEPARATEVERTICES_H
#define SEPARATEVERTICES_H

#include "RefScene.h"

#include <cstddef>

// Whether no two of the count positions (x, y, z after each other) lie within reach of each
// other, there is at least one, and all lie within 1e9 of the origin.
bool PositionsLieApart(const float* positions, std::size_t count, double reach);

// Whether the importer's vertex joining would join no two vertices of these positions.
bool VerticesLieApart(const float* positions, std::size_t count);

// Gives the vertices of mesh (indices naming existing vertices) the importer's smooth normals;
// false (mesh untouched) when memory runs out.
bool SmoothNormalsAsTheImporter(RefSceneMesh& mesh);

// Removes the vertices that no triangle names, keeping the others in their order.
void DropUnusedVertices(RefSceneMesh& mesh);

#endif
