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
// Caveats: the checks keep a margin of one percent over the joining distance and give up (false)
// where checking would cost more than a few comparisons per vertex; positions beyond 1e9 from the
// origin are left to the importer. Attributes other than normals (texture coordinates) are not
// compared: where they alone would keep close vertices apart, the importer's joining runs.
#ifndef SEPARATEVERTICES_H
#define SEPARATEVERTICES_H

#include "RefScene.h"

#include <cstddef>
#include <utility>
#include <vector>

// Whether no two of the count positions (x, y, z after each other) lie within reach of each
// other, there is at least one, and all lie within 1e9 of the origin.
bool PositionsLieApart(const float* positions, std::size_t count, double reach);

// Whether no two of these positions lie close enough for the importer's vertex joining.
bool VerticesLieApart(const float* positions, std::size_t count);

// Two vertices of a mesh by their numbers, the smaller first.
using VertexPair = std::pair<unsigned int, unsigned int>;

// The pairs of vertices of mesh that lie close enough for the importer's vertex joining; false
// where the search gives up (crowded or far-flung positions, more pairs than a quarter of the
// vertices), memory runs out, or, with refuseTwins, two vertices have the same position (where
// the importer makes the normals, such twins get the same one, and its joining joins them).
bool FindClosePairs(const RefSceneMesh& mesh, bool refuseTwins, std::vector<VertexPair>& pairs);

// Whether the importer's vertex joining would join no two vertices of mesh, whose close pairs
// are pairs and whose normals are the importer's (made before the joining, or the file's): it
// joins vertices only where the positions and the normals both agree and the positions' hashes
// fall in the same bucket of its table, so close vertices that face different ways stay apart.
bool JoinChangesNothing(const RefSceneMesh& mesh, const std::vector<VertexPair>& pairs);

// The outcome of SmoothNormalsAsTheImporter.
enum class SmoothNormals {
    Made,
    Crowded,  // so many vertices lie near each other that the sums would take too long
    NoMemory, // memory ran out
    Twins,    // with closePairs: two vertices have the same position (see FindClosePairs)
};

// Gives the vertices of mesh (indices naming existing vertices) the importer's smooth normals;
// the mesh is untouched unless they are made. With closePairs, the search for the normals also
// finds the pairs FindClosePairs would (with refuseTwins) where it reaches as far:
// closePairsFound says whether it did.
SmoothNormals SmoothNormalsAsTheImporter(RefSceneMesh& mesh,
                                         std::vector<VertexPair>* closePairs = nullptr,
                                         bool* closePairsFound = nullptr);

// Removes the vertices that no triangle names, keeping the others in their order.
void DropUnusedVertices(RefSceneMesh& mesh);

#endif
