// The importer's normal generation and vertex joining for meshes whose vertices all lie apart
// (see SeparateVertices.h).
#include "SeparateVertices.h"

#ifndef ZELREF_NO_MODEL_IMPORT

#include "ParallelBands.h"

#include <assimp/SpatialSort.h>
#include <assimp/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// The distance within which the importer may join two vertices: it joins vertices whose
// positions and attributes each differ by at most 1e-5 (squared distances compared in single
// precision); one percent more leaves ample room for its rounding.
const double kJoinReach = 1.01e-5;

// The importer's distance within which vertices share their normals: a ten-thousandth of the
// diagonal of the mesh's bounds, in its single-precision arithmetic (bounds start at 1e10).
float SmoothingDistance(const RefSceneMesh& mesh) {
    aiVector3D lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
    for (const RefSceneVertex& v : mesh.vertices)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(v.position[a], lo[a]);
            hi[a] = std::max(v.position[a], hi[a]);
        }
    return (hi - lo).Length() * 1e-4f;
}

aiVector3D At(const RefSceneMesh& mesh, unsigned int vertex) {
    const float* p = mesh.vertices[vertex].position;
    return aiVector3D(p[0], p[1], p[2]);
}

// The vertices near each vertex as the spatial sort finds them, for vertices [begin, end):
// their lists one after the other in near, each list's end in ends. False when the vertices
// are so crowded that the lists grow beyond a few entries per vertex (the sums would cost the
// square of the vertex count).
bool FindNear(const Assimp::SpatialSort& sort, const RefSceneMesh& mesh, float distance,
              std::size_t begin, std::size_t end, std::vector<unsigned int>& near,
              std::vector<std::size_t>& ends) {
    std::vector<unsigned int> found;
    const std::size_t most = 64 * (end - begin) + 4096;
    for (std::size_t v = begin; v < end; ++v) {
        sort.FindPositions(At(mesh, static_cast<unsigned int>(v)), distance, found);
        near.insert(near.end(), found.begin(), found.end());
        ends.push_back(near.size());
        if (near.size() > most)
            return false;
    }
    return true;
}

// The bands in which EveryClosePair searches count positions.
std::size_t CloseBands(std::size_t count) {
    return BandCount(count, 1 << 14);
}

template <typename PairFound>
bool EveryClosePair(const float* positions, std::size_t stride, std::size_t count, double reach,
                    PairFound pairFound) {
    if (count == 0 || count > 0xffffffffu || !(reach > 0.0) || !std::isfinite(reach))
        return false;
    float lo[3] = {positions[0], positions[1], positions[2]}, hi[3] = {lo[0], lo[1], lo[2]};
    for (std::size_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) {
            const float x = positions[stride * i + a];
            if (!(std::fabs(x) < 1e9f))
                return false;
            lo[a] = std::min(lo[a], x);
            hi[a] = std::max(hi[a], x);
        }
    // Positions in cubic cells at least as wide as the reach (wider where the positions spread
    // over more than a million reaches): a close pair lies in the same or in neighbouring cells.
    // The cells are numbered so that a neighbour's number differs by a fixed amount; sorted by
    // cell, each column of neighbours is met in increasing order.
    double extent = 0.0;
    for (int a = 0; a < 3; ++a)
        extent = std::max(extent, double(hi[a]) - lo[a]);
    const double width = std::max(reach, extent / double((1 << 20) - 8));
    const long long side = static_cast<long long>(extent / width) + 4;
    auto cellOf = [&](const float* p) {
        long long cell = 0;
        for (int a = 0; a < 3; ++a)
            cell = cell * side +
                   std::min<long long>(side - 2,
                                       1 + static_cast<long long>((double(p[a]) - lo[a]) / width));
        return cell;
    };
    using Cell = std::pair<long long, unsigned int>;
    std::vector<Cell> cells(count);
    const std::size_t bands = CloseBands(count);
    RunInBands(count, bands, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            cells[i] = {cellOf(positions + stride * i), static_cast<unsigned int>(i)};
    });
    {
        std::vector<Cell> spare;
        SortInBands(cells, spare, std::less<Cell>());
    }
    long long columns[9];
    for (int dx = -1, c = 0; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            columns[c++] = (dx * side + dy) * side;
    // Each band of positions meets its neighbours on a thread of its own, with its share of
    // the comparisons.
    std::atomic<bool> stop(false);
    RunInBands(count, bands, [&](std::size_t band, std::size_t begin, std::size_t end) {
        std::size_t next[9];
        for (int c = 0; c < 9; ++c)
            next[c] = static_cast<std::size_t>(
                std::lower_bound(cells.begin(), cells.end(),
                                 Cell(cells[begin].first + columns[c] - 1, 0)) -
                cells.begin());
        std::size_t budget = 64 * (end - begin);
        for (std::size_t i = begin; i < end && !stop.load(std::memory_order_relaxed); ++i) {
            const float* p = positions + stride * cells[i].second;
            for (int c = 0; c < 9; ++c) {
                const long long first = cells[i].first + columns[c] - 1, last = first + 2;
                while (next[c] < count && cells[next[c]].first < first)
                    ++next[c];
                for (std::size_t j = next[c]; j < count && cells[j].first <= last; ++j) {
                    if (j == i)
                        continue;
                    const float* q = positions + stride * cells[j].second;
                    const double dx = double(q[0]) - p[0], dy = double(q[1]) - p[1],
                                 dz = double(q[2]) - p[2];
                    if (budget-- == 0 || (dx * dx + dy * dy + dz * dz < reach * reach &&
                                          !pairFound(band, cells[i].second, cells[j].second))) {
                        stop = true;
                        return;
                    }
                }
            }
        }
    });
    return !stop;
}

