// The renderer's three shader programs: lit meshes, strokes widened in the image plane, and
// label quads placed at their anchor's projection. One fragment shader serves all three.
//
// The programs are compiled once per process, on first use, with the renderer's context
// current; the vertex layouts below are what the stroke and label programs read.
#ifndef RENDERERPROGRAMS_H
#define RENDERERPROGRAMS_H

#include "GlFunctions.h"

#include <cstddef>

namespace RefRender {

// One linked program and its uniform locations (-1 where the program has no such uniform).
struct Program {
    GLuint id = 0;
    GLint modelView = -1, projection = -1, normalMatrix = -1, light = -1, lit = -1;
    GLint perspective = -1, unit = -1, nearDepth = -1, depthBias = -1, override = -1, color = -1;
};

// The mesh, stroke and label programs with the vertex array they draw through.
struct Programs {
    bool tried = false;
    bool ok = false;
    Program mesh, stroke, label;
    GLuint vao = 0;
};

const size_t kStrokeFloats = 13; // a3 b3 corner2 color4 width1
const size_t kLabelFloats = 9;   // anchor3 offset2 color4

// The programs, compiled on the first call; `ok` is false when any failed to compile or link.
Programs& GetPrograms();

} // namespace RefRender

#endif
