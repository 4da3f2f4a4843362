// Import of users' models into reference scenes: the checks of meshes, the import in a child
// process with its time limit, the joined vertices of STL files, and the spatial chunks of large
// meshes.
#include "refhost/BinaryPly.h"
#include "refhost/BinaryStl.h"
#include "refhost/ImportSandbox.h"
#include "refhost/MeshChunks.h"
#include "refhost/ModelConversion.h"
#include "refhost/ModelFolderFiles.h"
#include "refhost/ModelImport.h"
#include "refhost/RefScene.h"
#include "refhost/SimpleModelFile.h"
#include "support/HostRef.h"
#include "support/TempDir.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

RefSceneVertex At(float x, float y, float z) {
    RefSceneVertex v = {};
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    return v;
}

// A grid of n x n quads in the plane z = 0, two triangles each, rows one after the other.
RefSceneMesh Grid(int n) {
    RefSceneMesh mesh;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            mesh.vertices.push_back(At(static_cast<float>(j), static_cast<float>(i), 0.0f));
    const unsigned int row = static_cast<unsigned int>(n + 1);
    for (unsigned int i = 0; i < static_cast<unsigned int>(n); ++i)
        for (unsigned int j = 0; j < static_cast<unsigned int>(n); ++j) {
            unsigned int a = i * row + j;
            mesh.indices.insert(mesh.indices.end(),
                                {a, a + 1, a + row, a + 1, a + row + 1, a + row});
        }
    return mesh;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Our meshes equal to the importer's to the bit: as many meshes, the same indices, and the
// vertices byte for byte.
void ExpectSameMeshes(const std::vector<RefSceneMesh>& ours,
                      const std::vector<RefSceneMesh>& importers) {
    ASSERT_EQ(ours.size(), importers.size());
    for (size_t m = 0; m < ours.size(); ++m) {
        EXPECT_EQ(ours[m].indices, importers[m].indices);
        ASSERT_EQ(ours[m].vertices.size(), importers[m].vertices.size());
        EXPECT_EQ(std::memcmp(ours[m].vertices.data(), importers[m].vertices.data(),
                              ours[m].vertices.size() * sizeof(RefSceneVertex)),
                  0);
    }
}

TEST(ModelImport, MeshChecksNameWhatIsWrong) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RefSceneMesh good;
    good.vertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    good.indices = {0, 1, 2};
    const struct {
        const char* name;
        std::vector<RefSceneVertex> vertices;
        std::vector<unsigned int> indices;
        const char* message; // null: accepted
    } cases[] = {
        {"good", good.vertices, good.indices, nullptr},
        {"index beyond", good.vertices, {0, 1, 99999}, "face 1 of mesh 1 names vertex 100000"},
        {"index at count", good.vertices, {0, 1, 2, 2, 1, 3}, "face 2 of mesh 1 names vertex 4"},
        {"not a triangle", good.vertices, {0, 1}, "no whole number of triangles"},
        {"nan", {At(0, 0, 0), At(nan, 0, 0), At(0, 1, 0)}, {0, 1, 2}, "vertex 2 of mesh 1"},
        {"infinity", {At(0, 0, 0), At(1, 0, 0), At(0, inf, 0)}, {0, 1, 2}, "not a finite"},
        {"no faces", good.vertices, {}, "no triangles"},
        {"no vertices", {}, {0, 0, 0}, "names vertex 1, but the mesh has 0"},
    };
    for (const auto& c : cases) {
        std::vector<RefSceneMesh> meshes(1);
        meshes[0].vertices = c.vertices;
        meshes[0].indices = c.indices;
        std::string error;
        EXPECT_EQ(CheckModelMeshes(meshes, error), c.message == nullptr) << c.name;
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        }
    }
    std::vector<RefSceneMesh> two = {good, good};
    two[1].indices[2] = 3;
    std::string error;
    EXPECT_FALSE(CheckModelMeshes(two, error));
    EXPECT_NE(error.find("of mesh 2"), std::string::npos) << error;
}

// A malformed model is refused whole with its reason, the scene left as it was; a file that
// never ends (a pipe nobody writes) is given up at the time limit.
TEST(ModelImport, RefusesMalformedModelsAndStopsAtTheTimeLimit) {
    TempDir dir("zel-import-");
    ASSERT_FALSE(dir.Path().empty());
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"index.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 99999\n",
         ""},
        {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", "not a finite number"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", "no triangles"},
        {"empty.stl", "", ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        ASSERT_TRUE(WriteFile(path, c.bytes));
        HostRef<RefScene> scene(new RefScene());
        const unsigned long long revision = scene->GetRevision();
        std::string error;
        EXPECT_EQ(scene->ImportModel(path.c_str(), DefaultModelImportSettings(), nullptr, &error),
                  0)
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        if (*c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        }
        EXPECT_TRUE(scene->Get3DLayer().meshes.empty()) << c.name;
        EXPECT_EQ(scene->GetRevision(), revision) << c.name;
    }

    const std::string fifo = dir / "never.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ModelImportSettings settings;
    settings.timeLimitSeconds = 0.5;
    std::vector<RefSceneMesh> meshes;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ImportModelFile(fifo.c_str(), settings, meshes, error));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(error.find("longer than the time limit of 0.5 s"), std::string::npos) << error;
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(meshes.empty());
}

