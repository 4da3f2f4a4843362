// Scenes of the reference host: shapes, the demo scenes, polygon triangulation and model import.
#include "RefScene.h"

#include "ClassIdentity.h"
#include "ModelImport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Builds scenes out of three kinds of item, meshes, strokes and labels, kept in one 3D and one 2D
// layer. Solid shapes and imported models become triangle meshes and pass through AddMesh into the
// 3D layer; 2D polygons are triangulated here and go straight into the 2D layer. Lines and points
// of both layers are strokes. Whatever changes a scene ends in Touch, which gives it a fresh
// revision number. The demo scenes at the end are made only through the public methods.
std::atomic<unsigned long long> _nextSerial{1};
// One counter serves all scenes, so two scenes do not share a revision number. It is atomic
// because scenes on different threads may draw from it at once.
std::atomic<unsigned long long> _nextRevision{1};

const float kPi = 3.14159265358979f;

void SetIdentity(float m[16]) {
    // The diagonal of a 4 x 4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Copy3(float* to, const float* from) {
    std::memcpy(to, from, 3 * sizeof(float));
}
void Copy4(float* to, const float* from) {
    std::memcpy(to, from, 4 * sizeof(float));
}

RefSceneVertex MakeVertex(float x, float y, float z, float nx, float ny, float nz,
                          const float color[4]) {
    RefSceneVertex v;
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    v.normal[0] = nx, v.normal[1] = ny, v.normal[2] = nz;
    Copy4(v.color, color);
    return v;
}

// A label at anchor; a null text is an empty one.
RefSceneLabel MakeLabel(const float anchor[3], const char* text, const float color[4], float size,
                        float offsetX, float offsetY) {
    RefSceneLabel label;
    Copy3(label.anchor, anchor);
    label.text = text ? text : "";
    Copy4(label.color, color);
    label.size = size;
    label.offset[0] = offsetX;
    label.offset[1] = offsetY;
    return label;
}

void AddQuad(RefSceneMesh& mesh, const RefSceneVertex& a, const RefSceneVertex& b,
             const RefSceneVertex& c, const RefSceneVertex& d) {
    // Taken before the corners are appended, so the new indices point at them: with 8 vertices
    // present the quad becomes 8, 9, 10 and 8, 10, 11. The cut runs from a to c and both triangles
    // keep the winding of a, b, c, d.
    unsigned int base = static_cast<unsigned int>(mesh.vertices.size());
    mesh.vertices.push_back(a);
    mesh.vertices.push_back(b);
    mesh.vertices.push_back(c);
    mesh.vertices.push_back(d);
    const unsigned int order[6] = {0, 1, 2, 0, 2, 3};
    for (unsigned int i : order)
        mesh.indices.push_back(base + i);
}

