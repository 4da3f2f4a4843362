// Spatial chunks of a large mesh (see MeshChunks.h).
#include "MeshChunks.h"

#include "RefScene.h"

#include "ParallelBands.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace {

// Below this many triangles a part is split on the thread that has it.
const size_t kParallelTriangles = 1 << 15;

struct Centre {
    float p[3];
};

// Splits the triangles order[first, last) until every part holds at most size triangles,
// parts appended to ends (one past each part's last triangle) in spatial order. The two halves
// of the first levels are split on threads of their own (spare: how many more may start).
void Split(const std::vector<Centre>& centres, std::vector<unsigned int>& order, size_t first,
           size_t last, size_t size, std::vector<size_t>& ends, size_t spare) {
    if (last - first <= size) {
        std::sort(order.begin() + static_cast<long>(first),
                  order.begin() + static_cast<long>(last));
        ends.push_back(last);
        return;
    }
    float lo[3] = {1e38f, 1e38f, 1e38f}, hi[3] = {-1e38f, -1e38f, -1e38f};
    for (size_t i = first; i < last; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], centres[order[i]].p[a]);
            hi[a] = std::max(hi[a], centres[order[i]].p[a]);
        }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    const size_t middle = first + (last - first) / 2;
    std::nth_element(order.begin() + static_cast<long>(first),
                     order.begin() + static_cast<long>(middle),
                     order.begin() + static_cast<long>(last), [&](unsigned int a, unsigned int b) {
                         const float ca = centres[a].p[axis], cb = centres[b].p[axis];
                         return ca < cb || (ca == cb && a < b);
                     });
    if (spare == 0 || last - first < kParallelTriangles) {
        Split(centres, order, first, middle, size, ends, 0);
        Split(centres, order, middle, last, size, ends, 0);
        return;
    }
    // The first half on a thread of its own, with half the spare threads; its parts go first.
    std::vector<size_t> firstEnds;
    const size_t half = (spare - 1) / 2;
    std::thread left;
    try {
        left =
            std::thread([&, half] { Split(centres, order, first, middle, size, firstEnds, half); });
    } catch (const std::system_error&) {
        Split(centres, order, first, middle, size, firstEnds, 0);
    }
    std::vector<size_t> secondEnds;
    Split(centres, order, middle, last, size, secondEnds, spare - 1 - half);
    if (left.joinable())
        left.join();
    ends.insert(ends.end(), firstEnds.begin(), firstEnds.end());
    ends.insert(ends.end(), secondEnds.begin(), secondEnds.end());
}

// The chunk of triangles order[first, end): their indices copied to reordered in that order,
// and their bounds.
RefSceneChunk MakeChunk(const std::vector<RefSceneVertex>& vertices,
                        const std::vector<unsigned int>& indices,
                        const std::vector<unsigned int>& order, size_t first, size_t end,
                        std::vector<unsigned int>& reordered) {
    RefSceneChunk chunk;
    chunk.firstIndex = 3 * first;
    chunk.indexCount = 3 * (end - first);
    for (int a = 0; a < 3; ++a) {
        chunk.minimum[a] = 1e38f;
        chunk.maximum[a] = -1e38f;
    }
    for (size_t i = first; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            const unsigned int v = indices[3 * order[i] + k];
            reordered[3 * i + k] = v;
            for (int a = 0; a < 3; ++a) {
                chunk.minimum[a] = std::min(chunk.minimum[a], vertices[v].position[a]);
                chunk.maximum[a] = std::max(chunk.maximum[a], vertices[v].position[a]);
            }
        }
    return chunk;
}

// Puts the vertices in the order in which the indices first name them, so that the vertices of
// a chunk lie together in memory (unnamed vertices go last, in their order).
void RenumberByFirstUse(std::vector<RefSceneVertex>& vertices, std::vector<unsigned int>& indices) {
    const unsigned int none = ~0u;
    std::vector<unsigned int> newIndex(vertices.size(), none);
    std::vector<RefSceneVertex> ordered;
    ordered.reserve(vertices.size());
    for (unsigned int& i : indices) {
        if (newIndex[i] == none) {
            newIndex[i] = static_cast<unsigned int>(ordered.size());
            ordered.push_back(vertices[i]);
        }
        i = newIndex[i];
    }
    for (size_t v = 0; v < vertices.size(); ++v)
        if (newIndex[v] == none)
            ordered.push_back(vertices[v]);
    vertices.swap(ordered);
}

} // namespace

std::vector<RefSceneChunk> MakeMeshChunks(std::vector<RefSceneVertex>& vertices,
                                          std::vector<unsigned int>& indices,
                                          size_t trianglesPerChunk) {
    std::vector<RefSceneChunk> chunks;
    const size_t triangles = indices.size() / 3;
    if (trianglesPerChunk == 0 || triangles <= 2 * trianglesPerChunk)
        return chunks;
    std::vector<Centre> centres(triangles);
    std::vector<unsigned int> order(triangles);
    const size_t bands = BandCount(triangles, kParallelTriangles);
    RunInBands(triangles, bands, [&](size_t, size_t begin, size_t end) {
        for (size_t t = begin; t < end; ++t) {
            for (int a = 0; a < 3; ++a)
                centres[t].p[a] = (vertices[indices[3 * t]].position[a] +
                                   vertices[indices[3 * t + 1]].position[a] +
                                   vertices[indices[3 * t + 2]].position[a]) /
                                  3.0f;
            order[t] = static_cast<unsigned int>(t);
        }
    });
    std::vector<size_t> ends;
    Split(centres, order, 0, triangles, trianglesPerChunk, ends, bands - 1);
    centres = std::vector<Centre>();

    std::vector<unsigned int> reordered(indices.size());
    std::vector<size_t> starts(ends.size());
    for (size_t c = 1; c < ends.size(); ++c)
        starts[c] = ends[c - 1];
    chunks.resize(ends.size());
    RunInBands(ends.size(), bands, [&](size_t, size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c)
            chunks[c] = MakeChunk(vertices, indices, order, starts[c], ends[c], reordered);
    });
    indices.swap(reordered);
    RenumberByFirstUse(vertices, indices);
    return chunks;
}