// The importer's spatial sort, its sorted entries open to reading.
class SortedPositions : public Assimp::SpatialSort {
public:
    explicit SortedPositions(const RefSceneMesh& mesh)
        : SpatialSort(reinterpret_cast<const aiVector3D*>(mesh.vertices[0].position),
                      static_cast<unsigned int>(mesh.vertices.size()), sizeof(RefSceneVertex)) {}
    const auto& Entries() const { return mPositions; }
};

// Where the importer's search starts among the sorted entries for a window from lowest: its
// binary search, step by step (it may pass over entries equal to lowest).
template <typename Entries> std::size_t SearchStart(const Entries& entries, float lowest) {
    unsigned int index = static_cast<unsigned int>(entries.size()) / 2;
    unsigned int step = static_cast<unsigned int>(entries.size()) / 4;
    while (step > 1) {
        if (entries[index].mDistance < lowest)
            index += step;
        else
            index -= step;
        step /= 2;
    }
    while (index > 0 && entries[index].mDistance > lowest)
        index--;
    while (index < entries.size() - 1 && entries[index].mDistance < lowest)
        index++;
    return index;
}

// The pairs close enough for the importer's joining, taken from a wider search's pairs.
struct ClosePairs {
    enum State { NotFound, Found, Twins, TooMany } state = NotFound;
    std::vector<VertexPair> pairs;

    // Keeps those of candidates ((vertex, other) both ways round) within the joining's reach,
    // each pair once.
    void Take(const RefSceneMesh& mesh, const std::vector<std::uint64_t>& candidates) {
        state = Found;
        const std::size_t most = mesh.vertices.size() / 4 + 1024;
        for (std::uint64_t candidate : candidates) {
            const std::size_t v = candidate >> 32, w = candidate & 0xffffffffu;
            const float *a = mesh.vertices[v].position, *b = mesh.vertices[w].position;
            const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1],
                         dz = double(b[2]) - a[2];
            if (v > w || !(dx * dx + dy * dy + dz * dz < kJoinReach * kJoinReach))
                continue;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
                state = Twins;
                return;
            }
            pairs.push_back({static_cast<unsigned int>(v), static_cast<unsigned int>(w)});
            if (pairs.size() > most) {
                state = TooMany;
                return;
            }
        }
    }
};