// Twice the signed area of triangle (a, b, c).
double Cross2(const double* a, const double* b, const double* c) {
    // Positive when a, b, c run counter-clockwise, zero when they lie on one line: (0,0), (1,0),
    // (0,1) gives 1 * 1 - 0 * 0 = 1.
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Expects a, b, c counter-clockwise. Points on an edge or a corner count as inside, so a vertex
// that merely touches a candidate ear blocks it.
bool InsideTriangle(const double* p, const double* a, const double* b, const double* c) {
    return Cross2(a, b, p) >= 0.0 && Cross2(b, c, p) >= 0.0 && Cross2(c, a, p) >= 0.0;
}

// Ear clipping of a simple polygon; triangles as index triples into points.
std::vector<unsigned int> Triangulate(const std::vector<double>& xy) {
    std::vector<unsigned int> triangles;
    int n = static_cast<int>(xy.size() / 2);
    if (n < 3)
        return triangles;
    std::vector<int> ring(static_cast<size_t>(n));
    double area = 0.0;
    for (int i = 0; i < n; ++i) {
        ring[static_cast<size_t>(i)] = i;
        int j = (i + 1) % n;
        // Shoelace sum, twice the signed area. The unit square (0,0), (1,0), (1,1), (0,1) adds up
        // 0 + 1 + 1 + 0 = 2, positive for counter-clockwise.
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    // The corner tests below read a positive Cross2 as convex, which holds only for a
    // counter-clockwise ring. Reversing the ring and not the points keeps the returned indices
    // valid for the caller's order, and all triangles come out counter-clockwise.
    if (area < 0.0)
        std::reverse(ring.begin(), ring.end());
    int guard = 0;
    // Each round either removes one corner or ends the loop, so n corners take at most n - 3 clips
    // before three remain.
    while (ring.size() > 3 && guard < 4 * n * n) {
        ++guard;
        bool clipped = false;
        size_t m = ring.size();
        for (size_t i = 0; i < m; ++i) {
            int ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            const double* a = &xy[2 * ia];
            const double* b = &xy[2 * ib];
            const double* c = &xy[2 * ic];
            // A reflex corner, or one in line with its neighbours, cannot be the tip of an ear.
            if (Cross2(a, b, c) <= 0.0)
                continue;
            bool ear = true;
            for (size_t k = 0; k < m && ear; ++k) {
                int ik = ring[k];
                // The ear's own corners lie on its boundary and would block it. They are told
                // apart by index, so another vertex with the same coordinates as a corner still
                // blocks.
                if (ik == ia || ik == ib || ik == ic)
                    continue;
                ear = !InsideTriangle(&xy[2 * ik], a, b, c);
            }
            if (!ear)
                continue;
            triangles.insert(triangles.end(),
                             {static_cast<unsigned int>(ia), static_cast<unsigned int>(ib),
                              static_cast<unsigned int>(ic)});
            // Only the tip leaves the ring; its two neighbours become adjacent. Since m and the
            // positions are stale after the erase, the scan stops and starts again from the front.
            ring.erase(ring.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped)
            break; // not simple: leave the rest out rather than draw wrong triangles
    }
    // Three remaining corners are the last triangle, and a polygon of three points comes here
    // directly. A larger remainder means that clipping got stuck.
    if (ring.size() == 3)
        triangles.insert(triangles.end(),
                         {static_cast<unsigned int>(ring[0]), static_cast<unsigned int>(ring[1]),
                          static_cast<unsigned int>(ring[2])});
    return triangles;
}

// Matrices are column by column, with the translation in m[12] to m[14]; the bottom row is not
// used, so there is no perspective division. out must not be p itself, because all of p is read
// again for each row.
void TransformPoint(const float m[16], const float p[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

void Grow(float minimum[3], float maximum[3], const float p[3]) {
    for (int i = 0; i < 3; ++i) {
        minimum[i] = std::min(minimum[i], p[i]);
        maximum[i] = std::max(maximum[i], p[i]);
    }
}

} // namespace

RefSceneMesh::RefSceneMesh() {
    // With the identity, a mesh that nobody transforms keeps its vertices at their own
    // coordinates.
    SetIdentity(transform);
}

// Both counters hand out their old value, so numbering starts at 1.
RefScene::RefScene() : _serial(_nextSerial++), _revision(_nextRevision++) {}

RefScene::~RefScene() = default;

REF_CLASS_IDENTITY(RefScene, ZelBaseUnknown)

void RefScene::Touch() {
    // Draws from the shared counter instead of adding one to its own number: with two new scenes
    // at revisions 1 and 2, touching the first gives it 3.
    _revision = _nextRevision++;
}

void RefScene::AddMesh(const RefSceneMesh& mesh) {
    // The explicit temporary selects the moving overload; passing mesh itself would call this same
    // overload again without end.
    AddMesh(RefSceneMesh(mesh));
}

// Stores the mesh even when its indices are not valid, but then without chunks. Valid means whole
// triangles with each index below the vertex count: 4 vertices allow 0 to 3. A mesh with no
// indices passes this test.
void RefScene::AddMesh(RefSceneMesh&& mesh) {
    const size_t count = mesh.vertices.size();
    const bool valid =
        mesh.indices.size() % 3 == 0 && std::all_of(mesh.indices.begin(), mesh.indices.end(),
                                                    [count](unsigned int i) { return i < count; });
    // Chunks that came along with the caller's mesh may describe other geometry, so they are
    // dropped and made anew. This has to happen before the move, which takes the vertices and
    // indices away.
    mesh.chunks.clear();
    if (valid)
        mesh.chunks = MakeMeshChunks(mesh.vertices, mesh.indices);
    _layer3D.meshes.push_back(std::move(mesh));
    Touch();
}

// c is the centre and s the full edge lengths, halved below because the corners are placed from
// the centre outwards.
void RefScene::AddBox(const float c[3], const float s[3], const float color[4]) {
    RefSceneMesh mesh;
    float h[3] = {s[0] * 0.5f, s[1] * 0.5f, s[2] * 0.5f};
    // Each face: normal axis, sign; corners counter-clockwise seen from outside.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // Taking the next two axes in cyclic order makes axis, u, v right-handed, for example
            // x with y and z. The corner order below relies on that.
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float side = static_cast<float>(sign);
            float n[3] = {0, 0, 0};
            n[axis] = side;
            RefSceneVertex corners[4];
            const float du[4] = {-1, 1, 1, -1}, dv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = c[axis] + side * h[axis];
                // On the negative side u is mirrored. Without the factor the corners of that face
                // would run clockwise seen from outside.
                p[u] = c[u] + du[k] * h[u] * side;
                p[v] = c[v] + dv[k] * h[v];
                corners[k] = MakeVertex(p[0], p[1], p[2], n[0], n[1], n[2], color);
            }
            // Faces share no vertices, since each needs its own flat normal: 6 faces give 24
            // vertices and 36 indices.
            AddQuad(mesh, corners[0], corners[1], corners[2], corners[3]);
        }
    }
    AddMesh(mesh);
}

// A grid of rings and columns with its poles on the y axis. 32 segments make 16 rings, so 17 rows
// of 33 vertices, 561 in all. The minimum of 4 segments leaves two rings, the fewest that have a
// row between the poles.
void RefScene::AddSphere(const float c[3], float radius, const float color[4], int segments) {
    segments = std::max(segments, 4);
    RefSceneMesh mesh;
    int rings = segments / 2;
    for (int i = 0; i <= rings; ++i) {
        float theta = kPi * static_cast<float>(i) / static_cast<float>(rings);
        // The last column repeats the first at the seam, so the index j + 1 below never has to
        // wrap around.
        for (int j = 0; j <= segments; ++j) {
            float phi = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta);
            float nz = std::sin(theta) * std::sin(phi);
            mesh.vertices.push_back(MakeVertex(c[0] + radius * nx, c[1] + radius * ny,
                                               c[2] + radius * nz, nx, ny, nz, color));
        }
    }
    unsigned int row = static_cast<unsigned int>(segments + 1);
    for (unsigned int i = 0; i < static_cast<unsigned int>(rings); ++i)
        for (unsigned int j = 0; j < static_cast<unsigned int>(segments); ++j) {
            // a and a + 1 are neighbours in one row, b and b + 1 lie below them in the next. At
            // each pole one row shrinks to a point, which leaves one of the two triangles with
            // practically no area.
            unsigned int a = i * row + j, b = a + row;
            mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    AddMesh(mesh);
}

// base is the centre of the bottom disc and the axis runs along y. Each segment adds 10 vertices
// and 12 indices, so 32 segments make 320 and 384.
void RefScene::AddCylinder(const float base[3], float radius, float height, const float color[4],
                           int segments) {
    segments = std::max(segments, 3);
    RefSceneMesh mesh;
    for (int j = 0; j < segments; ++j) {
        float p0 = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
        float p1 = 2.0f * kPi * static_cast<float>(j + 1) / static_cast<float>(segments);
        float x0 = std::cos(p0), z0 = std::sin(p0), x1 = std::cos(p1), z1 = std::sin(p1);
        float bx = base[0], by = base[1], bz = base[2], r = radius, top = by + height;
        // The side normals point away from the axis and differ between the two edges, so
        // neighbouring segments agree on the normal along their common edge.
        AddQuad(mesh, MakeVertex(bx + r * x0, by, bz + r * z0, x0, 0, z0, color),
                MakeVertex(bx + r * x0, top, bz + r * z0, x0, 0, z0, color),
                MakeVertex(bx + r * x1, top, bz + r * z1, x1, 0, z1, color),
                MakeVertex(bx + r * x1, by, bz + r * z1, x1, 0, z1, color));
        // Caps as fans around the axis.
        unsigned int k = static_cast<unsigned int>(mesh.vertices.size());
        mesh.vertices.push_back(MakeVertex(bx, top, bz, 0, 1, 0, color));
        // The rim points are added again because the caps need vertical normals. The top lists x1
        // before x0 and the bottom x0 before x1, so that both caps wind counter-clockwise seen
        // from outside.
        mesh.vertices.push_back(MakeVertex(bx + r * x1, top, bz + r * z1, 0, 1, 0, color));
        mesh.vertices.push_back(MakeVertex(bx + r * x0, top, bz + r * z0, 0, 1, 0, color));
        mesh.vertices.push_back(MakeVertex(bx, by, bz, 0, -1, 0, color));
        mesh.vertices.push_back(MakeVertex(bx + r * x0, by, bz + r * z0, 0, -1, 0, color));
        mesh.vertices.push_back(MakeVertex(bx + r * x1, by, bz + r * z1, 0, -1, 0, color));
        mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + 2, k + 3, k + 4, k + 5});
    }
    AddMesh(mesh);
}

