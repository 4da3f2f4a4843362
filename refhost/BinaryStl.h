// A reader of binary STL files: a header of 80 bytes, a triangle count, then per triangle its
// normal, three corners (single-precision floats, little-endian) and a 16-bit attribute.
//
// It gives the triangle soup the importer gives: three vertices per triangle in the file's
// order, the file's normal at each, and the importer's colours: where a triangle's attribute has
// its top bit set, the mesh has vertex colours (15-bit colours in the attribute, red in the high
// bits, or in the low bits where the header holds "COLOR=", whose four bytes then give the
// colour of the other triangles, light grey otherwise); without vertex colours, the caller's
// colour, else the header's, else white. BinaryStl reads the corners where they lie in the
// file's bytes, so that they can be joined without a soup in memory (see StlCorners.h).
//
// Caveats: takes only files whose size is exactly that of their count of triangles (at least
// one) and below 4 GiB, as the importer recognises binary files; anything else is NotMine.
#ifndef BINARYSTL_H
#define BINARYSTL_H

#include "ModelRead.h"
#include "RefScene.h"

#include <cstddef>

// The corners of a binary STL file in its bytes, which must outlive it.
class BinaryStl {
public:
    // Takes the size bytes of a file; NotMine when they are not a binary STL file the reader
    // takes. color: the caller's colour of vertices without one (null: none).
    ModelRead Open(const unsigned char* bytes, std::size_t size, const float* color);

    // The number of corners, three per triangle.
    std::size_t Corners() const { return 3 * _triangles; }

    // The vertex of a corner as the importer gives it: position, the file's normal (zero where
    // it is not finite), colour.
    RefSceneVertex Corner(std::size_t corner) const;

    // Whether some triangles have colours of their own (otherwise every corner has one colour).
    bool VertexColours() const { return _vertexColours; }

    // The first corner whose position is not finite; Corners() when there is none.
    std::size_t FirstNonFinite() const;

private:
    const unsigned char* _triangles0 = nullptr; // the first triangle's bytes
    std::size_t _triangles = 0;
    bool _vertexColours = false, _headerColoured = false;
    float _fill[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // the colour of corners without their own
};

// Reads the size bytes of a binary STL file into mesh as a triangle soup (its corners not yet
// joined). color: the caller's colour of vertices without one (null: none).
ModelRead ReadBinaryStl(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh);

#endif
