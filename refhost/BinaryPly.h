// A reader of binary PLY files of triangles: a header that declares the vertices (positions,
// optionally normals and colours) and then the faces (lists of vertex indices), followed by
// their values, little- or big-endian.
//
// It gives the mesh the importer gives: the vertices and triangles in the file's order, the
// file's normals where it has them, and the importer's colours (byte colours divided by 255;
// without vertex colours, the caller's colour, else white).
//
// Caveats: takes only the plain form: "vertex" then "face" elements and no others; vertex
// properties x, y, z, nx, ny, nz (floats) and red, green, blue, alpha (bytes or floats); one face
// property, a list of int or uint indices with a byte count, every face a triangle; comments.
// Other properties, formats, polygons, or a file shorter than its counts are NotMine: the
// importer reads them (and refuses what is malformed, with its reasons).
#ifndef BINARYPLY_H
#define BINARYPLY_H

#include "ModelRead.h"
#include "RefScene.h"

#include <cstddef>

// Reads the size bytes of a binary PLY file into mesh. color: the caller's colour of vertices
// without one (null: none). withNormals: whether the file gave the normals.
ModelRead ReadBinaryPly(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh, bool& withNormals);

#endif