void RefScene::AddLine(const float a[3], const float b[3], const float color[4], float width) {
    RefSceneStroke stroke;
    Copy3(stroke.a, a);
    Copy3(stroke.b, b);
    Copy4(stroke.color, color);
    stroke.width = width;
    _layer3D.strokes.push_back(stroke);
    Touch();
}

void RefScene::AddPoint(const float p[3], const float color[4], float size) {
    // A point is a stroke of zero length whose width is the point's size, so code that handles
    // strokes must accept equal ends.
    AddLine(p, p, color, size);
}

void RefScene::AddLabel(const float anchor[3], const char* text, const float color[4], float size,
                        float offsetX, float offsetY) {
    _layer3D.labels.push_back(MakeLabel(anchor, text, color, size, offsetX, offsetY));
    Touch();
}

// Null or fewer than three points change nothing, not even the revision. A polygon that cannot be
// fully triangulated is still stored, with the triangles found so far.
void RefScene::Add2DPolygon(const float* xy, int count, const float color[4]) {
    if (!xy || count < 3)
        return;
    std::vector<double> points(xy, xy + 2 * count);
    RefSceneMesh mesh;
    mesh.lit = false;
    for (int i = 0; i < count; ++i)
        mesh.vertices.push_back(MakeVertex(xy[2 * i], xy[2 * i + 1], 0, 0, 0, 1, color));
    // Triangulate's indices refer to the points in the caller's order, the order in which the
    // vertices were just added, so they serve unchanged.
    mesh.indices = Triangulate(points);
    // Bypasses AddMesh, which would put the mesh into the 3D layer; no chunks are made for it.
    _layer2D.meshes.push_back(mesh);
    Touch();
}

