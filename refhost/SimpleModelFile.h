// The model files that the reference host reads itself: binary STL and binary PLY of triangles
// in their plain forms (see BinaryStl.h, BinaryPly.h), with the meshes finished as the
// importer's would be (STL corners joined; the importer's normals and joining where its joining
// would join no vertices). Their meshes equal the importer's for the same file; every other
// file, or form of these formats, is the importer's.
//
// The readers are bounded: they trust no count the file does not hold the bytes for, and the
// work after them grows with the file's size, so that files small enough for the caller's
// memory and time limit are read in the caller's process (without the child process the
// importer runs in).
//
// Caveats: Linux and other POSIX systems only; a file that is not a regular file (a pipe, a
// device) is the importer's.
#ifndef SIMPLEMODELFILE_H
#define SIMPLEMODELFILE_H

#include "RefScene.h"

#include <cstdint>
#include <string>
#include <vector>

// What ReadSimpleModelFile did with a file.
enum class SimpleFile {
    Taken,     // read: ok says whether the meshes hold the model
    Importers, // not of a form the own readers take
    TooLarge,  // larger than it was to read
};

// Reads the model file at path, at most largestFile bytes, with the own readers where it is
// theirs and finishes its meshes; when taken, ok says whether meshes hold the model (error: why
// not). color: the colour of vertices that have none (null: the format's).
SimpleFile ReadSimpleModelFile(const char* path, const float* color, std::uint64_t largestFile,
                               std::vector<RefSceneMesh>& meshes, std::string& error, bool& ok);

// The largest file that the own readers read in the calling process: its import needs at most
// bytesPerFileByte for each of its bytes, within a quarter of physicalBytes, and it reads in
// well under timeLimitSeconds (0 or less: no limit) at a rate slow machines keep.
std::uint64_t LargestInProcessFile(unsigned int bytesPerFileByte, std::uint64_t physicalBytes,
                                   double timeLimitSeconds);

#endif
