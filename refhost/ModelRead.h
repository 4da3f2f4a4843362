// What the reference host's own readers of simple model formats answer.
//
// The readers take the plain, common forms of their formats and give the meshes the importer
// gives for them (with the importer's conventions for colours and materials); any other form of
// the file is left to the importer, so that a file imports the same either way.
#ifndef MODELREAD_H
#define MODELREAD_H

// The outcome of one of the own readers on a file's bytes.
enum class ModelRead {
    Read,     // the meshes hold the file's model, still to be checked
    NotMine,  // a form the reader does not take: the importer reads the file
    NoMemory, // memory ran out
};

#endif