void RefScene::Add2DPolyline(const float* xy, int count, const float color[4], float width,
                             bool closed) {
    if (!xy || count < 2)
        return;
    // Four points give three segments, or four when closed; the modulo below then leads from the
    // last point back to the first.
    int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        int j = (i + 1) % count;
        RefSceneStroke stroke;
        stroke.a[0] = xy[2 * i], stroke.a[1] = xy[2 * i + 1], stroke.a[2] = 0.0f;
        stroke.b[0] = xy[2 * j], stroke.b[1] = xy[2 * j + 1], stroke.b[2] = 0.0f;
        Copy4(stroke.color, color);
        stroke.width = width;
        _layer2D.strokes.push_back(stroke);
    }
    Touch();
}

void RefScene::Add2DPoint(float x, float y, const float color[4], float size) {
    RefSceneStroke stroke;
    // Equal ends mark a point, as in AddPoint.
    stroke.a[0] = stroke.b[0] = x;
    stroke.a[1] = stroke.b[1] = y;
    stroke.a[2] = stroke.b[2] = 0.0f;
    Copy4(stroke.color, color);
    stroke.width = size;
    _layer2D.strokes.push_back(stroke);
    Touch();
}

void RefScene::Add2DLabel(float x, float y, const char* text, const float color[4], float size,
                          float offsetX, float offsetY) {
    const float anchor[3] = {x, y, 0.0f};
    _layer2D.labels.push_back(MakeLabel(anchor, text, color, size, offsetX, offsetY));
    Touch();
}

// Passes no place for an error text, so a failure shows only as 0.
int RefScene::ImportModel(const char* path, const float* transform, const float* color) {
    ModelImportSettings settings = DefaultModelImportSettings();
    settings.color = color;
    return ImportModel(path, settings, transform, nullptr);
}

