// The reference host's OpenGL renderer (see Renderer.h): the drawing of each viewpoint's scene
// into its pixel rectangle. Programs, scene buffers and framebuffers have their own files.
#include "Renderer.h"

#include "GlContext.h"
#include "GlFunctions.h"
#include "RefScene.h"
#include "RendererCamera.h"
#include "RendererFramebuffer.h"
#include "RendererOutlineFont.h"
#include "RendererPrograms.h"
#include "RendererSceneBuffers.h"
#include "Viewpoint2DFrame.h"
#include "ViewpointArea.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelRawCollPV.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

using namespace RefRender;

// --- Drawing -------------------------------------------------------------------------------

void ToFloat(const Mat4& m, float out[16]) {
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(m.m[i]);
}

// Uploads to the program that is current, so glUseProgram must come first. The matrices are
// column-major like OpenGL's own, hence GL_FALSE for the transpose flag.
void SetMatrix(GLint location, const Mat4& m) {
    float f[16];
    ToFloat(m, f);
    glUniformMatrix4fv(location, 1, GL_FALSE, f);
}

// The drawing passes share one vertex array object and use different numbers of attributes:
// strokes fill indices 0 to 4, meshes and labels 0 to 2. Clearing all five first keeps a pass from
// reading through pointers that the previous pass left enabled.
void DisableAttributes() {
    for (GLuint i = 0; i < 5; ++i)
        glDisableVertexAttribArray(i);
}

// The pointer call records whichever buffer is bound to GL_ARRAY_BUFFER at that moment, so the
// vertex buffer must be bound before this is called. Stride and offset are in bytes.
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
    // Written by DepthRange for 3D scenes. The same value goes into the projection matrix and the
    // stroke and label programs, so the two must stay in step.
    double nearDepth = 0.1;
    double unit = 1.0; // stroke unit in plane units
    // False turns lighting off for every mesh, whatever its own lit flag says.
    bool is3D = true;
};

// False only when the box lies wholly outside the view volume of a clip transform: all its
// corners beyond one of the six clip planes (with a small margin, so that rounding never
// drops a triangle that reaches into the view).
bool BoxMayBeVisible(const Mat4& clip, const float minimum[3], const float maximum[3]) {
    // One counter per clip plane: left, right, bottom, top, near, far. A box is dropped when a
    // single counter reaches 8. Corners spread over several planes are not enough, because the box
    // between them may still cross the view.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    // The bits of i pick the corner: i = 5 (binary 101) takes maximum x, minimum y and maximum z.
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? maximum[0] : minimum[0];
        const double y = (i & 2) ? maximum[1] : minimum[1];
        const double z = (i & 4) ? maximum[2] : minimum[2];
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = clip.m[r] * x + clip.m[4 + r] * y + clip.m[8 + r] * z + clip.m[12 + r];
        for (int a = 0; a < 3; ++a) {
            // The comparison is made against w without dividing by it, so corners behind the eye,
            // where w is negative, need no special case. The margin grows with the coordinates,
            // and its constant part keeps it above zero when both are zero.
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

// Draws the layer's meshes from one shared vertex and one shared index buffer. Depth testing is
// left as the caller set it, which is how the same code serves the 3D layer and the painter's
// order of the 2D layer.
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
        // The normal matrix is loaded either way, but lighting needs both a lit mesh and a 3D
        // viewpoint.
        glUniform1i(p.lit, range.lit && setup.is3D ? 1 : 0);
        // A mesh without chunks has no boxes to test and is drawn whole.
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
            // Offsets are bytes and counts are indices, so the end of the run is offset + count *
            // 4 with 4-byte indices. A run of 300 indices from byte 0 ends at 1200; a visible
            // chunk starting there extends it to 600 indices. A culled chunk in between leaves a
            // gap, and the next visible chunk starts a new run.
            if (runCount && runOffset + runCount * sizeof(unsigned int) == chunk.indexOffset) {
                runCount += chunk.indexCount;
                continue;
            }
            // For the first visible chunk the run is still empty, and DrawIndexRun ignores it.
            DrawIndexRun(runOffset, runCount, range.baseVertex);
            runOffset = chunk.indexOffset;
            runCount = chunk.indexCount;
        }
        // The last run has no following chunk to flush it, so it is drawn after the loop.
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

// The count is in vertices, three to a triangle. The depth bias goes to the stroke program as a
// uniform: Draw3D passes a small one, while the 2D layer and the triad, drawn without depth
// testing, pass 0.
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
    // The offsets must match the order in which PushStroke writes a vertex: groups of 3, 3, 2, 4
    // and 1 floats, starting at floats 0, 3, 6, 8 and 12.
    Attribute(0, 3, stride, 0);
    Attribute(1, 3, stride, 3 * sizeof(float));
    Attribute(2, 2, stride, 6 * sizeof(float));
    Attribute(3, 4, stride, 8 * sizeof(float));
    Attribute(4, 1, stride, 12 * sizeof(float));
    glDrawArrays(GL_TRIANGLES, 0, count);
}

