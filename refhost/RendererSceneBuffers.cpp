// The renderer's scene buffers (see RendererSceneBuffers.h).
#include "RendererSceneBuffers.h"

#include "RefScene.h"
#include "RendererFont.h"
#include "RendererOutlineFont.h"
#include "RendererPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

namespace RefRender {

namespace {

// Deletes the layer's four buffers and resets the struct. glDeleteBuffers ignores zeros, so a
// layer without meshes, strokes or labels can be freed as it is, and the reset makes a second call
// harmless.
void FreeLayer(LayerBuffers& layer) {
    GLuint buffers[4] = {layer.meshVertices, layer.meshIndices, layer.strokes, layer.labels};
    glDeleteBuffers(4, buffers);
    layer = LayerBuffers();
}

void FreeLayers(SceneBuffers& buffers) {
    FreeLayer(buffers.layers[0]);
    FreeLayer(buffers.layers[1]);
}

// Inverse transpose of the upper 3 x 3 of a column-major transform (column-major result).
void NormalMatrix(const float m[16], float out[9]) {
    // Held as a[row][column] in doubles. The translation and the bottom row of the 4 x 4 are left
    // out, since they do not act on directions.
    double a[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a[r][c] = m[c * 4 + r];
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                 a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // A transform that flattens the mesh, such as a scale of (1, 1, 0), has no inverse. The
    // identity stands in for it and avoids a division by zero; i % 4 == 0 picks its diagonal
    // entries 0, 4 and 8.
    if (std::fabs(det) < 1e-30) {
        for (int i = 0; i < 9; ++i)
            out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        return;
    }
    // The inverse transpose is the cofactor matrix divided by the determinant.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns cyclically gives the cofactor's sign without a
            // separate factor: for r = 0, c = 1 the product below is a12 * a20 - a10 * a22,
            // already the negated minor.
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            double cof = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            // For a scale of (2, 1, 1) the determinant is 2 and the first cofactor 1, so normals
            // are scaled by 0.5 along x and by 1 along y and z.
            out[c * 3 + r] = static_cast<float>(cof / det);
        }
}

// Appends two triangles, six vertices of kLabelFloats floats. All six carry the same anchor and
// differ only in their offset from it, in the order anchor, offset, colour that the label program
// reads.
void PushLabelQuad(std::vector<float>& data, const float anchor[3], float x0, float y0, float x1,
                   float y1, const float color[4]) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& corner : corners) {
        data.insert(data.end(), anchor, anchor + 3);
        data.insert(data.end(), corner, corner + 2);
        data.insert(data.end(), color, color + 4);
    }
}

// The box quad, then one quad per horizontal run of set font pixels.
void PushBitmapLabel(std::vector<float>& data, const RefSceneLabel& label, LabelRange& range) {
    // A size of zero or less counts as 1, so that such a label does not collapse to nothing.
    float s = label.size > 0.0f ? label.size : 1.0f;
    float x = label.offset[0], y = label.offset[1];
    size_t n = label.text.size();
    // The last character's one-pixel gap is not part of the width. Empty text is handled apart, as
    // the formula would give it -1 pixel.
    float width = n ? (static_cast<float>(n) * kGlyphAdvance - 1.0f) * s : 0.0f;
    // Ranges count vertices, not floats: with 108 floats already in data, the box starts at vertex
    // 12.
    range.boxFirst = static_cast<GLint>(data.size() / kLabelFloats);
    PushLabelQuad(data, label.anchor, x - s, y - s, x + width + s, y + (kGlyphHeight + 1) * s,
                  label.color);
    range.glyphFirst = static_cast<GLint>(data.size() / kLabelFloats);
    for (size_t i = 0; i < n; ++i) {
        // Each byte of the text takes one cell, and each cell is a set of column bytes in which
        // bit number row marks a set pixel.
        const unsigned char* columns = GlyphColumns(label.text[i]);
        float left = x + static_cast<float>(i) * kGlyphAdvance * s;
        for (int row = 0; row < kGlyphHeight; ++row) {
            // Row 0 is the top of the glyph while y grows upwards, so it gets the highest quad.
            float bottom = y + static_cast<float>(kGlyphHeight - 1 - row) * s;
            int c = 0;
            while (c < kGlyphWidth) {
                if (!(columns[c] & (1 << row))) {
                    ++c;
                    continue;
                }
                // Neighbouring pixels share one quad: with columns 1 to 3 set, start is 1 and c
                // ends at 4, giving a quad three pixels wide.
                int start = c;
                while (c < kGlyphWidth && (columns[c] & (1 << row)))
                    ++c;
                PushLabelQuad(data, label.anchor, left + static_cast<float>(start) * s, bottom,
                              left + static_cast<float>(c) * s, bottom + s, label.color);
            }
        }
    }
    // coverFirst keeps its -1 here, which marks the glyphs as quads to be drawn directly.
    range.glyphCount = static_cast<GLsizei>(data.size() / kLabelFloats) - range.glyphFirst;
}