// STL stores three vertices per triangle: they are joined, and the normals made smooth except
// across sharp edges, so a box keeps flat faces while a finely cut surface shares its vertices.
TEST(ModelImport, StlVerticesAreJoinedAndSharpEdgesKept) {
    TempDir dir("zel-import-");
    ASSERT_FALSE(dir.Path().empty());
    // The six faces of the unit cube, two triangles each, and a shallow cone of eight
    // triangles whose faces differ by a few degrees only.
    std::string box = "solid box\n";
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
    auto corner = [](const int* p) {
        return "vertex " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
               std::to_string(p[2]) + "\n";
    };
    for (const auto& f : faces)
        for (int t = 0; t < 2; ++t)
            box += "facet normal 0 0 0\nouter loop\n" + corner(f[0]) + corner(f[1 + t]) +
                   corner(f[2 + t]) + "endloop\nendfacet\n";
    box += "endsolid box\n";
    ASSERT_TRUE(WriteFile(dir / "box.stl", box));
    std::vector<RefSceneMesh> meshes;
    std::string error;
    ASSERT_TRUE(
        ImportModelFile((dir / "box.stl").c_str(), DefaultModelImportSettings(), meshes, error))
        << error;
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].indices.size(), 36u);
    EXPECT_EQ(meshes[0].vertices.size(), 24u) << "four corners per face, no more";
    for (const RefSceneVertex& v : meshes[0].vertices) {
        const float* n = v.normal;
        const float largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
        EXPECT_NEAR(largest, 1.0f, 1e-5f) << "a face normal of the box";
    }

    std::string fan = "solid fan\n";
    for (int k = 0; k < 8; ++k) {
        auto point = [](int i) {
            const double a = 0.3 * i;
            return "vertex " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) +
                   " 0\n";
        };
        fan += "facet normal 0 0 1\nouter loop\nvertex 0 0 0.1\n" + point(k) + point(k + 1) +
               "endloop\nendfacet\n";
    }
    fan += "endsolid fan\n";
    ASSERT_TRUE(WriteFile(dir / "fan.stl", fan));
    ASSERT_TRUE(
        ImportModelFile((dir / "fan.stl").c_str(), DefaultModelImportSettings(), meshes, error))
        << error;
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].vertices.size(), 10u) << "the centre and nine rim points";

    // Two triangles of a square with colours of their own (a binary STL with a colour header
    // and 15-bit face colours) share their diagonal's positions but not its vertices.
    for (const bool coloured : {false, true}) {
        std::string square = "COLOR=" + std::string(4, '\xff') + std::string(70, ' ');
        const std::uint32_t two = 2;
        square.append(reinterpret_cast<const char*>(&two), 4);
        const float corners[2][12] = {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
                                      {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
        const std::uint16_t colours[2] = {0x801f, 0xfc00};
        for (int t = 0; t < 2; ++t) {
            square.append(reinterpret_cast<const char*>(corners[t]), sizeof(corners[t]));
            const std::uint16_t attribute = coloured ? colours[t] : 0;
            square.append(reinterpret_cast<const char*>(&attribute), 2);
        }
        ASSERT_TRUE(WriteFile(dir / "square.stl", square));
        ASSERT_TRUE(ImportModelFile((dir / "square.stl").c_str(), DefaultModelImportSettings(),
                                    meshes, error))
            << error;
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0].vertices.size(), coloured ? 6u : 4u) << "coloured " << coloured;
    }
}

using Triangle = std::array<float, 9>;

// Triangles as a binary STL file: header (text, then spaces), count, then per triangle its
// normal (left zero), corners and attribute (attributes[i], or 0 beyond them).
std::string BinaryStl(const std::vector<Triangle>& triangles, const std::string& header = "",
                      const std::vector<std::uint16_t>& attributes = {}) {
    std::string bytes = header;
    bytes.resize(80, ' ');
    const std::uint32_t count = static_cast<std::uint32_t>(triangles.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (size_t i = 0; i < triangles.size(); ++i) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), sizeof(normal));
        bytes.append(reinterpret_cast<const char*>(triangles[i].data()), sizeof(float) * 9);
        const std::uint16_t attribute = i < attributes.size() ? attributes[i] : 0;
        bytes.append(reinterpret_cast<const char*>(&attribute), 2);
    }
    return bytes;
}

