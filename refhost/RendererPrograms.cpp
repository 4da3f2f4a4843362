// The renderer's shader programs (see RendererPrograms.h).
#include "RendererPrograms.h"

namespace RefRender {

namespace {

// Builds the GLSL programs that turn model-space vertices into coloured pixels. GetPrograms drives
// it on first use: Link compiles a vertex shader with the common fragment shader and looks up the
// uniforms, and the results stay in one static Programs. The stroke and label shaders project to
// the image plane, add their offset there in multiples of uUnit, then go back to the same depth,
// so size does not shrink with distance. In perspective, a label anchor or whole stroke nearer
// than uNear gets clip z 2 with w 1, which clipping discards.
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

// Alpha is written as 1 whatever the vertex colour carries. The input vColor has to match the
// output of each vertex shader in name and type, or linking fails.
const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, 1.0); }
)";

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
    // Attached shaders are only marked here and go when the program does, so the linked program is
    // unaffected.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    // The id is already set at this point, so a non-zero id does not prove a usable program; the
    // returned flag does.
    if (!ok)
        return false;
    // Locations can be queried only after a successful link; glUniform calls ignore a location of
    // -1.
    GLuint id = program.id;
    program.modelView = glGetUniformLocation(id, "uModelView");
    program.projection = glGetUniformLocation(id, "uProjection");
    program.normalMatrix = glGetUniformLocation(id, "uNormalMatrix");
    // The mesh shader normalises the normal but not this vector, so it has to be set at unit
    // length. Shade then runs from 0.35 edge-on to 1.0 facing, the same for both sides: a dot
    // product of -0.5 or 0.5 gives 0.35 + 0.65 * 0.5 = 0.675.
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

} // namespace

// Compiled once, with the context current.
Programs& GetPrograms() {
    static Programs programs;
    if (!programs.tried) {
        // Set before the attempt, so a failure is final: later calls return with ok false and do
        // not compile again.
        programs.tried = true;
        programs.ok = Link(programs.mesh, kMeshVertexShader) &&
                      Link(programs.stroke, kStrokeVertexShader) &&
                      Link(programs.label, kLabelVertexShader);
        // The core profile draws only with a vertex array object bound; this one is made even when
        // linking failed.
        glGenVertexArrays(1, &programs.vao);
    }
    return programs;
}

} // namespace RefRender