// The box quad, the fans of the outline glyphs, then the quad covering them all; the box spans
// the font's descender to its ascender with a margin of one font pixel, as the bitmap font's
// does. The cover quad encloses every glyph point with a margin, so that it clears all the
// stencil the fans set.
void PushOutlineLabel(std::vector<float>& data, const RefSceneLabel& label, const OutlineText& text,
                      LabelRange& range) {
    float s = label.size > 0.0f ? label.size : 1.0f;
    float x = label.offset[0], y = label.offset[1];
    float width = text.advance * s;
    float bottom = y + text.bottom * s, top = y + text.top * s;
    range.boxFirst = static_cast<GLint>(data.size() / kLabelFloats);
    PushLabelQuad(data, label.anchor, x - s, bottom - s, x + width + s, top + s, label.color);
    // Starts as the box, so the cover is well formed even for text without triangles, and then
    // grows with each point. Glyphs can reach left of the pen or past the font's ascender and
    // descender.
    float cover[4] = {x - s, bottom - s, x + width + s, top + s}; // left, bottom, right, top
    range.glyphFirst = static_cast<GLint>(data.size() / kLabelFloats);
    for (size_t i = 0; i + 1 < text.triangles.size(); i += 2) {
        const float offset[2] = {x + text.triangles[i] * s, y + text.triangles[i + 1] * s};
        cover[0] = std::min(cover[0], offset[0]);
        cover[1] = std::min(cover[1], offset[1]);
        cover[2] = std::max(cover[2], offset[0]);
        cover[3] = std::max(cover[3], offset[1]);
        data.insert(data.end(), label.anchor, label.anchor + 3);
        data.insert(data.end(), offset, offset + 2);
        data.insert(data.end(), label.color, label.color + 4);
    }
    // Counted before the cover quad is appended, so that the stencil drawing takes in the fans
    // alone.
    range.glyphCount = static_cast<GLsizei>(data.size() / kLabelFloats) - range.glyphFirst;
    range.coverFirst = static_cast<GLint>(data.size() / kLabelFloats);
    PushLabelQuad(data, label.anchor, cover[0] - s, cover[1] - s, cover[2] + s, cover[3] + s,
                  label.color);
}

// A label in the outline font when asked for and the font is there, else in the bitmap font.
void PushLabel(std::vector<float>& data, const RefSceneLabel& label, bool outline,
               LabelRange& range) {
    // With outline false the layout is never tried. When the font is not available the layout
    // returns false, and the label falls back to the bitmap font.
    OutlineText text;
    if (outline && LayOutOutlineText(label.text, text))
        PushOutlineLabel(data, label, text, range);
    else
        PushBitmapLabel(data, label, range);
}

// True when every index names one of count vertices.
bool IndicesValid(const std::vector<unsigned int>& indices, size_t count) {
    return std::all_of(indices.begin(), indices.end(),
                       [count](unsigned int i) { return i < count; });
}

