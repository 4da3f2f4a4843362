// Spatial chunks of a large mesh (see MeshChunks.h).
#include "MeshChunks.h"

#include "RefScene.h"

#include "ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

// Below this many triangles a part is split on the thread that has it.
const size_t kParallelTriangles = 1 << 15;

// A triangle with its centre, as the splitting moves it.
struct Centre {
    float p[3];
    unsigned int triangle;
};

// Splits the triangles centres[first, last) until every part holds at most size triangles,
// parts appended to ends (one past each part's last triangle) in spatial order, each part's
// triangles in their order. The two halves of the first levels are split on threads of their
// own (spare: how many more may start).
void Split(std::vector<Centre>& centres, size_t first, size_t last, size_t size,
           std::vector<size_t>& ends, size_t spare) {
    const auto at = [&](size_t i) { return centres.begin() + static_cast<long>(i); };
    if (last - first <= size) {
        std::sort(at(first), at(last),
                  [](const Centre& a, const Centre& b) { return a.triangle < b.triangle; });
        ends.push_back(last);
        return;
    }
    float lo[3] = {1e38f, 1e38f, 1e38f}, hi[3] = {-1e38f, -1e38f, -1e38f};
    for (size_t i = first; i < last; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], centres[i].p[a]);
            hi[a] = std::max(hi[a], centres[i].p[a]);
        }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    // The halves hold the triangles below and above the median in the order of centres along
    // the axis, then of triangles: which triangles they hold does not depend on the order in
    // which they come.
    const size_t middle = first + (last - first) / 2;
    std::nth_element(at(first), at(middle), at(last), [axis](const Centre& a, const Centre& b) {
        const float ca = a.p[axis], cb = b.p[axis];
        return ca < cb || (ca == cb && a.triangle < b.triangle);
    });
    if (spare == 0 || last - first < kParallelTriangles) {
        Split(centres, first, middle, size, ends, 0);
        Split(centres, middle, last, size, ends, 0);
        return;
    }
    // The first half on a thread of its own, with half the spare threads; its parts go first.
    std::vector<size_t> firstEnds;
    const size_t half = (spare - 1) / 2;
    std::thread left;
    try {
        left = std::thread([&, half] { Split(centres, first, middle, size, firstEnds, half); });
    } catch (const std::system_error&) {
        Split(centres, first, middle, size, firstEnds, 0);
    }
    std::vector<size_t> secondEnds;
    Split(centres, middle, last, size, secondEnds, spare - 1 - half);
    if (left.joinable())
        left.join();
    ends.insert(ends.end(), firstEnds.begin(), firstEnds.end());
    ends.insert(ends.end(), secondEnds.begin(), secondEnds.end());
}

// The chunk of triangles centres[first, end): their indices copied to reordered in that order,
// and their bounds.
RefSceneChunk MakeChunk(const std::vector<RefSceneVertex>& vertices,
                        const std::vector<unsigned int>& indices, const std::vector<Centre>& order,
                        size_t first, size_t end, std::vector<unsigned int>& reordered) {
    RefSceneChunk chunk;
    chunk.firstIndex = 3 * first;
    chunk.indexCount = 3 * (end - first);
    for (int a = 0; a < 3; ++a) {
        chunk.minimum[a] = 1e38f;
        chunk.maximum[a] = -1e38f;
    }
    for (size_t i = first; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            const unsigned int v = indices[3 * size_t(order[i].triangle) + k];
            reordered[3 * i + k] = v;
            for (int a = 0; a < 3; ++a) {
                chunk.minimum[a] = std::min(chunk.minimum[a], vertices[v].position[a]);
                chunk.maximum[a] = std::max(chunk.maximum[a], vertices[v].position[a]);
            }
        }
    return chunk;
}

// Puts the vertices in the order in which the indices first name them, so that the vertices of
// a chunk lie together in memory (unnamed vertices go last, in their order). The first places
// are found in bands on all cores; a vertex's new number is the count of first places before
// its own.
void RenumberByFirstUse(std::vector<RefSceneVertex>& vertices, std::vector<unsigned int>& indices) {
    const size_t none = ~size_t(0), count = indices.size();
    std::vector<std::atomic<size_t>> firstUse(vertices.size());
    const size_t bands = BandCount(count, kParallelTriangles);
    RunInBands(vertices.size(), bands, [&](size_t, size_t begin, size_t end) {
        for (size_t v = begin; v < end; ++v)
            firstUse[v].store(none, std::memory_order_relaxed);
    });
    RunInBands(count, bands, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            std::atomic<size_t>& first = firstUse[indices[i]];
            size_t seen = first.load(std::memory_order_relaxed);
            while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
        }
    });
    auto isFirst = [&](size_t i) {
        return firstUse[indices[i]].load(std::memory_order_relaxed) == i;
    };
    std::vector<size_t> firstsBefore(bands + 1, 0);
    RunInBands(count, bands, [&](size_t band, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            firstsBefore[band + 1] += isFirst(i) ? 1 : 0;
    });
    for (size_t band = 0; band < bands; ++band)
        firstsBefore[band + 1] += firstsBefore[band];
    std::vector<unsigned int> newIndex(vertices.size());
    std::vector<RefSceneVertex> ordered(vertices.size());
    RunInBands(count, bands, [&](size_t band, size_t begin, size_t end) {
        size_t next = firstsBefore[band];
        for (size_t i = begin; i < end; ++i)
            if (isFirst(i)) {
                newIndex[indices[i]] = static_cast<unsigned int>(next);
                ordered[next++] = vertices[indices[i]];
            }
    });
    size_t next = firstsBefore[bands];
    for (size_t v = 0; v < vertices.size(); ++v)
        if (firstUse[v].load(std::memory_order_relaxed) == none)
            ordered[next++] = vertices[v];
    RunInBands(count, bands, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            indices[i] = newIndex[indices[i]];
    });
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
    const size_t bands = BandCount(triangles, kParallelTriangles);
    RunInBands(triangles, bands, [&](size_t, size_t begin, size_t end) {
        for (size_t t = begin; t < end; ++t) {
            for (int a = 0; a < 3; ++a)
                centres[t].p[a] = (vertices[indices[3 * t]].position[a] +
                                   vertices[indices[3 * t + 1]].position[a] +
                                   vertices[indices[3 * t + 2]].position[a]) /
                                  3.0f;
            centres[t].triangle = static_cast<unsigned int>(t);
        }
    });
    std::vector<size_t> ends;
    Split(centres, 0, triangles, trianglesPerChunk, ends, bands - 1);

    std::vector<unsigned int> reordered(indices.size());
    std::vector<size_t> starts(ends.size());
    for (size_t c = 1; c < ends.size(); ++c)
        starts[c] = ends[c - 1];
    chunks.resize(ends.size());
    RunInBands(ends.size(), bands, [&](size_t, size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c)
            chunks[c] = MakeChunk(vertices, indices, centres, starts[c], ends[c], reordered);
    });
    centres = std::vector<Centre>();
    indices.swap(reordered);
    RenumberByFirstUse(vertices, indices);
    return chunks;
}
