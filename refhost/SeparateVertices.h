// The importer's normal generation and vertex joining, done here for meshes whose vertices all
// lie apart, where both come down to simple rules (and the importer's general ways cost most
// of an indexed model's import).
//
// The importer gives a vertex the sum of the normals at the vertices within a small distance of
// it, where each vertex holds the normal of the last face that names it, and joins vertices
// within that distance whose attributes agree. When no two vertices lie that close, a vertex's
// normal is that of the last face naming it, normalised again, and the joining only drops the
// vertices no face names. These functions compute exactly that, with the importer's own vector
// arithmetic, so that the meshes equal the importer's to the bit.
//
// Caveats: the distance is the importer's (a ten-thousandth of the mesh's bounding box
// diagonal, at least 1e-5); VerticesLieApart keeps a margin of twice that, and gives up (false)
// where checking would cost more than a few comparisons per vertex.
#ifndef SEPARATEVERTICES_H
#define SEPARATEVERTICES_H

#include "RefScene.h"

#include <cstddef>

// Whether no two of the count positions (x, y, z after each other) lie within twice the
// importer's joining distance of each other, there is at least one, and all lie within 1e18 of
// the origin.
bool VerticesLieApart(const float* positions, std::size_t count);

// Gives every vertex that a triangle of mesh names the importer's smooth normal for vertices
// that lie apart: the normal of the last triangle naming it, normalised again; vertices no
// triangle names get a zero normal.
void SmoothNormalsOfApartVertices(RefSceneMesh& mesh);

// Removes the vertices that no triangle names, keeping the others in their order.
void DropUnusedVertices(RefSceneMesh& mesh);

#endif