// The faces of a mesh whose indices all name its vertices: those beyond would read outside the
// buffer.
std::vector<unsigned int> ValidFaces(const RefSceneMesh& mesh) {
    std::vector<unsigned int> faces;
    const size_t count = mesh.vertices.size();
    // Indices left over after the last full triangle are dropped: of 7 indices, the first 6 are
    // looked at and the seventh is ignored.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        if (mesh.indices[t] < count && mesh.indices[t + 1] < count && mesh.indices[t + 2] < count)
            faces.insert(faces.end(), mesh.indices.begin() + static_cast<long>(t),
                         mesh.indices.begin() + static_cast<long>(t + 3));
    }
    return faces;
}

// One vertex and one index buffer for all meshes of a layer, filled mesh by mesh straight from
// the scene, so that no second copy of the whole layer is made on the way.
void BuildMeshes(const RefSceneLayer& source, LayerBuffers& layer) {
    // The first pass only counts, so that both buffers can be allocated at their exact size. The
    // second must keep the same faces as this one, or its writes would not fit.
    size_t vertexCount = 0, indexCount = 0;
    std::vector<bool> whole(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const RefSceneMesh& mesh = source.meshes[m];
        whole[m] = mesh.indices.size() % 3 == 0 && IndicesValid(mesh.indices, mesh.vertices.size());
        vertexCount += mesh.vertices.size();
        indexCount += whole[m] ? mesh.indices.size() : ValidFaces(mesh).size();
    }
    // With nothing to draw, the buffer names stay 0 and the layer has no mesh ranges.
    if (!vertexCount || !indexCount)
        return;
    glGenBuffers(1, &layer.meshVertices);
    glBindBuffer(GL_ARRAY_BUFFER, layer.meshVertices);
    // The null pointer reserves storage without filling it; the loop below writes each mesh's
    // part.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(RefSceneVertex)),
                 nullptr, GL_STATIC_DRAW);
    glGenBuffers(1, &layer.meshIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layer.meshIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indexCount * sizeof(unsigned int)), nullptr,
                 GL_STATIC_DRAW);
    size_t vertexAt = 0, indexAt = 0;
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const RefSceneMesh& mesh = source.meshes[m];
        MeshRange range;
        // Indices are uploaded unchanged, counted from the mesh's own first vertex, and baseVertex
        // shifts them when drawing. After a mesh of 100 vertices, the next has baseVertex 100 and
        // its index 0 means vertex 100 of the buffer.
        range.baseVertex = static_cast<GLint>(vertexAt);
        range.indexOffset = indexAt * sizeof(unsigned int);
        for (int i = 0; i < 16; ++i)
            range.transform.m[i] = mesh.transform[i];
        NormalMatrix(mesh.transform, range.normalMatrix);
        range.lit = mesh.lit;
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexAt * sizeof(RefSceneVertex)),
                        static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(RefSceneVertex)),
                        mesh.vertices.data());
        std::vector<unsigned int> faces;
        if (!whole[m])
            faces = ValidFaces(mesh);
        // A reference in both cases, so a whole mesh's indices are not copied; faces must live
        // until the upload is done.
        const std::vector<unsigned int>& indices = whole[m] ? mesh.indices : faces;
        glBufferSubData(
            GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indexAt * sizeof(unsigned int)),
            static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data());
        range.indexCount = static_cast<GLsizei>(indices.size());
        // Chunks give positions in the mesh's original index list. Dropping faces shifts those
        // positions, so a filtered mesh gets no chunks and is drawn whole.
        if (whole[m])
            for (const RefSceneChunk& chunk : mesh.chunks) {
                ChunkRange c;
                // firstIndex counts from the mesh's start, the offset from the buffer's start in
                // bytes: with 4-byte indices, a mesh at byte 1200 and firstIndex 30 give 1320.
                c.indexOffset = range.indexOffset + chunk.firstIndex * sizeof(unsigned int);
                c.indexCount = static_cast<GLsizei>(chunk.indexCount);
                std::memcpy(c.minimum, chunk.minimum, sizeof(c.minimum));
                std::memcpy(c.maximum, chunk.maximum, sizeof(c.maximum));
                range.chunks.push_back(c);
            }
        layer.meshes.push_back(std::move(range));
        vertexAt += mesh.vertices.size();
        indexAt += indices.size();
    }
}