// The vertices that the importer's search within distance finds for each vertex, in its order,
// found through cells instead of its window along one direction (long where a thin shape lies
// across it): a vertex is found where it lies at or after the search's start, before the
// window's end, and within the distance, all in the importer's arithmetic. A vertex without
// another within a margin of the distance finds only itself: crowded lists the others in order,
// their lists one after the other in near, each list's end in ends. False where the cell search
// gives up or memory runs out.
bool FindNearByCells(const RefSceneMesh& mesh, float distance, std::vector<unsigned int>& crowded,
                     std::vector<unsigned int>& near, std::vector<std::size_t>& ends,
                     ClosePairs* joining) {
    const std::size_t count = mesh.vertices.size();
    if (count == 0 || !(distance * distance > 0.0f) || !std::isfinite(distance))
        return false;
    // The pairs within the margin, as (vertex, other vertex).
    const std::size_t bands = CloseBands(count);
    std::vector<std::vector<std::uint64_t>> pairs(bands);
    const std::size_t stride = sizeof(RefSceneVertex) / sizeof(float);
    if (!EveryClosePair(mesh.vertices[0].position, stride, count, double(distance) * 1.01,
                        [&](std::size_t band, std::size_t v, std::size_t w) {
                            try {
                                pairs[band].push_back(std::uint64_t(v) << 32 | w);
                                return true;
                            } catch (const std::bad_alloc&) {
                                return false; // the importer's search takes over
                            }
                        }))
        return false;
    std::vector<std::uint64_t> all;
    for (std::vector<std::uint64_t>& band : pairs) {
        all.insert(all.end(), band.begin(), band.end());
        band = std::vector<std::uint64_t>();
    }
    if (joining && double(distance) * 1.01 >= kJoinReach)
        joining->Take(mesh, all);
    crowded.clear();
    near.clear();
    ends.clear();
    if (all.empty())
        return true;
    const SortedPositions sort(mesh);
    const auto& entries = sort.Entries();
    std::vector<unsigned int> rank(count);
    RunInBands(count, bands, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            rank[entries[k].mIndex] = static_cast<unsigned int>(k);
    });
    // The search of each vertex with others near: where it starts among the entries, where its
    // window ends.
    std::vector<unsigned char> searching(count, 0);
    for (std::uint64_t pair : all)
        searching[pair >> 32] = 1;
    std::vector<unsigned int> start(count);
    std::vector<float> windowEnd(count);
    RunInBands(count, bands, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t v = begin; v < end; ++v)
            if (searching[v]) {
                const float at = entries[rank[v]].mDistance;
                start[v] = static_cast<unsigned int>(SearchStart(entries, at - distance));
                windowEnd[v] = at + distance;
            }
    });
    const float squared = distance * distance;
    auto finds = [&](std::size_t v, std::size_t w) {
        const unsigned int k = rank[w];
        return k >= start[v] && entries[k].mDistance < windowEnd[v] &&
               (entries[k].mPosition - At(mesh, static_cast<unsigned int>(v))).SquareLength() <
                   squared;
    };
    // Each pair found as (vertex, place of the other in the sort), with the vertex itself.
    RunInBands(all.size(), BandCount(all.size(), 1 << 14),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) {
                       const std::size_t v = all[i] >> 32, w = all[i] & 0xffffffffu;
                       all[i] =
                           finds(v, w) ? (std::uint64_t(v) << 32 | rank[w]) : ~std::uint64_t(0);
                   }
               });
    {
        std::vector<std::uint64_t> spare;
        SortInBands(all, spare, std::less<std::uint64_t>());
    }
    for (std::size_t at = 0; at < all.size() && all[at] != ~std::uint64_t(0);) {
        const std::size_t v = all[at] >> 32;
        crowded.push_back(static_cast<unsigned int>(v));
        const std::uint64_t self = std::uint64_t(v) << 32 | rank[v];
        bool selfAdded = !finds(v, v);
        for (; at < all.size() && (all[at] >> 32) == v; ++at) {
            if (!selfAdded && self < all[at]) {
                near.push_back(entries[rank[v]].mIndex);
                selfAdded = true;
            }
            near.push_back(entries[all[at] & 0xffffffffu].mIndex);
        }
        if (!selfAdded)
            near.push_back(static_cast<unsigned int>(v));
        ends.push_back(near.size());
    }
    return true;
}

