// The reference host's OpenGL renderer (see Renderer.h).
#include "Renderer.h"

#include "GlContext.h"
#include "GlFunctions.h"
#include "RefScene.h"
#include "RendererCamera.h"
#include "RendererFont.h"
#include "Viewpoint2DFrame.h"
#include "ViewpointArea.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelRawCollPV.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

namespace {

using namespace RefRender;

// --- Shaders -------------------------------------------------------------------------------

const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uLight;
uniform int uLit;
out vec4 vColor;
void main() {
    gl_Position = uProjection * (uModelView * vec4(aPosition, 1.0));
    vec3 n = uNormalMatrix * aNormal;
    float shade = 1.0;
    if (uLit != 0 && dot(n, n) > 0.0)
        shade = 0.35 + 0.65 * abs(dot(normalize(n), uLight));
    vColor = vec4(aColor.rgb * shade, 1.0);
}
)";

// A segment as a quad widened in the image plane; endpoints behind the near plane are moved
// onto it first.
const char* kStrokeVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aA;
layout(location = 1) in vec3 aB;
layout(location = 2) in vec2 aCorner;
layout(location = 3) in vec4 aColor;
layout(location = 4) in float aWidth;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform int uPerspective;
uniform float uUnit;
uniform float uNear;
uniform float uDepthBias;
out vec4 vColor;
vec2 toPlane(vec3 e) { return uPerspective != 0 ? e.xy / -e.z : e.xy; }
vec3 fromPlane(vec2 p, float z) { return uPerspective != 0 ? vec3(p * -z, z) : vec3(p, z); }
void main() {
    vColor = aColor;
    vec3 a = (uModelView * vec4(aA, 1.0)).xyz;
    vec3 b = (uModelView * vec4(aB, 1.0)).xyz;
    if (uPerspective != 0) {
        float limit = -uNear;
        if (a.z > limit && b.z > limit) {
            gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
            return;
        }
        if (a.z > limit)
            a = mix(a, b, (a.z - limit) / (a.z - b.z));
        else if (b.z > limit)
            b = mix(b, a, (b.z - limit) / (b.z - a.z));
    }
    vec2 pa = toPlane(a);
    vec2 pb = toPlane(b);
    vec2 d = pb - pa;
    float len = length(d);
    vec2 dir = len > 0.0 ? d / len : vec2(1.0, 0.0);
    vec2 nrm = vec2(-dir.y, dir.x);
    float h = 0.5 * aWidth * uUnit;
    bool atB = aCorner.x > 0.5;
    vec2 p = (atB ? pb : pa) + nrm * (aCorner.y * h) + dir * (atB ? h : -h);
    gl_Position = uProjection * vec4(fromPlane(p, atB ? b.z : a.z), 1.0);
    gl_Position.z -= uDepthBias * gl_Position.w;
}
)";

// Label quads: the anchor's projection plus an offset in stroke pixels.
const char* kLabelVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aAnchor;
layout(location = 1) in vec2 aOffset;
layout(location = 2) in vec4 aColor;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform int uPerspective;
uniform float uUnit;
uniform float uNear;
uniform int uOverride;
uniform vec4 uColor;
out vec4 vColor;
void main() {
    vColor = uOverride != 0 ? uColor : aColor;
    vec3 e = (uModelView * vec4(aAnchor, 1.0)).xyz;
    if (uPerspective != 0 && e.z > -uNear) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }
    vec2 p = (uPerspective != 0 ? e.xy / -e.z : e.xy) + aOffset * uUnit;
    vec3 q = uPerspective != 0 ? vec3(p * -e.z, e.z) : vec3(p, e.z);
    gl_Position = uProjection * vec4(q, 1.0);
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, 1.0); }
)";

struct Program {
    GLuint id = 0;
    GLint modelView = -1, projection = -1, normalMatrix = -1, light = -1, lit = -1;
    GLint perspective = -1, unit = -1, nearDepth = -1, depthBias = -1, override = -1, color = -1;
};

struct Programs {
    bool tried = false;
    bool ok = false;
    Program mesh, stroke, label;
    GLuint vao = 0;
};