// A cone of n triangles whose apex lies at the smallest x of the model, base left open.
std::vector<Triangle> Cone(int n) {
    std::vector<Triangle> triangles;
    auto rim = [n](int k, int axis) {
        const double a = 2.0 * 3.14159265358979 * (k % n) / n;
        return static_cast<float>(axis == 1 ? std::cos(a) : std::sin(a));
    };
    for (int k = 0; k < n; ++k)
        triangles.push_back({-1, 0, 0, 1, rim(k, 1), rim(k, 2), 1, rim(k + 1, 1), rim(k + 1, 2)});
    return triangles;
}

// A UV sphere of rings x segments with its poles on the x axis (the first position of the
// model is a pole), the triangles at the poles fanning out from them.
std::vector<Triangle> SphereAlongX(int rings, int segments) {
    auto point = [&](int i, int j, float* p) {
        const double t = 3.14159265358979 * i / rings;
        const double a = 2.0 * 3.14159265358979 * (j % segments) / segments;
        p[0] = static_cast<float>(-std::cos(t));
        p[1] = i == 0 || i == rings ? 0.0f : static_cast<float>(std::sin(t) * std::cos(a));
        p[2] = i == 0 || i == rings ? 0.0f : static_cast<float>(std::sin(t) * std::sin(a));
    };
    std::vector<Triangle> triangles;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Triangle t;
            if (i != rings - 1) {
                point(i, j, &t[0]), point(i + 1, j, &t[3]), point(i + 1, j + 1, &t[6]);
                triangles.push_back(t);
            }
            if (i != 0) {
                point(i, j, &t[0]), point(i + 1, j + 1, &t[3]), point(i, j + 1, &t[6]);
                triangles.push_back(t);
            }
        }
    return triangles;
}

// The positions of a mesh's triangles in order.
std::vector<Triangle> TrianglesOf(const RefSceneMesh& mesh) {
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        Triangle t;
        for (size_t k = 0; k < 3; ++k)
            std::copy(mesh.vertices[mesh.indices[i + k]].position,
                      mesh.vertices[mesh.indices[i + k]].position + 3, t.begin() + 3 * k);
        triangles.push_back(t);
    }
    return triangles;
}

// Any number of corners at one position joins: a cone's apex shared by just more than the
// smoothed limit and by 100000 corners, a sphere whose poles come first. The joined mesh has the
// file's triangles in order, and every corner's normal lies within the crease angle of its face.
TEST(ModelImport, StlCornersJoinAtPointsSharedByAnyNumberOfTriangles) {
    TempDir dir("zel-import-");
    ASSERT_FALSE(dir.Path().empty());
    const struct {
        const char* name;
        std::vector<Triangle> triangles;
        size_t smoothPositions; // positions with one vertex each, all but the crowded ones
    } cases[] = {
        {"cone257.stl", Cone(257), 257},
        {"cone100000.stl", Cone(100000), 100000},
        {"pole.stl", SphereAlongX(40, 300), 39 * 300},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(dir / c.name, BinaryStl(c.triangles)));
        std::vector<RefSceneMesh> meshes;
        std::string error;
        ASSERT_TRUE(
            ImportModelFile((dir / c.name).c_str(), DefaultModelImportSettings(), meshes, error))
            << c.name << ": " << error;
        ASSERT_EQ(meshes.size(), 1u) << c.name;
        const RefSceneMesh& mesh = meshes[0];
        EXPECT_TRUE(TrianglesOf(mesh) == c.triangles) << c.name;
        // Positions other than the apex or the poles are joined into one vertex each.
        std::vector<std::array<float, 3>> positions;
        for (const RefSceneVertex& v : mesh.vertices)
            if (v.position[1] != 0.0f || v.position[2] != 0.0f)
                positions.push_back({v.position[0], v.position[1], v.position[2]});
        std::sort(positions.begin(), positions.end());
        EXPECT_EQ(positions.size(), c.smoothPositions) << c.name;
        EXPECT_EQ(std::unique(positions.begin(), positions.end()) - positions.begin(),
                  static_cast<long>(c.smoothPositions))
            << c.name;
        size_t bent = 0;
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            const float* a = mesh.vertices[mesh.indices[i]].position;
            const float* b = mesh.vertices[mesh.indices[i + 1]].position;
            const float* d = mesh.vertices[mesh.indices[i + 2]].position;
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            double f[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                           u[0] * v[1] - u[1] * v[0]};
            const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            for (size_t k = 0; k < 3; ++k) {
                const float* n = mesh.vertices[mesh.indices[i + k]].normal;
                const double along = (n[0] * f[0] + n[1] * f[1] + n[2] * f[2]) / length;
                bent += along < std::cos(30.5 * 3.14159265358979 / 180.0);
            }
        }
        EXPECT_EQ(bent, 0u) << c.name << ": corners bent beyond the crease angle";
    }
}