// The outline glyphs of a label filled by winding number: their fans count up (front faces) and
// down (back faces) in the stencil without touching the colour, then the cover quad paints where
// the count is not zero and clears it again for the next label.
void FillOutlineGlyphs(const LabelRange& range) {
    // The stencil must be zero here. DrawAll clears it at the start of the drawing and the cover
    // quad zeroes it after each label, so the quad has to enclose all pixels the fans touched; a
    // leftover count would show up in a later label.
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Wrapping matters because a back face may arrive first: 0 counts down to 255 and the matching
    // front face brings it back to 0. A clamping decrement would stay at 0 and end at 1, filling a
    // pixel that should be empty.
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glDrawArrays(GL_TRIANGLES, range.glyphFirst, range.glyphCount);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Inside a letter's stroke the count differs from zero and the quad is painted. In a hole, a
    // contour counted +1 and one counted -1 cancel to 0, and the background stays.
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    glDrawArrays(GL_TRIANGLES, range.coverFirst, 6);
    glDisable(GL_STENCIL_TEST);
}

// Labels are drawn one after another, box then glyphs, so where two overlap the later label's box
// also covers the earlier text. The caller turns depth testing off beforehand.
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
        // Must be reset for each label, since the box before it may have set the override.
        glUniform1i(p.override, 0);
        // A label without glyphs, such as one of blanks, still gets its box when blanking is on.
        if (!range.glyphCount)
            continue;
        // A negative coverFirst marks glyphs that need no winding count and are drawn directly as
        // triangles.
        if (range.coverFirst < 0)
            glDrawArrays(GL_TRIANGLES, range.glyphFirst, range.glyphCount);
        else
            FillOutlineGlyphs(range);
    }
}

// Integer pixel rectangle (x, y from the bottom-left) nearest to an area.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Drawing and clearing both go to the rectangle only; bandBottom is the drawing's row at the
// bottom of the framebuffer (0 unless the drawing is made in bands).
void DrawInto(const PixelRect& r, int bandBottom) {
    glViewport(r.x, r.y - bandBottom, r.w, r.h);
    glScissor(r.x, r.y - bandBottom, r.w, r.h);
}

// Rounds the edges and takes the size from their difference, so neighbouring areas meet without a
// gap or overlap. Two halves of a 101 pixel drawing are 50.5 wide: the left one covers 0 to 51,
// the right one 51 to 101. Rounding the widths on their own would give 51 + 51 = 102.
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
    // Without bounds there is nothing to enclose, but the range must still be non-empty, and in
    // perspective the near depth must be positive.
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
        // Depth is the distance from the eye along the view direction, negative behind the eye.
        // The extremes of a box lie at its corners, so eight points are enough.
        double depth = Dot(Sub(corner, frame.eye), frame.dir);
        lo = std::min(lo, depth);
        hi = std::max(hi, depth);
    }
    // The margin keeps flat or point-like scenes clear of both planes.
    double margin = 0.02 * (hi - lo) + 1e-3 * std::max({std::fabs(lo), std::fabs(hi), 1.0});
    if (frame.perspective) {
        // Perspective needs 0 < near < far. Bounds from 2 to 10 give a margin of 0.17 and a range
        // of 1.83 to 10.17. With the eye inside the scene, say -5 to 10, near would be negative
        // and becomes a thousandth of far instead: 0.01031 for far 10.31. A scene wholly behind
        // the eye gets far 0.001.
        farDepth = std::max(hi + margin, 1e-3);
        nearDepth = std::max(lo - margin, farDepth * 1e-3);
    } else {
        // A parallel projection has no singular point at the eye, so negative depths are kept and
        // geometry behind the eye is drawn too.
        nearDepth = lo - margin;
        farDepth = hi + margin;
    }
}

// Translates the viewpoint's camera into plain doubles for MakeCameraFrame, which replaces
// unusable values such as a zero direction or zoom.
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
                   double scale, int bandBottom) {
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
    DrawInto(PixelRect{clip.x, clip.y, side, side}, bandBottom);
    glDisable(GL_DEPTH_TEST);
    DrawStrokes(programs, buffer, static_cast<GLsizei>(data.size() / kStrokeFloats), setup, 0.0);
    glDeleteBuffers(1, &buffer);
}