GLuint Compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool Link(Program& program, const char* vertexSource) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs)
        return false;
    program.id = glCreateProgram();
    glAttachShader(program.id, vs);
    glAttachShader(program.id, fs);
    glLinkProgram(program.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    if (!ok)
        return false;
    GLuint id = program.id;
    program.modelView = glGetUniformLocation(id, "uModelView");
    program.projection = glGetUniformLocation(id, "uProjection");
    program.normalMatrix = glGetUniformLocation(id, "uNormalMatrix");
    program.light = glGetUniformLocation(id, "uLight");
    program.lit = glGetUniformLocation(id, "uLit");
    program.perspective = glGetUniformLocation(id, "uPerspective");
    program.unit = glGetUniformLocation(id, "uUnit");
    program.nearDepth = glGetUniformLocation(id, "uNear");
    program.depthBias = glGetUniformLocation(id, "uDepthBias");
    program.override = glGetUniformLocation(id, "uOverride");
    program.color = glGetUniformLocation(id, "uColor");
    return true;
}

// Compiled once, with the context current.
Programs& GetPrograms() {
    static Programs programs;
    if (!programs.tried) {
        programs.tried = true;
        programs.ok = Link(programs.mesh, kMeshVertexShader) &&
                      Link(programs.stroke, kStrokeVertexShader) &&
                      Link(programs.label, kLabelVertexShader);
        glGenVertexArrays(1, &programs.vao);
    }
    return programs;
}

// --- Scene buffers ---------------------------------------------------------------------------

// A spatial chunk of a mesh: its indices in the layer's index buffer and its bounds.
struct ChunkRange {
    size_t indexOffset = 0; // bytes
    GLsizei indexCount = 0;
    float minimum[3];
    float maximum[3];
};

struct MeshRange {
    GLsizei indexCount = 0;
    size_t indexOffset = 0; // bytes
    GLint baseVertex = 0;
    Mat4 transform;
    float normalMatrix[9];
    bool lit = true;
    std::vector<ChunkRange> chunks; // empty: drawn whole
};

struct LabelRange {
    GLint boxFirst = 0;
    GLint glyphFirst = 0;
    GLsizei glyphCount = 0;
};

struct LayerBuffers {
    GLuint meshVertices = 0, meshIndices = 0, strokes = 0, labels = 0;
    std::vector<MeshRange> meshes;
    GLsizei strokeVertexCount = 0;
    std::vector<LabelRange> labelRanges;
};

struct SceneBuffers {
    unsigned long long serial = 0;
    unsigned long long revision = 0;
    LayerBuffers layers[2]; // 3D, 2D
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    bool hasBounds = false;
};

const size_t kStrokeFloats = 13; // a3 b3 corner2 color4 width1
const size_t kLabelFloats = 9;   // anchor3 offset2 color4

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
    double a[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a[r][c] = m[c * 4 + r];
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                 a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (std::fabs(det) < 1e-30) {
        for (int i = 0; i < 9; ++i)
            out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        return;
    }
    // The inverse transpose is the cofactor matrix divided by the determinant.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            double cof = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            out[c * 3 + r] = static_cast<float>(cof / det);
        }
}