// Returns the number of meshes added. A file that loads but holds none also returns 0; error is
// written only on failure, so a caller who must tell the two apart should clear it first.
int RefScene::ImportModel(const char* path, const ModelImportSettings& settings,
                          const float* transform, std::string* error) {
    std::vector<RefSceneMesh> meshes;
    std::string reason;
    // All meshes are read into a local list first, so a failed import leaves the scene and its
    // revision as they were.
    if (!ImportModelFile(path, settings, meshes, reason)) {
        if (error)
            *error = reason;
        return 0;
    }
    for (RefSceneMesh& mesh : meshes) {
        // The given matrix replaces the mesh's own transform and is not multiplied with it.
        if (transform)
            std::memcpy(mesh.transform, transform, sizeof(mesh.transform));
        AddMesh(std::move(mesh));
    }
    // Moving the meshes out empties the elements but not the list, so its size is still the count.
    return static_cast<int>(meshes.size());
}

// Applies m on top of what is there, so repeated calls accumulate. Meshes change only their
// matrix, while strokes and labels have none and get new coordinates. Stroke widths, label sizes
// and the 2D layer stay as they are.
void RefScene::Transform3D(const float m[16]) {
    for (RefSceneMesh& mesh : _layer3D.meshes) {
        float product[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                float sum = 0.0f;
                // Entry of m times the old transform, column by column. A mesh shifted by 1 along
                // x and then scaled by 2 gets 2 * 1 = 2 in entry 12. The product is built aside
                // because old entries are still needed.
                for (int k = 0; k < 4; ++k)
                    sum += m[k * 4 + r] * mesh.transform[c * 4 + k];
                product[c * 4 + r] = sum;
            }
        std::memcpy(mesh.transform, product, sizeof(product));
    }
    for (RefSceneStroke& s : _layer3D.strokes) {
        float a[3], b[3];
        TransformPoint(m, s.a, a);
        TransformPoint(m, s.b, b);
        Copy3(s.a, a);
        Copy3(s.b, b);
    }
    for (RefSceneLabel& l : _layer3D.labels) {
        float p[3];
        TransformPoint(m, l.anchor, p);
        Copy3(l.anchor, p);
    }
    Touch();
}

// Covers vertices, stroke ends and label anchors, but not stroke widths or text extents. With
// nothing in the 3D layer it returns false and the limits keep their inverted start values, so
// check the result before using them.
bool RefScene::Get3DBounds(float minimum[3], float maximum[3]) const {
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        // The box starts inside out, so the first point sets both limits.
        minimum[i] = 1e30f;
        maximum[i] = -1e30f;
    }
    for (const RefSceneMesh& mesh : _layer3D.meshes)
        for (const RefSceneVertex& v : mesh.vertices) {
            float p[3];
            // Only mesh vertices need a matrix here; Transform3D has already written its effect
            // into strokes and labels.
            TransformPoint(mesh.transform, v.position, p);
            Grow(minimum, maximum, p);
            any = true;
        }
    for (const RefSceneStroke& s : _layer3D.strokes) {
        Grow(minimum, maximum, s.a);
        Grow(minimum, maximum, s.b);
        any = true;
    }
    for (const RefSceneLabel& l : _layer3D.labels) {
        Grow(minimum, maximum, l.anchor);
        any = true;
    }
    return any;
}

namespace {

void AddDemoFloor(RefScene& scene) {
    const float light[4] = {0.86f, 0.86f, 0.82f, 1.0f};
    const float dark[4] = {0.22f, 0.28f, 0.36f, 1.0f};
    // 24 cells of 0.5 starting at -6 end at 6. The lines below use -start as the far edge, so the
    // floor must stay centred on the origin.
    const int cells = 24;
    const float size = 0.5f, start = -6.0f;
    RefSceneMesh floor;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const float* c = ((i + j) % 2) ? dark : light;
            float x0 = start + static_cast<float>(i) * size, x1 = x0 + size;
            float z0 = start + static_cast<float>(j) * size, z1 = z0 + size;
            AddQuad(floor, MakeVertex(x0, 0, z0, 0, 1, 0, c), MakeVertex(x0, 0, z1, 0, 1, 0, c),
                    MakeVertex(x1, 0, z1, 0, 1, 0, c), MakeVertex(x1, 0, z0, 0, 1, 0, c));
        }
    scene.AddMesh(floor);
    // Thin grid lines every two cells, just above the floor.
    const float line[4] = {0.9f, 0.35f, 0.1f, 1.0f};
    for (int k = 0; k <= cells; k += 2) {
        float t = start + static_cast<float>(k) * size;
        float a[3] = {t, 0.004f, start}, b[3] = {t, 0.004f, -start};
        scene.AddLine(a, b, line, 1.0f);
        float c[3] = {start, 0.004f, t}, d[3] = {-start, 0.004f, t};
        scene.AddLine(c, d, line, 1.0f);
    }
}

