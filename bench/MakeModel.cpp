// zelmakemodel: writes the heavy models of the benchmark.
//
//   zelmakemodel sphere TRIANGLES OUT.stl   a UV sphere of about TRIANGLES triangles, binary STL
//   zelmakemodel tube TRIANGLES OUT.ply     a long thin coiled tube, binary PLY with indexed faces
//   zelmakemodel ball TRIANGLES OUT.ply     a UV sphere of about TRIANGLES triangles, binary PLY
//                                           with indexed faces (one vertex at each pole)
//
// The shapes are made, not read from anywhere, so the benchmark needs no stored model.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes one synthetic mesh per run. The entry point checks the triangle count and the shape name,
// then passes the path to one of two writers, which compute the geometry from sines and cosines.
// The sphere repeats its corner points in each facet record, while the tube writes a shared vertex
// table followed by index triples. Both formats state their element counts ahead of the data, so
// those counts must match exactly what the loops emit.
const double kPi = 3.14159265358979323846;

// Put writes the three floats as one 12-byte block in both formats, so the order and type of the
// fields are part of the file layout.
struct Point {
    float x, y, z;
};

Point Sphere(double theta, double phi) {
    return {static_cast<float>(std::sin(theta) * std::cos(phi)),
            static_cast<float>(std::cos(theta)),
            static_cast<float>(std::sin(theta) * std::sin(phi))};
}

void Put(std::FILE* out, const Point& p) {
    std::fwrite(&p, sizeof(float), 3, out);
}

// The face normal of a, b, c.
Point Normal(const Point& a, const Point& b, const Point& c) {
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Corners that coincide or lie on one line span no area; the zero vector avoids a division by
    // zero.
    if (length <= 0.0)
        return {0, 0, 0};
    return {static_cast<float>(nx / length), static_cast<float>(ny / length),
            static_cast<float>(nz / length)};
}

// One binary STL facet takes 50 bytes without padding: 12 for the normal, 36 for the corners, 2
// for the attribute field.
void Triangle(std::FILE* out, const Point& a, const Point& b, const Point& c) {
    Put(out, Normal(a, b, c));
    Put(out, a);
    Put(out, b);
    Put(out, c);
    const std::uint16_t attributes = 0;
    std::fwrite(&attributes, sizeof(attributes), 1, out);
}

// Rings x segments quads, two triangles each, less the degenerate ones at the poles.
bool WriteSphere(long triangles, const char* path) {
    // For 20000 triangles this gives 141 segments and 20000 / 282 + 1 = 71 rings. The minimums
    // turn very small requests into 8 x 4, which is 48 triangles.
    const int segments = std::max(8, static_cast<int>(std::sqrt(triangles)));
    const int rings = std::max(4, static_cast<int>(triangles / (2 * segments)) + 1);
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    char header[80] = {};
    std::snprintf(header, sizeof(header), "zelmakemodel sphere");
    std::fwrite(header, 1, sizeof(header), out);
    // The first and last rings each yield one triangle per segment instead of two, so one full
    // ring drops out: 282 * 70 = 19740 in the example. This must agree with the two skips in the
    // loop.
    const std::uint32_t count = static_cast<std::uint32_t>(2 * segments * (rings - 1));
    std::fwrite(&count, sizeof(count), 1, out);
    for (int i = 0; i < rings; ++i) {
        const double t0 = kPi * i / rings, t1 = kPi * (i + 1) / rings;
        for (int j = 0; j < segments; ++j) {
            const double p0 = 2 * kPi * j / segments, p1 = 2 * kPi * (j + 1) / segments;
            const Point a = Sphere(t0, p0), b = Sphere(t1, p0), c = Sphere(t1, p1),
                        d = Sphere(t0, p1);
            // In the last ring t1 is pi, so b and c meet at the pole.
            if (i != rings - 1)
                Triangle(out, a, b, c);
            // In the first ring t0 is 0, so a and d meet at the pole.
            if (i != 0)
                Triangle(out, a, c, d);
        }
    }
    return std::fclose(out) == 0;
}