void PushStroke(std::vector<float>& data, const RefSceneStroke& s) {
    const float corners[6][2] = {{0, -1}, {1, -1}, {1, 1}, {0, -1}, {1, 1}, {0, 1}};
    for (const auto& corner : corners) {
        data.insert(data.end(), s.a, s.a + 3);
        data.insert(data.end(), s.b, s.b + 3);
        data.insert(data.end(), corner, corner + 2);
        data.insert(data.end(), s.color, s.color + 4);
        data.push_back(s.width);
    }
}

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
void PushLabel(std::vector<float>& data, const RefSceneLabel& label, LabelRange& range) {
    float s = label.size > 0.0f ? label.size : 1.0f;
    float x = label.offset[0], y = label.offset[1];
    size_t n = label.text.size();
    float width = n ? (static_cast<float>(n) * kGlyphAdvance - 1.0f) * s : 0.0f;
    range.boxFirst = static_cast<GLint>(data.size() / kLabelFloats);
    PushLabelQuad(data, label.anchor, x - s, y - s, x + width + s, y + (kGlyphHeight + 1) * s,
                  label.color);
    range.glyphFirst = static_cast<GLint>(data.size() / kLabelFloats);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* columns = GlyphColumns(label.text[i]);
        float left = x + static_cast<float>(i) * kGlyphAdvance * s;
        for (int row = 0; row < kGlyphHeight; ++row) {
            float bottom = y + static_cast<float>(kGlyphHeight - 1 - row) * s;
            int c = 0;
            while (c < kGlyphWidth) {
                if (!(columns[c] & (1 << row))) {
                    ++c;
                    continue;
                }
                int start = c;
                while (c < kGlyphWidth && (columns[c] & (1 << row)))
                    ++c;
                PushLabelQuad(data, label.anchor, left + start * s, bottom, left + c * s,
                              bottom + s, label.color);
            }
        }
    }
    range.glyphCount = static_cast<GLsizei>(data.size() / kLabelFloats) - range.glyphFirst;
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
    size_t vertexCount = 0, indexCount = 0;
    std::vector<bool> whole(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const RefSceneMesh& mesh = source.meshes[m];
        whole[m] = mesh.indices.size() % 3 == 0 && IndicesValid(mesh.indices, mesh.vertices.size());
        vertexCount += mesh.vertices.size();
        indexCount += whole[m] ? mesh.indices.size() : ValidFaces(mesh).size();
    }
    if (!vertexCount || !indexCount)
        return;
    glGenBuffers(1, &layer.meshVertices);
    glBindBuffer(GL_ARRAY_BUFFER, layer.meshVertices);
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
        const std::vector<unsigned int>& indices = whole[m] ? mesh.indices : faces;
        glBufferSubData(
            GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indexAt * sizeof(unsigned int)),
            static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data());
        range.indexCount = static_cast<GLsizei>(indices.size());
        if (whole[m])
            for (const RefSceneChunk& chunk : mesh.chunks) {
                ChunkRange c;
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

void BuildLayer(const RefSceneLayer& source, LayerBuffers& layer) {
    BuildMeshes(source, layer);

    std::vector<float> strokes;
    for (const RefSceneStroke& s : source.strokes)
        PushStroke(strokes, s);
    layer.strokes = Upload(GL_ARRAY_BUFFER, strokes.data(), strokes.size() * sizeof(float));
    layer.strokeVertexCount = static_cast<GLsizei>(strokes.size() / kStrokeFloats);

    std::vector<float> labels;
    for (const RefSceneLabel& label : source.labels) {
        LabelRange range;
        PushLabel(labels, label, range);
        layer.labelRanges.push_back(range);
    }
    layer.labels = Upload(GL_ARRAY_BUFFER, labels.data(), labels.size() * sizeof(float));
}

// A few scenes' buffers, most recently used first; the context's lock is held by the caller.
SceneBuffers* BuffersFor(const RefScene& scene) {
    static std::list<SceneBuffers> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->serial != scene.GetSerial())
            continue;
        if (it->revision != scene.GetRevision()) {
            FreeLayers(*it);
            cache.erase(it);
            break;
        }
        cache.splice(cache.begin(), cache, it);
        return &cache.front();
    }
    while (cache.size() >= 8) {
        FreeLayers(cache.back());
        cache.pop_back();
    }
    cache.emplace_front();
    SceneBuffers& buffers = cache.front();
    buffers.serial = scene.GetSerial();
    buffers.revision = scene.GetRevision();
    BuildLayer(scene.Get3DLayer(), buffers.layers[0]);
    BuildLayer(scene.Get2DLayer(), buffers.layers[1]);
    buffers.hasBounds = scene.Get3DBounds(buffers.boundsMin, buffers.boundsMax);
    return &buffers;
}

// --- Drawing -------------------------------------------------------------------------------

void ToFloat(const Mat4& m, float out[16]) {
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(m.m[i]);
}

