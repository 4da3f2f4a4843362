// A reader of binary STL files: a header of 80 bytes, a triangle count, then per triangle its
// normal, three corners (single-precision floats, little-endian) and a 16-bit attribute.
//
// It gives the triangle soup the importer gives: three vertices per triangle in the file's
// order, the file's normal at each, and the importer's colours: where a triangle's attribute has
// its top bit set, the mesh has vertex colours (15-bit colours in the attribute, red in the high
// bits, or in the low bits where the header holds "COLOR=", whose four bytes then give the
// colour of the other triangles, light grey otherwise); without vertex colours, the caller's
// colour, else the header's, else white.
//
// Caveats: takes only files whose size is exactly that of their count of triangles (at least
// one) and below 4 GiB, as the importer recognises binary files; anything else is NotMine.
#ifndef BINARYSTL_H
#define BINARYSTL_H

#include "ModelRead.h"
#include "RefScene.h"

#include <cstddef>

// Reads the size bytes of a binary STL file into mesh (its corners not yet joined). color: the
// caller's colour of vertices without one (null: none).
ModelRead ReadBinaryStl(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh);

#endif