// Names that a model writes for other files: those that stay in its folder as written, and
// the ways out (the links among them are followed when the file is opened).
TEST(ModelImport, ReferencesStayInTheModelsFolderOrAreRefused) {
    const struct {
        const char* reference;
        bool inside;
    } cases[] = {
        {"tri.bin", true},
        {"sub/tri.bin", true},
        {"sub/../tri.bin", true},
        {"./sub//./x.png", true},
        {"..%2Fsecret", true}, // one name: the importer does not decode it
        {"../secret", false},
        {"sub/../../secret", false},
        {"sub\\..\\..\\secret", false},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"file:///etc/passwd", false},
        {"http://example.com/x.bin", false},
        {"C:\\models\\x.bin", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceStaysInside(c.reference), c.inside) << c.reference;
    EXPECT_TRUE(PathInsideFolder("/m", "/m/a/b"));
    EXPECT_TRUE(PathInsideFolder("/m", "/m"));
    EXPECT_FALSE(PathInsideFolder("/m", "/models/a"));
    EXPECT_FALSE(PathInsideFolder("/m", "/etc/passwd"));
    EXPECT_FALSE(PathInsideFolder("/m", ""));
    EXPECT_TRUE(PathInsideFolder("/", "/etc/passwd"));
}

// The importer's address space binds for big files: never beyond three quarters of the
// machine's memory (a 3 GB text STL once grew to 7.5 GiB unchecked), the product never wraps,
// and a model whose data lies in other files gets that most.
TEST(ModelImport, ImporterAddressSpaceBindsForAnyFileSize) {
    const std::uint64_t gib = std::uint64_t(1) << 30, machine = 23 * gib;
    const struct {
        std::uint64_t fileBytes;
        unsigned int multiple;
        std::uint64_t lowest, highest;
    } cases[] = {
        {0, 16, gib, gib},
        {49750384, 16, 600ull << 20, 4 * gib}, // bench's sphere STL imports in 496 MiB
        {3000000000ull, 16, machine / 4 * 3, machine / 4 * 3},
        {~std::uint64_t(0) / 2, 64, machine / 4 * 3, machine / 4 * 3},
        {640, 0, machine / 4 * 3, machine / 4 * 3},
    };
    for (const auto& c : cases) {
        const std::uint64_t allowance = ImporterAddressAllowance(c.fileBytes, c.multiple, machine);
        EXPECT_GE(allowance, c.lowest) << c.fileBytes;
        EXPECT_LE(allowance, c.highest) << c.fileBytes;
    }
    EXPECT_EQ(ImporterAddressAllowance(1000, 64, gib / 2), gib) << "the floor on a small machine";
}

// An indexed model as a binary PLY file: a wavy grid of n x rows quads of the given cell size,
// with an unused vertex at the end; with normals when asked.
std::string WavyGridPly(int n, float cell, bool normals, int rows = 0) {
    rows = rows ? rows : n;
    std::vector<float> vertices;
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = float(j) * cell, y = float(i) * cell;
            vertices.insert(vertices.end(), {x, y, 0.1f * std::sin(x * 7.0f) * std::cos(y * 5.0f)});
            if (normals)
                vertices.insert(vertices.end(), {0.0f, 0.0f, 1.0f});
        }
    vertices.insert(vertices.end(), {5.0f, 5.0f, 5.0f});
    if (normals)
        vertices.insert(vertices.end(), {0.0f, 0.0f, 1.0f});
    std::string bytes =
        "ply\nformat binary_little_endian 1.0\nelement vertex " +
        std::to_string((n + 1) * (rows + 1) + 1) +
        "\nproperty float x\nproperty float y\nproperty float z\n" +
        (normals ? "property float nx\nproperty float ny\nproperty float nz\n" : "") +
        "element face " + std::to_string(2 * n * rows) +
        "\nproperty list uchar int vertex_indices\nend_header\n";
    bytes.append(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(float));
    const int row = n + 1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < n; ++j) {
            const std::int32_t a = i * row + j;
            const std::int32_t faces[2][3] = {{a, a + 1, a + row}, {a + 1, a + row + 1, a + row}};
            for (const auto& face : faces) {
                bytes += '\3';
                bytes.append(reinterpret_cast<const char*>(face), sizeof(face));
            }
        }
    return bytes;
}

// An indexed model as PLY files are written: positions, optional normals and colours, faces of
// any size.
struct PlyModel {
    std::vector<std::array<float, 3>> positions, normals; // normals: none or one per vertex
    std::vector<std::array<unsigned char, 3>> colours;    // none or one per vertex
    std::vector<std::vector<std::int32_t>> faces;
};

// Appends value's bytes, most significant first when bigEndian.
template <typename T> void Put(std::string& bytes, T value, bool bigEndian) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (bigEndian)
        std::reverse(raw, raw + sizeof(T));
    bytes.append(raw, sizeof(T));
}