void SetMatrix(GLint location, const Mat4& m) {
    float f[16];
    ToFloat(m, f);
    glUniformMatrix4fv(location, 1, GL_FALSE, f);
}

void DisableAttributes() {
    for (GLuint i = 0; i < 5; ++i)
        glDisableVertexAttribArray(i);
}

void Attribute(GLuint index, GLint size, size_t stride, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
}

// What one viewpoint's drawing needs besides its buffers.
struct ViewSetup {
    Mat4 view;
    Mat4 projection;
    bool perspective = false;
    double nearDepth = 0.1;
    double unit = 1.0; // stroke unit in plane units
    bool is3D = true;
};

// False only when the box lies wholly outside the view volume of a clip transform: all its
// corners beyond one of the six clip planes (with a small margin, so that rounding never
// drops a triangle that reaches into the view).
bool BoxMayBeVisible(const Mat4& clip, const float minimum[3], const float maximum[3]) {
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? maximum[0] : minimum[0];
        const double y = (i & 2) ? maximum[1] : minimum[1];
        const double z = (i & 4) ? maximum[2] : minimum[2];
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = clip.m[r] * x + clip.m[4 + r] * y + clip.m[8 + r] * z + clip.m[12 + r];
        for (int a = 0; a < 3; ++a) {
            const double margin = 1e-4 * (std::fabs(c[a]) + std::fabs(c[3])) + 1e-12;
            outside[2 * a] += c[a] < -c[3] - margin;
            outside[2 * a + 1] += c[a] > c[3] + margin;
        }
    }
    for (int count : outside)
        if (count == 8)
            return false;
    return true;
}

// Draws count indices from a byte offset of the bound index buffer; nothing when count is 0.
void DrawIndexRun(size_t offset, GLsizei count, GLint baseVertex) {
    if (count > 0)
        glDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(offset), baseVertex);
}

void DrawMeshes(const Programs& programs, const LayerBuffers& layer, const ViewSetup& setup) {
    if (!layer.meshVertices || !layer.meshIndices)
        return;
    const Program& p = programs.mesh;
    glUseProgram(p.id);
    SetMatrix(p.projection, setup.projection);
    const float light[3] = {0.3713907f, 0.7427814f, 0.5570860f};
    glUniform3fv(p.light, 1, light);
    glBindBuffer(GL_ARRAY_BUFFER, layer.meshVertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layer.meshIndices);
    DisableAttributes();
    Attribute(0, 3, sizeof(RefSceneVertex), offsetof(RefSceneVertex, position));
    Attribute(1, 3, sizeof(RefSceneVertex), offsetof(RefSceneVertex, normal));
    Attribute(2, 4, sizeof(RefSceneVertex), offsetof(RefSceneVertex, color));
    for (const MeshRange& range : layer.meshes) {
        if (!range.indexCount)
            continue;
        const Mat4 modelView = Multiply(setup.view, range.transform);
        SetMatrix(p.modelView, modelView);
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, range.normalMatrix);
        glUniform1i(p.lit, range.lit && setup.is3D ? 1 : 0);
        if (range.chunks.empty()) {
            DrawIndexRun(range.indexOffset, range.indexCount, range.baseVertex);
            continue;
        }
        // The chunks inside the view volume, neighbours in the buffer drawn as one run.
        const Mat4 clip = Multiply(setup.projection, modelView);
        size_t runOffset = 0;
        GLsizei runCount = 0;
        for (const ChunkRange& chunk : range.chunks) {
            if (!BoxMayBeVisible(clip, chunk.minimum, chunk.maximum))
                continue;
            if (runCount && runOffset + runCount * sizeof(unsigned int) == chunk.indexOffset) {
                runCount += chunk.indexCount;
                continue;
            }
            DrawIndexRun(runOffset, runCount, range.baseVertex);
            runOffset = chunk.indexOffset;
            runCount = chunk.indexCount;
        }
        DrawIndexRun(runOffset, runCount, range.baseVertex);
    }
}