void AddDemoSolids(RefScene& scene) {
    const float red[4] = {0.85f, 0.15f, 0.12f, 1.0f};
    const float green[4] = {0.15f, 0.7f, 0.25f, 1.0f};
    const float blue[4] = {0.2f, 0.35f, 0.9f, 1.0f};
    const float yellow[4] = {0.95f, 0.8f, 0.1f, 1.0f};
    const float violet[4] = {0.6f, 0.25f, 0.75f, 1.0f};
    // Half of the height 1.5 is 0.75, so the box stands on the floor and ends at 1.5. The small
    // box further down, centred at 1.9 with half height 0.4, rests on it and ends at 2.3.
    const float boxCentre[3] = {-2.5f, 0.75f, -1.0f}, boxSize[3] = {1.5f, 1.5f, 1.5f};
    scene.AddBox(boxCentre, boxSize, red);
    const float towerCentre[3] = {3.5f, 1.5f, -3.0f}, towerSize[3] = {0.6f, 3.0f, 0.6f};
    scene.AddBox(towerCentre, towerSize, violet);
    const float sphereCentre[3] = {2.0f, 1.0f, 1.0f};
    scene.AddSphere(sphereCentre, 1.0f, green, 32);
    const float cylinderBase[3] = {-1.0f, 0.0f, 3.0f};
    scene.AddCylinder(cylinderBase, 0.6f, 2.0f, blue, 32);
    const float smallCentre[3] = {-2.5f, 1.9f, -1.0f}, smallSize[3] = {0.8f, 0.8f, 0.8f};
    scene.AddBox(smallCentre, smallSize, yellow);
}

void AddDemoMarks(RefScene& scene) {
    // The axes lie at 0.01, above the grid lines at 0.004.
    const float o[3] = {0, 0.01f, 0}, x[3] = {2, 0.01f, 0}, y[3] = {0, 2, 0}, z[3] = {0, 0.01f, 2};
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 0.6f, 0, 1}, blue[4] = {0, 0, 1, 1};
    scene.AddLine(o, x, red, 3.0f);
    scene.AddLine(o, y, green, 3.0f);
    scene.AddLine(o, z, blue, 3.0f);
    const float black[4] = {0, 0, 0, 1};
    const float corner[3] = {-6, 0.01f, -6}, tip[3] = {3.5f, 3.0f, -3.0f};
    scene.AddPoint(corner, black, 6.0f);
    scene.AddPoint(tip, black, 5.0f);
    // These anchors repeat the tops of the solids in AddDemoSolids, such as 2.3 for the stacked
    // boxes and 3.0 for the tower; move them together.
    const float boxTop[3] = {-2.5f, 2.3f, -1.0f}, sphereTop[3] = {2.0f, 2.0f, 1.0f};
    const float cylinderTop[3] = {-1.0f, 2.0f, 3.0f};
    scene.AddLabel(boxTop, "BOX", black, 2.0f, -17.0f, 4.0f);
    scene.AddLabel(sphereTop, "Sphere", black, 1.0f, -18.0f, 4.0f);
    scene.AddLabel(cylinderTop, "Cylinder", black, 1.0f, -24.0f, 4.0f);
    scene.AddLabel(o, "O (0,0,0)", black, 1.0f, 3.0f, 3.0f);
    scene.AddLabel(tip, "tower", black, 1.0f, 4.0f, -3.0f);
}

} // namespace

