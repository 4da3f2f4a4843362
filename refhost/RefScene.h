// Scenes of the reference host: what reference viewers show.
//
// A scene has a 3D layer (meshes with per-vertex colours and normals and a transform each,
// strokes, labels) drawn by 3D viewpoints, and a 2D layer (filled polygons, polylines, labels at
// z = 0) drawn by 2D viewpoints. Stroke widths, point sizes and text sizes are in stroke pixels:
// one stroke pixel is the viewpoint's stroke unit in its image plane (scaled by the support's
// drawing scale), so strokes and labels scale exactly like the geometry under any re-framing and
// a label cut by a tile edge is completed by the neighbouring tile. A consequence: zooming a
// viewpoint in makes its strokes and labels larger too, as it does its geometry; a drawing at
// k times the viewer's size shows them k times their on-screen size, whole or tiled. Labels are
// drawn on top, in order, each over an opaque box in the background colour when the support's
// blanking mode is 1.
//
// Users' models (OBJ, STL, PLY, OFF, glTF and the other formats of the importer) load into the
// 3D layer with ImportModel, checked and in a child process (see ModelImport.h). Meshes of the
// 3D layer larger than two chunks are cut into spatial chunks with bounds when they are added
// (see MeshChunks.h), so that drawings skip what lies outside their view. A scene is not safe to
// change while it is being drawn.
#ifndef REFSCENE_H
#define REFSCENE_H

#include "MeshChunks.h"
#include "host/ZelBaseUnknown.h"

#include <string>
#include <vector>

struct RefSceneVertex {
    float position[3];
    float normal[3];
    float color[4];
};

struct RefSceneMesh {
    std::vector<RefSceneVertex> vertices;
    std::vector<unsigned int> indices; // triangles
    float transform[16];               // column-major model transform
    bool lit = true;                   // false: flat per-vertex colours
    std::vector<RefSceneChunk> chunks; // empty: the mesh is drawn whole
    RefSceneMesh();
};

// A segment of width `width` stroke pixels with square caps; a == b gives a square point.
struct RefSceneStroke {
    float a[3];
    float b[3];
    float color[4];
    float width;
};

// Text from the anchor's projection: its bottom-left corner at offset (stroke pixels), each
// font pixel `size` stroke pixels wide.
struct RefSceneLabel {
    float anchor[3];
    std::string text;
    float color[4];
    float size;
    float offset[2];
};

struct RefSceneLayer {
    std::vector<RefSceneMesh> meshes;
    std::vector<RefSceneStroke> strokes;
    std::vector<RefSceneLabel> labels;
};

struct ModelImportSettings;

class RefScene : public ZelBaseUnknown {
public:
    RefScene();

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    // The built-in demo: a fine checkerboard floor with thin grid lines, coloured solids and
    // labels in 3D; a checkerboard, polylines, polygons and labels in 2D.
    static RefScene* CreateDemo();
    // A 2D drawing meant to lie over a 3D viewpoint: frame, marks and labels, no fills behind.
    static RefScene* CreateDemoOverlay();

    // 3D layer. A mesh whose indices all name its vertices is cut into chunks when it is large.
    void AddMesh(const RefSceneMesh& mesh);
    void AddMesh(RefSceneMesh&& mesh);
    // An axis-aligned box, a sphere and a cylinder (axis y) with one colour.
    void AddBox(const float centre[3], const float size[3], const float color[4]);
    void AddSphere(const float centre[3], float radius, const float color[4], int segments = 24);
    void AddCylinder(const float base[3], float radius, float height, const float color[4],
                     int segments = 24);
    void AddLine(const float a[3], const float b[3], const float color[4], float width);
    void AddPoint(const float p[3], const float color[4], float size);
    void AddLabel(const float anchor[3], const char* text, const float color[4], float size,
                  float offsetX = 0.0f, float offsetY = 0.0f);

    // 2D layer (model coordinates x, y).
    // A filled simple polygon of count points (xy pairs), triangulated by ear clipping.
    void Add2DPolygon(const float* xy, int count, const float color[4]);
    void Add2DPolyline(const float* xy, int count, const float color[4], float width,
                       bool closed = false);
    void Add2DPoint(float x, float y, const float color[4], float size);
    void Add2DLabel(float x, float y, const char* text, const float color[4], float size,
                    float offsetX = 0.0f, float offsetY = 0.0f);

    // Loads a model file into the 3D layer with the transform (column-major, null: identity);
    // vertices without colours take the material's diffuse colour, or `color` (null: grey).
    // Returns the number of meshes loaded; 0 when the file cannot be read or is malformed.
    // The import runs with the default settings (DefaultModelImportSettings).
    int ImportModel(const char* path, const float* transform = nullptr,
                    const float* color = nullptr);
    // The same with the import's settings (colour, time limit, child process); on failure the
    // scene is unchanged and error (when given) holds a one-line reason.
    int ImportModel(const char* path, const ModelImportSettings& settings, const float* transform,
                    std::string* error);

    // Puts the 3D layer through a column-major transform: mesh transforms are multiplied by it
    // from the left, stroke ends and label anchors are moved.
    void Transform3D(const float transform[16]);

    const RefSceneLayer& Get3DLayer() const { return _layer3D; }
    const RefSceneLayer& Get2DLayer() const { return _layer2D; }

    // Bounds of the 3D layer after transforms (strokes and label anchors included); false when
    // it is empty.
    bool Get3DBounds(float minimum[3], float maximum[3]) const;

    // A number unique to this scene, and one that changes with every change of its content.
    unsigned long long GetSerial() const { return _serial; }
    unsigned long long GetRevision() const { return _revision; }

protected:
    ~RefScene() override;

private:
    void Touch();

    RefSceneLayer _layer3D;
    RefSceneLayer _layer2D;
    unsigned long long _serial;
    unsigned long long _revision;
};

#endif