// Makes a stroke or label program current with the view's matrices, projection kind, stroke
// unit and near depth.
void UsePlaneProgram(const Program& p, const ViewSetup& setup) {
    glUseProgram(p.id);
    SetMatrix(p.modelView, setup.view);
    SetMatrix(p.projection, setup.projection);
    glUniform1i(p.perspective, setup.perspective ? 1 : 0);
    glUniform1f(p.unit, static_cast<float>(setup.unit));
    glUniform1f(p.nearDepth, static_cast<float>(setup.nearDepth));
}

void DrawStrokes(const Programs& programs, GLuint buffer, GLsizei count, const ViewSetup& setup,
                 double depthBias) {
    if (!buffer || !count)
        return;
    const Program& p = programs.stroke;
    UsePlaneProgram(p, setup);
    glUniform1f(p.depthBias, static_cast<float>(depthBias));
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    DisableAttributes();
    const size_t stride = kStrokeFloats * sizeof(float);
    Attribute(0, 3, stride, 0);
    Attribute(1, 3, stride, 3 * sizeof(float));
    Attribute(2, 2, stride, 6 * sizeof(float));
    Attribute(3, 4, stride, 8 * sizeof(float));
    Attribute(4, 1, stride, 12 * sizeof(float));
    glDrawArrays(GL_TRIANGLES, 0, count);
}

void DrawLabels(const Programs& programs, const LayerBuffers& layer, const ViewSetup& setup,
                const float background[3], int blankingMode) {
    if (!layer.labels)
        return;
    const Program& p = programs.label;
    UsePlaneProgram(p, setup);
    const float box[4] = {background[0], background[1], background[2], 1.0f};
    glUniform4fv(p.color, 1, box);
    glBindBuffer(GL_ARRAY_BUFFER, layer.labels);
    DisableAttributes();
    const size_t stride = kLabelFloats * sizeof(float);
    Attribute(0, 3, stride, 0);
    Attribute(1, 2, stride, 3 * sizeof(float));
    Attribute(2, 4, stride, 5 * sizeof(float));
    for (const LabelRange& range : layer.labelRanges) {
        if (blankingMode == 1) {
            glUniform1i(p.override, 1);
            glDrawArrays(GL_TRIANGLES, range.boxFirst, 6);
        }
        glUniform1i(p.override, 0);
        if (range.glyphCount)
            glDrawArrays(GL_TRIANGLES, range.glyphFirst, range.glyphCount);
    }
}

// Integer pixel rectangle (x, y from the bottom-left) nearest to an area.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Drawing and clearing both go to the rectangle only.
void DrawInto(const PixelRect& r) {
    glViewport(r.x, r.y, r.w, r.h);
    glScissor(r.x, r.y, r.w, r.h);
}

PixelRect RoundArea(const Area& area) {
    PixelRect r;
    r.x = static_cast<int>(std::floor(area.left + 0.5));
    r.y = static_cast<int>(std::floor(area.bottom + 0.5));
    r.w = static_cast<int>(std::floor(area.left + area.width + 0.5)) - r.x;
    r.h = static_cast<int>(std::floor(area.bottom + area.height + 0.5)) - r.y;
    return r;
}

// Depth range of the 3D bounds along the view direction, widened a little.
void DepthRange(const SceneBuffers& buffers, const CameraFrame& frame, double& nearDepth,
                double& farDepth) {
    if (!buffers.hasBounds) {
        nearDepth = frame.perspective ? 0.1 : -1.0;
        farDepth = 1.0;
        return;
    }
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner{(i & 1) ? buffers.boundsMax[0] : buffers.boundsMin[0],
                    (i & 2) ? buffers.boundsMax[1] : buffers.boundsMin[1],
                    (i & 4) ? buffers.boundsMax[2] : buffers.boundsMin[2]};
        double depth = Dot(Sub(corner, frame.eye), frame.dir);
        lo = std::min(lo, depth);
        hi = std::max(hi, depth);
    }
    // The margin keeps flat or point-like scenes clear of both planes.
    double margin = 0.02 * (hi - lo) + 1e-3 * std::max({std::fabs(lo), std::fabs(hi), 1.0});
    if (frame.perspective) {
        farDepth = std::max(hi + margin, 1e-3);
        nearDepth = std::max(lo - margin, farDepth * 1e-3);
    } else {
        nearDepth = lo - margin;
        farDepth = hi + margin;
    }
}