RefScene* RefScene::CreateDemo() {
    RefScene* scene = new (std::nothrow) RefScene();
    if (!scene)
        return nullptr;
    AddDemoFloor(*scene);
    AddDemoSolids(*scene);
    AddDemoMarks(*scene);

    // 2D layer: checkerboard, grid, polylines, polygons and labels.
    const float light[4] = {0.92f, 0.92f, 0.88f, 1.0f}, dark[4] = {0.7f, 0.78f, 0.86f, 1.0f};
    for (int i = -8; i < 8; ++i)
        for (int j = -5; j < 5; ++j) {
            float q[8] = {float(i),     float(j),     float(i + 1), float(j),
                          float(i + 1), float(j + 1), float(i),     float(j + 1)};
            // The lowest bit tells odd from even for negative sums as well, such as -8 - 5 = -13.
            scene->Add2DPolygon(q, 4, ((i + j) & 1) ? dark : light);
        }
    const float grid[4] = {0.3f, 0.3f, 0.35f, 1.0f};
    for (int i = -8; i <= 8; i += 2) {
        float v[4] = {float(i), -5.0f, float(i), 5.0f};
        scene->Add2DPolyline(v, 2, grid, 1.0f);
    }
    for (int j = -4; j <= 4; j += 2) {
        float h[4] = {-8.0f, float(j), 8.0f, float(j)};
        scene->Add2DPolyline(h, 2, grid, 1.0f);
    }
    std::vector<float> wave;
    // 64 steps make 65 points from x = -7.5 to 7.5; the count passed to Add2DPolyline below has to
    // match.
    for (int k = 0; k <= 64; ++k) {
        float x = -7.5f + 15.0f * static_cast<float>(k) / 64.0f;
        wave.push_back(x);
        wave.push_back(2.5f * std::sin(x * 1.3f));
    }
    const float red[4] = {0.85f, 0.1f, 0.1f, 1.0f};
    scene->Add2DPolyline(wave.data(), 65, red, 2.0f);
    std::vector<float> star;
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, starting straight up, alternate between radius 2.2 and
        // 0.9. The outline is concave, so it exercises the ear clipping, which yields 8 triangles.
        float a = kPi * 0.5f + kPi * static_cast<float>(k) / 5.0f, r = (k % 2) ? 0.9f : 2.2f;
        star.push_back(-4.0f + r * std::cos(a));
        star.push_back(-2.0f + r * std::sin(a));
    }
    const float gold[4] = {0.95f, 0.7f, 0.05f, 1.0f}, navy[4] = {0.1f, 0.15f, 0.5f, 1.0f};
    scene->Add2DPolygon(star.data(), 10, gold);
    scene->Add2DPolyline(star.data(), 10, navy, 1.5f, true);
    const float tri[6] = {3.0f, -4.0f, 6.5f, -4.0f, 4.5f, -1.0f};
    const float teal[4] = {0.1f, 0.6f, 0.6f, 1.0f}, black[4] = {0, 0, 0, 1};
    scene->Add2DPolygon(tri, 3, teal);
    scene->Add2DPoint(0.0f, 0.0f, black, 5.0f);
    scene->Add2DLabel(0.0f, 0.0f, "origin", black, 1.0f, 4.0f, 4.0f);
    scene->Add2DLabel(-7.5f, 4.2f, "2D DRAWING", navy, 2.0f);
    scene->Add2DLabel(4.0f, -4.8f, "triangle", black, 1.0f);
    return scene;
}

// Fills only the 2D layer, so Get3DBounds returns false for this scene.
RefScene* RefScene::CreateDemoOverlay() {
    RefScene* scene = new (std::nothrow) RefScene();
    if (!scene)
        return nullptr;
    const float frame[10] = {-6.5f, -4.5f, 6.5f, -4.5f, 6.5f, 4.5f, -6.5f, 4.5f};
    const float magenta[4] = {0.8f, 0.0f, 0.6f, 1.0f}, black[4] = {0, 0, 0, 1};
    scene->Add2DPolyline(frame, 4, magenta, 2.0f, true);
    const float h[4] = {-0.6f, 0.0f, 0.6f, 0.0f}, v[4] = {0.0f, -0.6f, 0.0f, 0.6f};
    scene->Add2DPolyline(h, 2, magenta, 1.0f);
    scene->Add2DPolyline(v, 2, magenta, 1.0f);
    // These corners run clockwise, with an area sum of -1, so Triangulate reverses its ring and
    // returns 2, 1, 0.
    const float corner[6] = {-6.5f, 4.5f, -5.5f, 4.5f, -6.5f, 3.5f};
    scene->Add2DPolygon(corner, 3, magenta);
    scene->Add2DLabel(-6.2f, -4.2f, "OVERLAY 2D", black, 2.0f);
    scene->Add2DLabel(0.0f, 0.0f, "centre", magenta, 1.0f, 3.0f, 3.0f);
    return scene;
}