// Whether two of the first count vertices of mesh have the same position: where a format stores
// a vertex per corner, twins lie next to each other in the file, and this finds them at once.
bool TwinsAmongFirst(const RefSceneMesh& mesh, std::size_t count) {
    using Position = std::array<float, 3>;
    std::vector<Position> first;
    for (std::size_t v = 0; v < std::min(count, mesh.vertices.size()); ++v) {
        const float* p = mesh.vertices[v].position;
        first.push_back({p[0], p[1], p[2]});
    }
    std::sort(first.begin(), first.end());
    return std::adjacent_find(first.begin(), first.end()) != first.end();
}

// Whether two normals may agree to the importer's joining: unless they differ by the reach; a
// zero normal (none, or one that was not a number in the file) may have been anything to it.
bool NormalsMayAgree(const float* a, const float* b) {
    const bool zero =
        (a[0] == 0 && a[1] == 0 && a[2] == 0) || (b[0] == 0 && b[1] == 0 && b[2] == 0);
    const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
    return zero || !(dx * dx + dy * dy + dz * dz >= kJoinReach * kJoinReach);
}

// The importer's joining looks a vertex up in a hash table of the vertices before it, keyed by
// their positions' hash (the standard library's float hashes combined) with a bucket per
// vertex; it compares a vertex only with those in the same bucket. The hash of a position:
std::size_t ImporterPositionHash(const float* position) {
    std::size_t seed = 0;
    for (int a = 0; a < 3; ++a)
        seed ^= std::hash<float>()(position[a]) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}

// The importer's bucket count for a table made ready for count vertices.
std::size_t ImporterBucketCount(std::size_t count) {
    std::unordered_map<std::size_t, unsigned int> table;
    table.reserve(count);
    return table.bucket_count();
}

} // namespace

bool PositionsLieApart(const float* positions, std::size_t count, double reach) {
    return EveryClosePair(positions, 3, count, reach,
                          [](std::size_t, std::size_t, std::size_t) { return false; });
}

bool VerticesLieApart(const float* positions, std::size_t count) {
    return PositionsLieApart(positions, count, kJoinReach);
}