// model as a PLY file: "ascii", "binary_little_endian" or "binary_big_endian".
std::string PlyFile(const PlyModel& model, const std::string& format = "binary_little_endian") {
    std::string bytes = "ply\nformat " + format + " 1.0\nelement vertex " +
                        std::to_string(model.positions.size()) +
                        "\nproperty float x\nproperty float y\nproperty float z\n";
    if (!model.normals.empty())
        bytes += "property float nx\nproperty float ny\nproperty float nz\n";
    if (!model.colours.empty())
        bytes += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    bytes += "element face " + std::to_string(model.faces.size()) +
             "\nproperty list uchar int vertex_indices\nend_header\n";
    const bool ascii = format == "ascii", big = format == "binary_big_endian";
    for (size_t v = 0; v < model.positions.size(); ++v) {
        std::vector<float> floats(model.positions[v].begin(), model.positions[v].end());
        if (!model.normals.empty())
            floats.insert(floats.end(), model.normals[v].begin(), model.normals[v].end());
        for (float f : floats)
            ascii ? (void)(bytes += std::to_string(f) + " ") : Put(bytes, f, big);
        for (size_t c = 0; c < (model.colours.empty() ? 0 : 3); ++c)
            ascii ? (void)(bytes += std::to_string(model.colours[v][c]) + " ")
                  : Put(bytes, model.colours[v][c], big);
        if (ascii)
            bytes += "\n";
    }
    for (const auto& face : model.faces) {
        ascii ? (void)(bytes += std::to_string(face.size()))
              : Put(bytes, static_cast<unsigned char>(face.size()), big);
        for (std::int32_t index : face)
            ascii ? (void)(bytes += " " + std::to_string(index)) : Put(bytes, index, big);
        if (ascii)
            bytes += "\n";
    }
    return bytes;
}

// A wavy sheet of n x n quads (two triangles each) at height z, its faces turned up or down;
// vertices numbered from first.
void AddSheet(PlyModel& model, int n, float cell, float z, bool up) {
    const std::int32_t first = static_cast<std::int32_t>(model.positions.size()), row = n + 1;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = float(j) * cell, y = float(i) * cell;
            model.positions.push_back({x, y, z + 0.05f * std::sin(x * 9.0f) * std::cos(y * 4.0f)});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::int32_t a = first + i * row + j;
            if (up)
                model.faces.insert(model.faces.end(),
                                   {{a, a + 1, a + row}, {a + 1, a + row + 1, a + row}});
            else
                model.faces.insert(model.faces.end(),
                                   {{a, a + row, a + 1}, {a + 1, a + row, a + row + 1}});
        }
}

// A sheet folded onto itself: the second layer 5e-6 above the first, facing the other way (as
// where a thin shell's sides meet), so that its vertices lie within the importer's joining
// distance of the first layer's but never agree with them.
PlyModel FoldedSheet(int n) {
    PlyModel model;
    AddSheet(model, n, 0.01f, 0.0f, true);
    AddSheet(model, n, 0.01f, 5e-6f, false);
    return model;
}

// Two sheets side by side whose shared edge is stored twice (as at the seam of a wrapped
// surface): the copies have the same positions and smooth normals, and the importer joins them.
PlyModel SeamedSheets(int n) {
    PlyModel model;
    AddSheet(model, n, 0.01f, 0.0f, true);
    PlyModel right;
    AddSheet(right, n, 0.01f, 0.0f, true);
    const std::int32_t offset = static_cast<std::int32_t>(model.positions.size());
    for (auto p : right.positions)
        model.positions.push_back(
            {p[0] + float(n) * 0.01f, p[1], model.positions[0][2] + p[2] - right.positions[0][2]});
    for (auto face : right.faces) {
        for (std::int32_t& index : face)
            index += offset;
        model.faces.push_back(face);
    }
    // The right sheet's first column is the left sheet's last one, at the same heights.
    for (int i = 0; i <= n; ++i)
        model.positions[offset + i * (n + 1)] = model.positions[i * (n + 1) + n];
    return model;
}