CameraFrame FrameOf(const Zel3DViewpoint& v) {
    CameraInput input;
    ZelMathPointf o = v.GetOrigin();
    ZelMathDirectionf s = v.GetSightDirection(), d = v.GetProjectionDirection(),
                      u = v.GetUpDirection();
    input.origin = {o.x, o.y, o.z};
    input.sight = {s.x, s.y, s.z};
    input.projection = {d.x, d.y, d.z};
    input.up = {u.x, u.y, u.z};
    input.baseHalfHeight = v.GetBaseHalfHeight();
    input.zoom = v.GetZoom();
    input.perspective = v._projectionType == 1;
    return MakeCameraFrame(input);
}

// A small axis triad in the bottom-left corner of a 3D viewpoint's area.
void DrawAxisTriad(const Programs& programs, const CameraFrame& frame, const PixelRect& clip,
                   double scale) {
    int side = static_cast<int>(std::floor(48.0 * scale + 0.5));
    if (side < 8 || clip.w < side || clip.h < side)
        return;
    const RefSceneStroke axes[3] = {{{0, 0, 0}, {1, 0, 0}, {0.9f, 0.1f, 0.1f, 1}, 2.0f},
                                    {{0, 0, 0}, {0, 1, 0}, {0.1f, 0.7f, 0.1f, 1}, 2.0f},
                                    {{0, 0, 0}, {0, 0, 1}, {0.1f, 0.2f, 0.9f, 1}, 2.0f}};
    std::vector<float> data;
    for (const RefSceneStroke& axis : axes)
        PushStroke(data, axis);
    GLuint buffer = Upload(GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
    CameraFrame rotation = frame;
    rotation.eye = Scale(frame.dir, -3.0);
    ViewSetup setup;
    setup.view = ViewMatrix(rotation);
    PlaneWindow window{-1.3, 1.3, -1.3, 1.3};
    setup.projection = ProjectionMatrix(window, false, 0.1, 6.0);
    setup.perspective = false;
    setup.unit = 2.6 / side * scale;
    DrawInto(PixelRect{clip.x, clip.y, side, side});
    glDisable(GL_DEPTH_TEST);
    DrawStrokes(programs, buffer, static_cast<GLsizei>(data.size() / kStrokeFloats), setup, 0.0);
    glDeleteBuffers(1, &buffer);
}

const RefScene* SceneOf(const ZelViewpoint& viewpoint) {
    ZelBaseUnknown* scene = viewpoint.GetScene();
    if (!scene || !scene->IsAKindOf(RefScene::ClassName()))
        return nullptr;
    return static_cast<const RefScene*>(scene);
}

struct DrawingSize {
    int width = 0, height = 0;
    double scaleX = 1.0, scaleY = 1.0; // image pixels per reference pixel
};

void Draw3D(const Programs& programs, const Zel3DViewpoint& v, const RenderRequest& request,
            const DrawingSize& size) {
    Area area = ViewpointArea(v._pixelRectangle, request.referenceWidth, request.referenceHeight,
                              size.scaleX, size.scaleY);
    PixelRect port = RoundArea(area);
    if (port.w <= 0 || port.h <= 0)
        return;
    CameraFrame frame = FrameOf(v);
    PlaneWindow window = AreaWindow(frame, area.width, area.height);
    PlaneWindow sub = SubWindow(window, area.left, area.bottom, area.width, area.height, port.x,
                                port.y, port.w, port.h);
    DrawInto(port);
    glClear(GL_DEPTH_BUFFER_BIT);

    const RefScene* scene = SceneOf(v);
    if (scene) {
        SceneBuffers* buffers = BuffersFor(*scene);
        ViewSetup setup;
        setup.perspective = frame.perspective;
        double farDepth = 1.0;
        DepthRange(*buffers, frame, setup.nearDepth, farDepth);
        setup.view = ViewMatrix(frame);
        setup.projection = ProjectionMatrix(sub, frame.perspective, setup.nearDepth, farDepth);
        double unit = v.GetStrokeUnit();
        if (unit <= 0.0)
            unit = 2.0 * v.GetBaseHalfHeight() / request.referenceHeight;
        setup.unit = unit * request.drawingScale;
        const LayerBuffers& layer = buffers->layers[0];
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        DrawMeshes(programs, layer, setup);
        glDepthFunc(GL_LEQUAL);
        DrawStrokes(programs, layer.strokes, layer.strokeVertexCount, setup, 2e-5);
        glDisable(GL_DEPTH_TEST);
        DrawLabels(programs, layer, setup, request.background, request.blankingMode);
    }
    if (request.overlays)
        DrawAxisTriad(programs, frame, port, size.scaleY);
}

void Draw2D(const Programs& programs, const Zel2DViewpoint& v, const RenderRequest& request,
            const DrawingSize& size) {
    Area reference =
        ViewpointArea(v._pixelRectangle, request.referenceWidth, request.referenceHeight);
    Area area = ViewpointArea(v._pixelRectangle, request.referenceWidth, request.referenceHeight,
                              size.scaleX, size.scaleY);
    PixelRect port = RoundArea(area);
    const RefScene* scene = SceneOf(v);
    if (port.w <= 0 || port.h <= 0 || !scene)
        return;
    Frame2D frame = MakeFrame2D(v, reference.width, reference.height);
    PlaneWindow window = AreaWindow2D(frame, area.width, area.height);
    PlaneWindow sub = SubWindow(window, area.left, area.bottom, area.width, area.height, port.x,
                                port.y, port.w, port.h);
    DrawInto(port);
    glDisable(GL_DEPTH_TEST);

    SceneBuffers* buffers = BuffersFor(*scene);
    ViewSetup setup;
    setup.is3D = false;
    setup.perspective = false;
    setup.view = Identity();
    setup.projection = ProjectionMatrix(sub, false, -1.0, 1.0);
    double unit = v.GetStrokeUnit();
    if (unit <= 0.0 && request.referenceHeight > 0.0)
        unit = v.GetBaseVisibleHeight() / request.referenceHeight;
    setup.unit = unit * request.drawingScale;
    const LayerBuffers& layer = buffers->layers[1];
    DrawMeshes(programs, layer, setup);
    DrawStrokes(programs, layer.strokes, layer.strokeVertexCount, setup, 0.0);
    DrawLabels(programs, layer, setup, request.background, request.blankingMode);
}

void DrawAll(const Programs& programs, const RenderRequest& request, const DrawingSize& size) {
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, size.width, size.height);
    glClearColor(request.background[0], request.background[1], request.background[2], 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!request.viewpoints)
        return;
    glEnable(GL_SCISSOR_TEST);
    glBindVertexArray(programs.vao);
    for (int i = 1; i <= request.viewpoints->Size(); ++i) {
        auto* viewpoint = static_cast<ZelViewpoint*>((*request.viewpoints)[i]);
        if (!viewpoint)
            continue;
        if (viewpoint->IsAKindOf(Zel3DViewpoint::ClassName()))
            Draw3D(programs, *static_cast<Zel3DViewpoint*>(viewpoint), request, size);
        else if (viewpoint->IsAKindOf(Zel2DViewpoint::ClassName()))
            Draw2D(programs, *static_cast<Zel2DViewpoint*>(viewpoint), request, size);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// --- Framebuffers ----------------------------------------------------------------------------

struct Framebuffer {
    GLuint fbo = 0, color = 0, depth = 0;
};

void Free(Framebuffer& fb) {
    if (fb.fbo)
        glDeleteFramebuffers(1, &fb.fbo);
    GLuint rbs[2] = {fb.color, fb.depth};
    glDeleteRenderbuffers(2, rbs);
    fb = Framebuffer();
}

// A new renderbuffer of the bound framebuffer, stored in `buffer`.
void Attach(GLuint& buffer, GLenum attachment, GLenum format, int width, int height, int samples) {
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
}

bool Make(Framebuffer& fb, int width, int height, int samples, bool withDepth) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &fb.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    Attach(fb.color, GL_COLOR_ATTACHMENT0, GL_RGBA8, width, height, samples);
    if (withDepth)
        Attach(fb.depth, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, width, height, samples);
    bool ok = glGetError() == GL_NO_ERROR &&
              glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok)
        Free(fb);
    return ok;
}

