// The renderer's OpenGL buffers of a scene: one vertex and one index buffer for the meshes of
// each layer, a stroke and a label vertex buffer, and the ranges that draw each piece.
//
// Labels are laid out once, when the buffers are built, in the bitmap font (RendererFont.h) or
// the outline font (RendererOutlineFont.h).
//
// Buffers are built on a scene's first drawing and kept for a few scenes, most recently used
// first; a scene whose revision changed is built again. All calls need the renderer's context
// current and its lock held.
#ifndef RENDERERSCENEBUFFERS_H
#define RENDERERSCENEBUFFERS_H

#include "GlFunctions.h"
#include "RendererCamera.h"

#include <cstddef>
#include <vector>

class RefScene;
struct RefSceneStroke;

namespace RefRender {

// A spatial chunk of a mesh: its indices in the layer's index buffer and its bounds.
struct ChunkRange {
    size_t indexOffset = 0; // bytes
    GLsizei indexCount = 0;
    float minimum[3];
    float maximum[3];
};

// A mesh's indices in the layer's buffers, its transform and its lighting.
struct MeshRange {
    GLsizei indexCount = 0;
    size_t indexOffset = 0; // bytes
    GLint baseVertex = 0;
    Mat4 transform;
    float normalMatrix[9];
    bool lit = true;
    std::vector<ChunkRange> chunks; // empty: drawn whole
};

// A label's vertices in the layer's label buffer: its box quad, then its glyphs: quads of the
// bitmap font, or the outline font's fan triangles (drawn into the stencil) followed by the
// quad that covers them in the label's colour.
struct LabelRange {
    GLint boxFirst = 0;
    GLint glyphFirst = 0;
    GLsizei glyphCount = 0;
    GLint coverFirst = -1; // -1: bitmap glyphs, drawn directly
};

// The buffers of one layer of a scene and the ranges that draw its pieces.
struct LayerBuffers {
    GLuint meshVertices = 0, meshIndices = 0, strokes = 0, labels = 0;
    std::vector<MeshRange> meshes;
    GLsizei strokeVertexCount = 0;
    std::vector<LabelRange> labelRanges;
};

// The buffers of a scene at one revision, with the bounds of its 3D layer.
struct SceneBuffers {
    unsigned long long serial = 0;
    unsigned long long revision = 0;
    LayerBuffers layers[2]; // 3D, 2D
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    bool hasBounds = false;
    bool outlineLabels = false; // labels laid out in the outline font
};

// The buffers of a scene with its labels in the outline font or the bitmap font, built or
// refreshed as needed; owned by the cache.
SceneBuffers* BuffersFor(const RefScene& scene, bool outlineLabels);

// Appends a stroke as six vertices (two triangles) of the stroke program's layout.
void PushStroke(std::vector<float>& data, const RefSceneStroke& s);

// A new buffer holding bytes of data, bound to target; 0 when bytes is 0.
GLuint Upload(GLenum target, const void* data, size_t bytes);

} // namespace RefRender

#endif