// A tube of radius r along a flat coil many times longer than wide.
bool WriteTube(long triangles, const char* path) {
    const int around = 24;
    // 1000 triangles give 1000 / 48 = 20 spans, hence 960 faces; the minimum of 4 spans gives 192.
    const int along = std::max(4, static_cast<int>(triangles / (2 * around)));
    const double turns = 6.0, radius = 0.02;
    std::vector<Point> vertices;
    vertices.reserve(static_cast<size_t>(along + 1) * around);
    // The bound is inclusive because 20 spans need 21 rings, here 504 vertices. The tube's ends
    // stay open.
    for (int i = 0; i <= along; ++i) {
        const double s = static_cast<double>(i) / along;
        const double angle = 2 * kPi * turns * s;
        // The coil's centre line: x runs from -4 to 4, the coil winds in y and z.
        const double cx = -4.0 + 8.0 * s, cy = 0.3 * std::cos(angle), cz = 0.3 * std::sin(angle);
        for (int k = 0; k < around; ++k) {
            const double a = 2 * kPi * k / around;
            vertices.push_back({static_cast<float>(cx),
                                static_cast<float>(cy + radius * std::cos(a) * std::cos(angle)),
                                static_cast<float>(cz + radius * std::sin(a))});
        }
    }
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    const long faces = 2L * along * around;
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\ncomment zelmakemodel tube\n"
                 "element vertex %zu\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face %ld\nproperty list uchar int vertex_indices\nend_header\n",
                 vertices.size(), faces);
    for (const Point& p : vertices)
        Put(out, p);
    for (int i = 0; i < along; ++i)
        for (int k = 0; k < around; ++k) {
            // The modulo closes each ring: k = 23 in ring 0 joins vertex 23 to vertex 0.
            const std::int32_t a = i * around + k, b = i * around + (k + 1) % around;
            const std::int32_t c = a + around, d = b + around;
            // The shared edge runs from c to b in one triangle and from b to c in the other, so
            // both wind the same way.
            const std::int32_t first[3] = {a, c, b}, second[3] = {b, c, d};
            const unsigned char three = 3;
            std::fwrite(&three, 1, 1, out);
            std::fwrite(first, sizeof(std::int32_t), 3, out);
            std::fwrite(&three, 1, 1, out);
            std::fwrite(second, sizeof(std::int32_t), 3, out);
        }
    return std::fclose(out) == 0;
}

// Writes the PLY header of vertices (x, y, z floats) and triangles (uchar count, int indices).
void PlyHeader(std::FILE* out, const char* comment, size_t vertices, long faces) {
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\ncomment %s\n"
                 "element vertex %zu\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face %ld\nproperty list uchar int vertex_indices\nend_header\n",
                 comment, vertices, faces);
}

void PutFace(std::FILE* out, std::int32_t a, std::int32_t b, std::int32_t c) {
    const unsigned char three = 3;
    const std::int32_t face[3] = {a, b, c};
    std::fwrite(&three, 1, 1, out);
    std::fwrite(face, sizeof(std::int32_t), 3, out);
}

// The sphere of WriteSphere with shared vertices: rings - 1 rows of segments vertices between
// the two poles.
bool WriteBall(long triangles, const char* path) {
    const int segments = std::max(8, static_cast<int>(std::sqrt(triangles)));
    const int rings = std::max(4, static_cast<int>(triangles / (2 * segments)) + 1);
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    const size_t vertices = 2 + static_cast<size_t>(rings - 1) * segments;
    PlyHeader(out, "zelmakemodel ball", vertices, 2L * segments * (rings - 1));
    Put(out, Sphere(0.0, 0.0));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            Put(out, Sphere(kPi * i / rings, 2 * kPi * j / segments));
    Put(out, Sphere(kPi, 0.0));
    auto at = [segments](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
    const std::int32_t south = static_cast<std::int32_t>(vertices - 1);
    for (int j = 0; j < segments; ++j)
        PutFace(out, 0, at(1, j), at(1, j + 1));
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            PutFace(out, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            PutFace(out, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    for (int j = 0; j < segments; ++j)
        PutFace(out, at(rings - 1, j), south, at(rings - 1, j + 1));
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zelmakemodel sphere|tube|ball TRIANGLES OUT\n");
        return 2;
    }
    const long triangles = std::atol(argv[2]);
    if (triangles < 8) {
        std::fprintf(stderr, "zelmakemodel: TRIANGLES must be at least 8\n");
        return 2;
    }
    bool ok = false;
    if (std::strcmp(argv[1], "sphere") == 0)
        ok = WriteSphere(triangles, argv[3]);
    else if (std::strcmp(argv[1], "tube") == 0)
        ok = WriteTube(triangles, argv[3]);
    else if (std::strcmp(argv[1], "ball") == 0)
        ok = WriteBall(triangles, argv[3]);
    else {
        std::fprintf(stderr, "zelmakemodel: unknown shape %s\n", argv[1]);
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "zelmakemodel: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