// The last framebuffers (drawing, multisample resolve), kept for the next drawing of the same
// size and sample count: tiles and repeated drawings skip the allocation, which costs more than
// the drawing itself on a software rasterizer. Large ones are freed after each drawing.
struct CachedTarget {
    Framebuffer fb;
    int width = 0, height = 0, samples = 0;
};

CachedTarget _cached[2];
const long long kKeptPixels = 4096LL * 4096LL;

Framebuffer& CachedFramebuffer(int slot, int width, int height, int samples, bool withDepth) {
    CachedTarget& c = _cached[slot];
    if (c.fb.fbo && c.width == width && c.height == height && c.samples == samples) {
        glBindFramebuffer(GL_FRAMEBUFFER, c.fb.fbo);
        return c.fb;
    }
    Free(c.fb);
    c = CachedTarget();
    if (Make(c.fb, width, height, samples, withDepth)) {
        c.width = width;
        c.height = height;
        c.samples = samples;
    }
    return c.fb;
}

void ReleaseLargeFramebuffers() {
    for (CachedTarget& c : _cached)
        if (static_cast<long long>(c.width) * c.height > kKeptPixels) {
            Free(c.fb);
            c = CachedTarget();
        }
}

int RequestedSamples() {
    const char* text = std::getenv("ZELREF_MSAA");
    if (!text)
        return 0;
    int samples = std::atoi(text);
    if (samples <= 1)
        return 0;
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maximum);
    return std::min(samples, static_cast<int>(maximum));
}