bool FindClosePairs(const RefSceneMesh& mesh, bool refuseTwins, std::vector<VertexPair>& pairs) {
    pairs.clear();
    if (mesh.vertices.empty())
        return true;
    if (refuseTwins && TwinsAmongFirst(mesh, 8192))
        return false;
    const std::size_t stride = sizeof(RefSceneVertex) / sizeof(float);
    const std::size_t most = mesh.vertices.size() / 4 + 1024;
    std::mutex found;
    try {
        return EveryClosePair(
            mesh.vertices[0].position, stride, mesh.vertices.size(), kJoinReach,
            [&](std::size_t, std::size_t i, std::size_t j) {
                const float *a = mesh.vertices[i].position, *b = mesh.vertices[j].position;
                if (refuseTwins && a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                    return false;
                if (i > j)
                    return true; // each pair once
                try {
                    const std::lock_guard<std::mutex> lock(found);
                    pairs.push_back({static_cast<unsigned int>(i), static_cast<unsigned int>(j)});
                    return pairs.size() <= most;
                } catch (...) {
                    return false; // out of memory: the importer's joining
                }
            });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool JoinChangesNothing(const RefSceneMesh& mesh, const std::vector<VertexPair>& pairs) {
    if (pairs.empty())
        return true;
    const std::size_t buckets = ImporterBucketCount(mesh.vertices.size());
    for (const VertexPair& pair : pairs) {
        const RefSceneVertex &a = mesh.vertices[pair.first], &b = mesh.vertices[pair.second];
        if (NormalsMayAgree(a.normal, b.normal) && ImporterPositionHash(a.position) % buckets ==
                                                       ImporterPositionHash(b.position) % buckets)
            return false;
    }
    return true;
}

SmoothNormals SmoothNormalsAsTheImporter(RefSceneMesh& mesh, std::vector<VertexPair>* closePairs,
                                         bool* closePairsFound) {
    if (closePairsFound)
        *closePairsFound = false;
    if (closePairs && TwinsAmongFirst(mesh, 8192))
        return SmoothNormals::Twins;
    try {
        std::vector<aiVector3D> normals(mesh.vertices.size());
        for (std::size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
            const aiVector3D v1 = At(mesh, mesh.indices[f]), v2 = At(mesh, mesh.indices[f + 1]),
                             v3 = At(mesh, mesh.indices[f + 2]);
            const aiVector3D normal = ((v2 - v1) ^ (v3 - v1)).NormalizeSafe();
            for (std::size_t k = 0; k < 3; ++k)
                normals[mesh.indices[f + k]] = normal;
        }
        const unsigned int count = static_cast<unsigned int>(mesh.vertices.size());
        const float distance = SmoothingDistance(mesh);
        // What the importer's search finds for each vertex: through cells, or else its own
        // search on all cores; the sums in its order.
        std::vector<unsigned int> crowded;
        std::size_t bands = 1;
        std::vector<std::vector<unsigned int>> near(1);
        std::vector<std::vector<std::size_t>> ends(1);
        ClosePairs joining;
        const bool cells = FindNearByCells(mesh, distance, crowded, near[0], ends[0],
                                           closePairs ? &joining : nullptr);
        if (joining.state == ClosePairs::Twins)
            return SmoothNormals::Twins;
        if (joining.state == ClosePairs::TooMany)
            return SmoothNormals::Crowded;
        if (!cells) {
            crowded.resize(count);
            for (unsigned int v = 0; v < count; ++v)
                crowded[v] = v;
            bands = BandCount(count, 1 << 14);
            near.assign(bands, {});
            ends.assign(bands, {});
            const Assimp::SpatialSort sort(
                reinterpret_cast<const aiVector3D*>(mesh.vertices[0].position), count,
                sizeof(RefSceneVertex));
            std::atomic<bool> failed(false), tooMany(false);
            RunInBands(count, bands, [&](std::size_t band, std::size_t begin, std::size_t end) {
                try {
                    if (!FindNear(sort, mesh, distance, begin, end, near[band], ends[band]))
                        tooMany = true;
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            });
            if (failed)
                return SmoothNormals::NoMemory;
            if (tooMany)
                return SmoothNormals::Crowded;
        }
        std::vector<aiVector3D> smooth(count);
        std::vector<bool> done(count, false);
        // A vertex alone within the distance finds only itself: its own normal, normalised.
        auto alone = [&](std::size_t v) {
            aiVector3D sum;
            if (!std::isnan(normals[v].x))
                sum += normals[v];
            smooth[v] = sum.NormalizeSafe();
        };
        std::size_t v = 0, c = 0;
        for (std::size_t band = 0; band < bands; ++band)
            for (std::size_t k = 0, from = 0; k < ends[band].size(); from = ends[band][k++]) {
                const std::size_t next = crowded[c++];
                for (; v < next; ++v)
                    alone(v);
                ++v;
                if (done[next])
                    continue;
                aiVector3D sum;
                for (std::size_t i = from; i < ends[band][k]; ++i)
                    if (!std::isnan(normals[near[band][i]].x))
                        sum += normals[near[band][i]];
                sum.NormalizeSafe();
                for (std::size_t i = from; i < ends[band][k]; ++i) {
                    smooth[near[band][i]] = sum;
                    done[near[band][i]] = true;
                }
            }
        for (; v < count; ++v)
            alone(v);
        for (std::size_t i = 0; i < count; ++i) {
            float* n = mesh.vertices[i].normal;
            n[0] = smooth[i].x, n[1] = smooth[i].y, n[2] = smooth[i].z;
        }
        if (closePairs && cells && joining.state == ClosePairs::Found) {
            closePairs->swap(joining.pairs);
            *closePairsFound = true;
        }
        return SmoothNormals::Made;
    } catch (const std::bad_alloc&) {
        return SmoothNormals::NoMemory;
    }
}

void DropUnusedVertices(RefSceneMesh& mesh) {
    const unsigned int none = ~0u;
    std::vector<unsigned int> newIndex(mesh.vertices.size(), none);
    for (unsigned int i : mesh.indices)
        newIndex[i] = 0;
    unsigned int next = 0;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        if (newIndex[v] != none) {
            newIndex[v] = next;
            mesh.vertices[next++] = mesh.vertices[v];
        }
    if (next == mesh.vertices.size())
        return;
    mesh.vertices.resize(next);
    for (unsigned int& i : mesh.indices)
        i = newIndex[i];
}

#endif
