// Joining of the corners of a triangle soup (see StlCorners.h).
#include "StlCorners.h"

#include "BinaryStl.h"
#include "ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Normal {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const Normal& o) const { return x == o.x && y == o.y && z == o.z; }
};

// The unit normal of triangle a, b, c; zero when it has no area.
Normal FaceNormal(const float* a, const float* b, const float* c) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return Normal();
    return {float(n[0] / length), float(n[1] / length), float(n[2] / length)};
}

// A float's bits turned so that comparing them as unsigned numbers orders as the floats do;
// both zeros give the same bits.
std::uint32_t OrderedBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (bits == 0x80000000u)
        bits = 0;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// A corner with what it is joined by: its position, then its colour (Words 7), or its position
// alone where every corner has the same colour (Words 3: the same order, half the bytes to sort).
template <int Words> struct CornerKey {
    std::uint32_t key[Words];
    std::uint32_t corner;
};

template <int Words> bool SameSpot(const CornerKey<Words>& a, const CornerKey<Words>& b) {
    return std::memcmp(a.key, b.key, sizeof(a.key)) == 0;
}

// Position, then colour, then the corner's place in the file.
template <int Words> bool KeyBefore(const CornerKey<Words>& a, const CornerKey<Words>& b) {
    for (int i = 0; i < Words; ++i)
        if (a.key[i] != b.key[i])
            return a.key[i] < b.key[i];
    return a.corner < b.corner;
}

template <int Words> CornerKey<Words> KeyOf(const RefSceneVertex& v, std::uint32_t corner) {
    CornerKey<Words> k;
    for (int i = 0; i < 3; ++i)
        k.key[i] = OrderedBits(v.position[i]);
    for (int i = 3; i < Words; ++i)
        k.key[i] = OrderedBits(v.color[i - 3]);
    k.corner = corner;
    return k;
}

// The corners of a triangle soup in memory, as JoinByKeys reads corners (BinaryStl reads them
// in a file's bytes).
class SoupCorners {
public:
    explicit SoupCorners(const RefSceneMesh& mesh) : _mesh(mesh) {}
    size_t Corners() const { return _mesh.indices.size(); }
    const RefSceneVertex& Corner(size_t corner) const {
        return _mesh.vertices[_mesh.indices[corner]];
    }

private:
    const RefSceneMesh& _mesh;
};

// Whether every corner has the colour of the first.
template <typename Corners> bool OneColour(const Corners& corners) {
    if (corners.Corners() == 0)
        return true;
    std::uint32_t first[4];
    for (int i = 0; i < 4; ++i)
        first[i] = OrderedBits(corners.Corner(0).color[i]);
    for (size_t c = 1; c < corners.Corners(); ++c) {
        const auto& v = corners.Corner(c);
        for (int i = 0; i < 4; ++i)
            if (OrderedBits(v.color[i]) != first[i])
                return false;
    }
    return true;
}