void BuildLayer(const RefSceneLayer& source, bool outlineLabels, LayerBuffers& layer) {
    BuildMeshes(source, layer);

    std::vector<float> strokes;
    for (const RefSceneStroke& s : source.strokes)
        PushStroke(strokes, s);
    // The upload copies the floats, so the vector can go afterwards. A layer without strokes gets
    // buffer 0 and a count of 0.
    layer.strokes = Upload(GL_ARRAY_BUFFER, strokes.data(), strokes.size() * sizeof(float));
    layer.strokeVertexCount = static_cast<GLsizei>(strokes.size() / kStrokeFloats);

    std::vector<float> labels;
    // One range per label, in the scene's order, all pointing into the single vertex list uploaded
    // after the loop.
    for (const RefSceneLabel& label : source.labels) {
        LabelRange range;
        PushLabel(labels, label, outlineLabels, range);
        layer.labelRanges.push_back(range);
    }
    layer.labels = Upload(GL_ARRAY_BUFFER, labels.data(), labels.size() * sizeof(float));
}

} // namespace

void PushStroke(std::vector<float>& data, const RefSceneStroke& s) {
    // First the end of the stroke (0 for a, 1 for b), then the side (-1 or 1). Each vertex carries
    // both end points, so only the corner tells the six apart. The pushes below must keep the
    // order given at kStrokeFloats.
    const float corners[6][2] = {{0, -1}, {1, -1}, {1, 1}, {0, -1}, {1, 1}, {0, 1}};
    for (const auto& corner : corners) {
        data.insert(data.end(), s.a, s.a + 3);
        data.insert(data.end(), s.b, s.b + 3);
        data.insert(data.end(), corner, corner + 2);
        data.insert(data.end(), s.color, s.color + 4);
        data.push_back(s.width);
    }
}

GLuint Upload(GLenum target, const void* data, size_t bytes) {
    if (!bytes)
        return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

// A few scenes' buffers, most recently used first; the context's lock is held by the caller.
SceneBuffers* BuffersFor(const RefScene& scene, bool outlineLabels) {
    // A list keeps its elements in place when others are moved or removed, so a returned pointer
    // holds until its own entry is rebuilt or pushed out.
    static std::list<SceneBuffers> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->serial != scene.GetSerial())
            continue;
        // A scene has at most one entry, so a change of label font replaces it just as a new
        // revision does. The OpenGL buffers are freed first, because erasing the entry alone would
        // not delete them.
        if (it->revision != scene.GetRevision() || it->outlineLabels != outlineLabels) {
            FreeLayers(*it);
            cache.erase(it);
            break;
        }
        // Relinks the entry at the front without copying it, which keeps the list in order of use.
        cache.splice(cache.begin(), cache, it);
        return &cache.front();
    }
    // Leaves at most seven entries, so the new one makes eight; the back is the scene unused for
    // longest.
    while (cache.size() >= 8) {
        FreeLayers(cache.back());
        cache.pop_back();
    }
    cache.emplace_front();
    SceneBuffers& buffers = cache.front();
    buffers.serial = scene.GetSerial();
    buffers.revision = scene.GetRevision();
    buffers.outlineLabels = outlineLabels;
    BuildLayer(scene.Get3DLayer(), outlineLabels, buffers.layers[0]);
    BuildLayer(scene.Get2DLayer(), outlineLabels, buffers.layers[1]);
    buffers.hasBounds = scene.Get3DBounds(buffers.boundsMin, buffers.boundsMax);
    return &buffers;
}

} // namespace RefRender