bool ReadBack(int width, int height, unsigned char* pixels, int format) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, format == 3 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

} // namespace

bool RenderViewpoints(const RenderRequest& request, int width, int height, unsigned char* pixels,
                      int format) {
    if (!pixels || width <= 0 || height <= 0 || (format != 2 && format != 3))
        return false;
    int maxWidth = 0, maxHeight = 0;
    GetRendererLimit(maxWidth, maxHeight);
    if (width > maxWidth || height > maxHeight)
        return false;
    GlContextScope scope;
    if (!scope.IsReady())
        return false;
    Programs& programs = GetPrograms();
    if (!programs.ok)
        return false;

    DrawingSize size;
    size.width = width;
    size.height = height;
    if (request.referenceWidth > 0.0 && request.referenceHeight > 0.0) {
        size.scaleX = width / request.referenceWidth;
        size.scaleY = height / request.referenceHeight;
    }
    RenderRequest adjusted = request;
    if (adjusted.referenceWidth <= 0.0 || adjusted.referenceHeight <= 0.0) {
        adjusted.referenceWidth = width;
        adjusted.referenceHeight = height;
    }

    int samples = RequestedSamples();
    Framebuffer& target = CachedFramebuffer(0, width, height, samples, true);
    if (!target.fbo)
        return false;
    DrawAll(programs, adjusted, size);
    bool ok = true;
    if (samples > 0) {
        Framebuffer& resolved = CachedFramebuffer(1, width, height, 0, false);
        ok = resolved.fbo != 0;
        if (ok) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.fbo);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, resolved.fbo);
            ok = ReadBack(width, height, pixels, format);
        }
    } else {
        ok = ReadBack(width, height, pixels, format);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ReleaseLargeFramebuffers();
    return ok;
}

void GetRendererLimit(int& width, int& height) {
    GlLimits limits = GetGlLimits();
    width = std::min(limits.maxRenderbuffer, limits.maxViewportWidth);
    height = std::min(limits.maxRenderbuffer, limits.maxViewportHeight);
}