// The importer's normals and vertex joining, done here where vertices lie apart, give the
// importer's own meshes to the bit (vertices near each other sharing their normals too); where
// vertices lie at one spot the importer's steps run. Each
// model is imported both ways: through ImportModelFile and with the importer's steps in full.
TEST(ModelImport, ImporterStepsDoneHereGiveTheImportersMeshes) {
    TempDir dir("zel-import-");
    ASSERT_FALSE(dir.Path().empty());
    const struct {
        const char* name;
        std::string bytes;
        bool apart;
    } cases[] = {
        {"apart.ply", WavyGridPly(120, 0.01f, false), true},
        // A long ribbon: each vertex shares its normal with its neighbours along it.
        {"ribbon.ply", WavyGridPly(30000, 0.0005f, false, 1), true},
        {"normals.ply", WavyGridPly(60, 0.02f, true), true},
        {"close.ply", WavyGridPly(120, 0.00001f, false), false},
        // Close vertices that face different ways are not joined; copies that agree are.
        {"folded.ply", PlyFile(FoldedSheet(60)), false},
        {"seamed.ply", PlyFile(SeamedSheets(40)), true},
        {"quads.off",
         "OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
         "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(WriteFile(path, c.bytes));
        std::vector<RefSceneMesh> ours;
        std::string error;
        ASSERT_TRUE(ImportModelFile(path.c_str(), DefaultModelImportSettings(), ours, error))
            << error;
        const unsigned int full = aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                  aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices |
                                  aiProcess_PreTransformVertices | aiProcess_SortByPType;
        const aiScene* scene = aiImportFile(path.c_str(), full);
        ASSERT_NE(scene, nullptr);
        std::vector<RefSceneMesh> importers;
        EXPECT_EQ(SceneVerticesLieApart(scene), c.apart);
        EXPECT_TRUE(ConvertImportedScene(scene, nullptr, MeshFinish::AsImported, importers, error));
        aiReleaseImport(scene);
        ASSERT_NO_FATAL_FAILURE(ExpectSameMeshes(ours, importers));
    }
}

// A UV ball of shared vertices as PLY files store it: a vertex at each pole, the triangles
// there fanning out from it, and quads between the rings cut in two.
PlyModel PlyBall(int rings, int segments, bool normals, bool colours) {
    PlyModel model;
    auto add = [&](double t, double a) {
        const float p[3] = {static_cast<float>(std::cos(t)),
                            static_cast<float>(std::sin(t) * std::cos(a)),
                            static_cast<float>(std::sin(t) * std::sin(a))};
        model.positions.push_back({p[0], p[1], p[2]});
        if (normals)
            model.normals.push_back({p[0], p[1], p[2]});
        if (colours)
            model.colours.push_back({static_cast<unsigned char>(128 + 127 * p[0]),
                                     static_cast<unsigned char>(model.positions.size() % 256),
                                     200});
    };
    const double pi = 3.14159265358979;
    add(0.0, 0.0);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            add(pi * i / rings, 2.0 * pi * j / segments);
    add(pi, 0.0);
    const std::int32_t last = static_cast<std::int32_t>(model.positions.size()) - 1;
    auto at = [&](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
    for (int j = 0; j < segments; ++j) {
        model.faces.push_back({0, at(1, j), at(1, j + 1)});
        for (int i = 1; i + 1 < rings; ++i) {
            model.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            model.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
        model.faces.push_back({last, at(rings - 1, j + 1), at(rings - 1, j)});
    }
    return model;
}

// model with its faces turned into quads where two triangles in a row make one, or into
// polygons of the first k triangles of a fan.
PlyModel Merged(PlyModel model, int k) {
    std::vector<std::vector<std::int32_t>> faces;
    for (size_t f = 0; f < model.faces.size(); ++f) {
        if (k == 4 && f + 1 < model.faces.size() && model.faces[f][0] == model.faces[f + 1][0] &&
            model.faces[f][2] == model.faces[f + 1][1]) {
            faces.push_back(
                {model.faces[f][0], model.faces[f][1], model.faces[f][2], model.faces[f + 1][2]});
            ++f;
        } else {
            faces.push_back(model.faces[f]);
        }
    }
    if (k > 4) // the first fan at the pole as one polygon
        faces.insert(faces.begin(), {0, 1, 2, 3, 4, 5});
    model.faces = faces;
    return model;
}

// The own readers of binary STL and PLY give the importer's meshes: each file is imported
// through ImportModelFile (the own readers where they take it) and by the importer alone, and
// the two answers must agree to the bit, or both refuse; forms the readers do not take are
// left to the importer.
TEST(ModelImport, OwnReadersGiveTheImportersMeshes) {
    TempDir dir("zel-import-");
    ASSERT_FALSE(dir.Path().empty());
    std::vector<Triangle> sphere = SphereAlongX(12, 24);
    for (size_t t = 0; t < sphere.size(); t += 5)
        for (size_t c = 1; c < 9; c += 3)
            sphere[t][c] = sphere[t][c] == 0.0f ? -0.0f : sphere[t][c]; // both zeros at the poles
    std::vector<std::uint16_t> faceColours(sphere.size(), 0);
    for (size_t t = 0; t < sphere.size(); t += 3)
        faceColours[t] = static_cast<std::uint16_t>(0x8000u | ((t * 2477u) & 0x7fffu));
    const std::string colourHeader = std::string("made by hand COLOR=") + "\xc8\x64\x32\xff";
    std::vector<Triangle> withNan = sphere;
    withNan[7][4] = std::numeric_limits<float>::quiet_NaN();
    std::string truncated = BinaryStl(sphere);
    truncated.resize(truncated.size() - 20);
    std::string beyond = BinaryStl(sphere);
    beyond[82] = 1; // 65536 more triangles than the file holds
    const std::string asciiStl = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                 "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";

    const PlyModel ball = PlyBall(16, 30, false, false);
    const PlyModel rich = PlyBall(16, 30, true, true);
    PlyModel nanBall = ball, outside = ball;
    nanBall.positions[40][2] = std::numeric_limits<float>::quiet_NaN();
    outside.faces[33][1] = static_cast<std::int32_t>(ball.positions.size());
    std::string uintIndices = PlyFile(rich);
    uintIndices.replace(uintIndices.find("list uchar int"), 14, "list uchar uint");
    std::string plyTruncated = PlyFile(ball);
    plyTruncated.resize(plyTruncated.size() - 7);
    std::string plyBeyond = PlyFile(ball);
    plyBeyond.replace(plyBeyond.find("element face "), 13, "element face 9");

    const float red[4] = {0.9f, 0.1f, 0.1f, 0.5f};
    const struct {
        const char* name;
        std::string bytes;
        bool ours;           // whether the own reader takes the file
        const char* refusal; // null: imported; else both refuse (ours with this text)
        const float* color;
    } cases[] = {
        {"plain.stl", BinaryStl(sphere), true, nullptr, nullptr},
        {"caller-colour.stl", BinaryStl(sphere), true, nullptr, red},
        {"face-colours.stl", BinaryStl(sphere, "", faceColours), true, nullptr, red},
        {"header-colour.stl", BinaryStl(sphere, colourHeader), true, nullptr, nullptr},
        {"both-colours.stl", BinaryStl(sphere, colourHeader, faceColours), true, nullptr, nullptr},
        {"solid-header.stl", BinaryStl(sphere, "solid written as binary"), true, nullptr, nullptr},
        {"ascii.stl", asciiStl, false, nullptr, nullptr},
        {"truncated.stl", truncated, false, "", nullptr},
        {"beyond.stl", beyond, false, "", nullptr},
        {"empty.stl", BinaryStl({}), false, "", nullptr},
        {"nan.stl", BinaryStl(withNan), true, "not a finite number", nullptr},
        {"ball.ply", PlyFile(ball), true, nullptr, nullptr},
        {"ball-colour.ply", PlyFile(ball), true, nullptr, red},
        {"rich.ply", PlyFile(rich), true, nullptr, red},
        {"big-endian.ply", PlyFile(rich, "binary_big_endian"), true, nullptr, nullptr},
        {"uint.ply", uintIndices, true, nullptr, nullptr},
        {"folded.ply", PlyFile(FoldedSheet(30)), true, nullptr, nullptr},
        {"seamed.ply", PlyFile(SeamedSheets(20)), true, nullptr, nullptr},
        {"quads.ply", PlyFile(Merged(rich, 4)), false, nullptr, nullptr},
        {"polygons.ply", PlyFile(Merged(ball, 6)), false, nullptr, nullptr},
        {"ascii.ply", PlyFile(rich, "ascii"), false, nullptr, nullptr},
        {"truncated.ply", plyTruncated, false, "", nullptr},
        {"beyond.ply", plyBeyond, false, "", nullptr},
        {"nan.ply", PlyFile(nanBall), true, "not a finite number", nullptr},
        {"outside.ply", PlyFile(outside), true, "names vertex", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stl = std::strstr(c.name, ".stl") != nullptr;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        RefSceneMesh read;
        bool withNormals = false;
        const ModelRead outcome =
            stl ? ReadBinaryStl(bytes, c.bytes.size(), c.color, read)
                : ReadBinaryPly(bytes, c.bytes.size(), c.color, read, withNormals);
        EXPECT_EQ(outcome, c.ours ? ModelRead::Read : ModelRead::NotMine);

        const std::string path = dir / c.name;
        ASSERT_TRUE(WriteFile(path, c.bytes));
        ModelImportSettings settings = DefaultModelImportSettings();
        settings.color = c.color;
        std::vector<RefSceneMesh> ours, importers;
        std::string ourError, importersError;
        const bool ourOk = ImportModelFile(path.c_str(), settings, ours, ourError);
        settings.inChildProcess = false;
        const bool importersOk =
            ImportModelMemory(c.bytes.data(), c.bytes.size(), stl ? "stl" : "ply", settings,
                              importers, importersError);
        EXPECT_EQ(ourOk, c.refusal == nullptr) << ourError;
        EXPECT_EQ(importersOk, c.refusal == nullptr) << importersError;
        if (c.refusal && *c.refusal) {
            EXPECT_NE(ourError.find(c.refusal), std::string::npos) << ourError;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameMeshes(ours, importers));
    }
}

// The own readers work in the caller's process only on files whose import fits a quarter of the
// memory and reads well within the time limit; larger files go to the child process.
TEST(ModelImport, OwnReadersRunHereOnlyWithinMemoryAndTime) {
    const std::uint64_t gib = 1ull << 30;
    const struct {
        unsigned int perByte;
        std::uint64_t physical;
        double limit;
        std::uint64_t highest;
    } cases[] = {
        {16, 24 * gib, 60.0, 24 * gib / 4 / 16}, // memory binds
        {16, 24 * gib, 0.0, 24 * gib / 4 / 16},  // no time limit
        {16, 24 * gib, 0.5, 8ull << 20},         // a short time limit binds
        {32, gib / 2, 60.0, gib / 8 / 32},       // a small machine
        {0, 0, 60.0, 0},                         // memory unknown: nothing here
    };
    for (const auto& c : cases) {
        const std::uint64_t largest = LargestInProcessFile(c.perByte, c.physical, c.limit);
        EXPECT_LE(largest, c.highest) << c.perByte << " " << c.limit;
        EXPECT_LE(largest * std::max(1u, c.perByte), c.physical / 4);
    }
    EXPECT_GE(LargestInProcessFile(16, 24 * gib, 60.0), 100ull << 20) << "the bench's models";
}

// Chunks hold every triangle once, in their original order within a chunk, no more than the
// chunk size each, with bounds around their vertices; small meshes stay whole.
TEST(ModelImport, ChunksCoverEveryTriangleOnceWithTheirBounds) {
    RefSceneMesh mesh = Grid(40); // 3200 triangles
    const RefSceneMesh original = mesh;
    std::vector<unsigned int>& indices = mesh.indices;
    const std::vector<RefSceneChunk> chunks = MakeMeshChunks(mesh.vertices, indices, 100);
    ASSERT_GE(chunks.size(), 32u);
    EXPECT_EQ(indices.size(), original.indices.size());
    ASSERT_EQ(mesh.vertices.size(), original.vertices.size());

    // Triangles compared by their corners' positions: the vertices are renumbered.
    auto triangleAt = [](const RefSceneMesh& m, size_t t) {
        Triangle corners;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                corners[static_cast<size_t>(3 * k + a)] = m.vertices[m.indices[t + k]].position[a];
        return corners;
    };
    std::vector<Triangle> before, after;
    for (size_t t = 0; t < original.indices.size(); t += 3)
        before.push_back(triangleAt(original, t));
    size_t next = 0;
    for (const RefSceneChunk& chunk : chunks) {
        EXPECT_EQ(chunk.firstIndex, next);
        EXPECT_LE(chunk.indexCount, 300u);
        EXPECT_GT(chunk.indexCount, 0u);
        next = chunk.firstIndex + chunk.indexCount;
        size_t previous = 0;
        for (size_t i = chunk.firstIndex; i < next; i += 3) {
            const Triangle triangle = triangleAt(mesh, i);
            after.push_back(triangle);
            size_t at = static_cast<size_t>(std::find(before.begin(), before.end(), triangle) -
                                            before.begin());
            EXPECT_TRUE(i == chunk.firstIndex || at > previous) << "order kept within a chunk";
            previous = at;
            for (size_t k = 0; k < 9; ++k) {
                EXPECT_GE(triangle[k], chunk.minimum[k % 3]);
                EXPECT_LE(triangle[k], chunk.maximum[k % 3]);
            }
        }
        // A chunk of a flat grid is a compact patch, not a strip across the whole grid.
        EXPECT_LE(chunk.maximum[0] - chunk.minimum[0], 20.0f);
        EXPECT_LE(chunk.maximum[1] - chunk.minimum[1], 20.0f);
    }
    EXPECT_EQ(next, indices.size());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);

    // The vertices follow the chunks: those of the first chunk come first.
    unsigned int firstChunkHighest = 0;
    for (size_t i = 0; i < chunks[0].indexCount; ++i)
        firstChunkHighest = std::max(firstChunkHighest, indices[i]);
    EXPECT_LT(firstChunkHighest, 3 * chunks[0].indexCount);

    RefSceneMesh small = Grid(10); // 200 triangles
    const std::vector<unsigned int> untouched = small.indices;
    EXPECT_TRUE(MakeMeshChunks(small.vertices, small.indices, 100).empty());
    EXPECT_EQ(small.indices, untouched);

    // A scene cuts its large meshes, and leaves meshes with bad indices alone.
    HostRef<RefScene> scene(new RefScene());
    RefSceneMesh large = Grid(100); // 20000 triangles
    scene->AddMesh(large);
    large.indices.back() = 999999;
    scene->AddMesh(large);
    ASSERT_EQ(scene->Get3DLayer().meshes.size(), 2u);
    EXPECT_GE(scene->Get3DLayer().meshes[0].chunks.size(), 4u);
    EXPECT_TRUE(scene->Get3DLayer().meshes[1].chunks.empty());
}

} // namespace