// Runs work(band, begin, end) in bands; false when a band ran out of memory.
template <typename Work> bool RunBandsChecked(size_t count, size_t bands, Work work) {
    std::atomic<bool> failed(false);
    RunInBands(count, bands, [&](size_t band, size_t begin, size_t end) {
        try {
            work(band, begin, end);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    return !failed;
}

// The vertex of each corner of one position and colour (keys[first, last)), appended to
// vertices; indices[corner] set to the vertex's place in vertices.
template <typename Key, typename Corners>
void JoinGroup(const Corners& soup, const std::vector<Normal>& faceNormals,
               const std::vector<Key>& keys, size_t first, size_t last, float cosine,
               std::vector<RefSceneVertex>& vertices, std::vector<unsigned int>& indices) {
    const size_t madeFrom = vertices.size();
    const bool smooth = last - first <= kLargestSmoothedGroup;
    for (size_t i = first; i < last; ++i) {
        const unsigned int corner = keys[i].corner;
        const Normal& own = faceNormals[corner / 3];
        Normal n = own;
        if (smooth) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (size_t j = first; j < last; ++j) {
                const Normal& other = faceNormals[keys[j].corner / 3];
                if (own.x * other.x + own.y * other.y + own.z * other.z < cosine)
                    continue;
                sum[0] += other.x, sum[1] += other.y, sum[2] += other.z;
            }
            const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            n = length > 0.0
                    ? Normal{float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)}
                    : Normal();
        }
        // A smoothed corner may share any vertex of its group; an unsmoothed one only the
        // vertex made last, that of its neighbour in the file with the same face normal.
        size_t vertex = smooth || vertices.size() == madeFrom ? madeFrom : vertices.size() - 1;
        for (; vertex < vertices.size(); ++vertex) {
            const float* m = vertices[vertex].normal;
            if (Normal{m[0], m[1], m[2]} == n)
                break;
        }
        if (vertex == vertices.size()) {
            RefSceneVertex v = soup.Corner(corner);
            v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
            vertices.push_back(v);
        }
        indices[corner] = static_cast<unsigned int>(vertex);
    }
}

// Where each band of sorted keys begins: bands about equal, each starting at a new position.
template <typename Key> std::vector<size_t> GroupBands(const std::vector<Key>& keys, size_t bands) {
    std::vector<size_t> starts(1, 0);
    for (size_t b = 1; b < bands; ++b) {
        size_t at = std::max(starts.back(), keys.size() * b / bands);
        while (at > 0 && at < keys.size() && SameSpot(keys[at - 1], keys[at]))
            ++at;
        if (at > starts.back() && at < keys.size())
            starts.push_back(at);
    }
    starts.push_back(keys.size());
    return starts;
}

// Joins the corners of soup by keys of Words words into mesh (see JoinCorners).
template <int Words, typename Corners>
bool JoinByKeys(const Corners& soup, float creaseDegrees, RefSceneMesh& mesh) {
    using Key = CornerKey<Words>;
    try {
        const size_t corners = soup.Corners();
        const size_t bands = BandCount(corners, size_t(1) << 15);
        std::vector<Normal> faceNormals(corners / 3);
        std::vector<Key> keys(corners);
        RunInBands(corners / 3, bands, [&](size_t, size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                float p[3][3];
                for (size_t k = 0; k < 3; ++k) {
                    const auto& v = soup.Corner(3 * f + k);
                    std::memcpy(p[k], v.position, sizeof(p[k]));
                    keys[3 * f + k] = KeyOf<Words>(v, static_cast<std::uint32_t>(3 * f + k));
                }
                faceNormals[f] = FaceNormal(p[0], p[1], p[2]);
            }
        });
        {
            std::vector<Key> spare;
            SortInBands(keys, spare, [](const Key& a, const Key& b) { return KeyBefore(a, b); });
        }
        const float cosine = static_cast<float>(std::cos(creaseDegrees * 3.14159265358979 / 180.0));
        const std::vector<size_t> starts = GroupBands(keys, bands);
        const size_t parts = starts.size() - 1;
        std::vector<std::vector<RefSceneVertex>> made(parts);
        std::vector<unsigned int> indices(corners);
        const bool joined = RunBandsChecked(parts, parts, [&](size_t, size_t part, size_t) {
            std::vector<RefSceneVertex>& vertices = made[part];
            vertices.reserve((starts[part + 1] - starts[part]) / 4);
            for (size_t first = starts[part]; first < starts[part + 1];) {
                size_t last = first + 1;
                while (last < starts[part + 1] && SameSpot(keys[first], keys[last]))
                    ++last;
                JoinGroup(soup, faceNormals, keys, first, last, cosine, vertices, indices);
                first = last;
            }
        });
        if (!joined)
            return false;
        // Each part numbered its vertices from 0: they follow the vertices of the parts before.
        std::vector<size_t> offsets(parts + 1, 0);
        for (size_t part = 0; part < parts; ++part)
            offsets[part + 1] = offsets[part] + made[part].size();
        RunInBands(parts, parts, [&](size_t, size_t part, size_t) {
            const unsigned int offset = static_cast<unsigned int>(offsets[part]);
            for (size_t i = starts[part]; i < starts[part + 1]; ++i)
                indices[keys[i].corner] += offset;
        });
        keys = std::vector<Key>();
        std::vector<RefSceneVertex> vertices;
        vertices.reserve(offsets[parts]);
        for (std::vector<RefSceneVertex>& part : made) {
            vertices.insert(vertices.end(), part.begin(), part.end());
            part = std::vector<RefSceneVertex>();
        }
        mesh.vertices.swap(vertices);
        mesh.indices.swap(indices);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool JoinCorners(RefSceneMesh& mesh, float creaseDegrees) {
    try {
        RefSceneMesh joined;
        const SoupCorners soup(mesh);
        if (!(OneColour(soup) ? JoinByKeys<3>(soup, creaseDegrees, joined)
                              : JoinByKeys<7>(soup, creaseDegrees, joined)))
            return false;
        mesh.vertices.swap(joined.vertices);
        mesh.indices.swap(joined.indices);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool JoinCorners(const BinaryStl& file, float creaseDegrees, RefSceneMesh& mesh) {
    try {
        return !file.VertexColours() || OneColour(file) ? JoinByKeys<3>(file, creaseDegrees, mesh)
                                                        : JoinByKeys<7>(file, creaseDegrees, mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
