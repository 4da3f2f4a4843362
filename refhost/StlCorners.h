// Joining of the corners of a triangle soup (STL files store three corners per triangle, each
// with the triangle's own copy of the position), with normals made anew.
//
// Corners that share a position and a colour become one vertex where their smoothed normals
// agree. A corner's normal is the sum of the face normals at its position that lie within the
// crease angle of its own face's, normalised: the corners of a smooth region become one vertex,
// and a sharp edge keeps one vertex for each side. The file's own normals are not used (often
// they are wrong).
//
// Caveats: where more than kLargestSmoothedGroup corners share a position (a cone's apex, a
// fan's centre, the pole of a sphere), the smoothing would compare every pair of them; those
// corners keep their own face's normal instead, and neighbours in the file with the same normal
// share a vertex.
#ifndef STLCORNERS_H
#define STLCORNERS_H

#include "RefScene.h"

#include <cstddef>

class BinaryStl;

// Corners at one position above this many keep their own face's normal.
const std::size_t kLargestSmoothedGroup = 256;

// Joins the corners of mesh (indices naming existing vertices, a whole number of triangles):
// the triangles stay in their order and keep their corners' positions and colours; vertices
// come in the order of their position, then colour. False (mesh untouched) when there is not
// enough memory.
bool JoinCorners(RefSceneMesh& mesh, float creaseDegrees);

// The corners of a binary STL file joined as JoinCorners joins those of its triangle soup, into
// mesh (left empty when there is not enough memory: false); its positions must be finite.
bool JoinCorners(const BinaryStl& file, float creaseDegrees, RefSceneMesh& mesh);

#endif