// Checks the class before casting, and gives null for no scene or a scene of another class. Draw3D
// then still clears depth and may draw the triad, while Draw2D draws nothing.
const RefScene* SceneOf(const ZelViewpoint& viewpoint) {
    ZelBaseUnknown* scene = viewpoint.GetScene();
    if (!scene || !scene->IsAKindOf(RefScene::ClassName()))
        return nullptr;
    return static_cast<const RefScene*>(scene);
}

// What the whole drawing shares: its size, its scale and the labels' font.
struct DrawingSize {
    int width = 0, height = 0;
    double scaleX = 1.0, scaleY = 1.0; // image pixels per reference pixel
    bool outlineLabels = false;        // labels from the outline font, else the bitmap font
    int bandBottom = 0;                // the drawing's row at the framebuffer's bottom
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
    DrawInto(port, size.bandBottom);
    glClear(GL_DEPTH_BUFFER_BIT);

    const RefScene* scene = SceneOf(v);
    if (scene) {
        SceneBuffers* buffers = BuffersFor(*scene, size.outlineLabels);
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
        DrawAxisTriad(programs, frame, port, size.scaleY, size.bandBottom);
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
    DrawInto(port, size.bandBottom);
    glDisable(GL_DEPTH_TEST);

    SceneBuffers* buffers = BuffersFor(*scene, size.outlineLabels);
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
    // The scissor test also limits glClear, so it must be off for the whole drawing to be cleared.
    // The stencil is cleared here too, as FillOutlineGlyphs relies on it.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, size.width, size.height);
    glClearColor(request.background[0], request.background[1], request.background[2], 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!request.viewpoints)
        return;
    glEnable(GL_SCISSOR_TEST);
    // Attribute pointers and the index buffer binding are stored in the bound vertex array object,
    // so it has to be bound before any drawing pass sets them.
    glBindVertexArray(programs.vao);
    // The collection counts from 1. List order is drawing order, so an overlay viewpoint must come
    // after the one it covers.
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

// The fewest rows of a band before the drawing is given up.
const int kSmallestBand = 64;

// ZELREF_BAND_ROWS=N (read at every drawing): draw in bands of at most N rows even when one
// framebuffer would do, so that tests can compare banded drawings with whole ones.
int BandRowsSetting() {
    const char* text = std::getenv("ZELREF_BAND_ROWS");
    return text ? std::atoi(text) : 0;
}

} // namespace

bool RenderViewpoints(const RenderRequest& request, int width, int height, unsigned char* pixels,
                      ZelRefHost::PixelFormat format) {
    if (!pixels || width <= 0 || height <= 0 ||
        (format != ZelRefHost::PixelFormat::Rgb && format != ZelRefHost::PixelFormat::Rgba))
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
    size.outlineLabels = LabelsInOutlineFont();
    if (request.referenceWidth > 0.0 && request.referenceHeight > 0.0) {
        size.scaleX = width / request.referenceWidth;
        size.scaleY = height / request.referenceHeight;
    }
    RenderRequest adjusted = request;
    if (adjusted.referenceWidth <= 0.0 || adjusted.referenceHeight <= 0.0) {
        adjusted.referenceWidth = width;
        adjusted.referenceHeight = height;
    }

    // One framebuffer of the whole drawing, or else of bands of its rows (a multisampled
    // drawing near the largest size has more samples than one framebuffer can hold): each band
    // draws the whole drawing moved down by its first row, so its pixels are the drawing's.
    const int samples = RequestedSamples();
    int bandRows = BandRowsSetting();
    if (bandRows <= 0 || bandRows > height)
        bandRows = height;
    while (!CachedFramebuffer(0, width, bandRows, samples, true).fbo) {
        if (bandRows <= kSmallestBand) {
            ReleaseLargeFramebuffers();
            return false;
        }
        bandRows = std::max(kSmallestBand, (bandRows + 1) / 2);
    }
    const std::size_t rowBytes =
        std::size_t(width) * static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format));
    bool ok = true;
    for (int bottom = 0; ok && bottom < height; bottom += bandRows) {
        const int rows = std::min(bandRows, height - bottom);
        Framebuffer& target = CachedFramebuffer(0, width, bandRows, samples, true);
        ok = target.fbo != 0;
        if (!ok)
            break;
        size.bandBottom = bottom;
        DrawAll(programs, adjusted, size);
        ok = ReadDrawing(target, samples, width, rows, pixels + std::size_t(bottom) * rowBytes,
                         format);
    }
    ReleaseLargeFramebuffers();
    return ok;
}

void GetRendererLimit(int& width, int& height) {
    GlLimits limits = GetGlLimits();
    // The drawing needs both a renderbuffer and a viewport of its size, so the smaller limit
    // counts on each axis: 16384 and 32768 give 16384.
    width = std::min(limits.maxRenderbuffer, limits.maxViewportWidth);
    height = std::min(limits.maxRenderbuffer, limits.maxViewportHeight);
}
