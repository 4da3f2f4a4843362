// Spatial chunks of a large mesh (see MeshChunks.h).
#include "MeshChunks.h"

#include "RefScene.h"

#include <algorithm>

namespace {

// Reorders a mesh so that triangles lying close together are stored together, and reports each run
// with its bounding box. A recursive median split partitions triangle numbers by centre, not the
// triangles themselves; the end positions it yields then drive one pass that copies the indices
// and measures the bounds. Vertices are renumbered last, since the centres, the copy and the
// bounds all look them up by their old numbers.
struct Centre {
    float p[3];
};

// Splits the triangles order[first, last) until every part holds at most size triangles,
// parts appended to ends (one past each part's last triangle) in spatial order.
void Split(const std::vector<Centre>& centres, std::vector<unsigned int>& order, size_t first,
           size_t last, size_t size, std::vector<size_t>& ends) {
    if (last - first <= size) {
        // The partitioning above this level leaves the numbers shuffled; sorting brings back the
        // original triangle order within the part.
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
    // With size at least 1, a range that gets here has two or more triangles, so neither half is
    // empty. For 1000 triangles and size 256, the ends become 250, 500, 750 and 1000.
    const size_t middle = first + (last - first) / 2;
    std::nth_element(order.begin() + static_cast<long>(first),
                     order.begin() + static_cast<long>(middle),
                     order.begin() + static_cast<long>(last), [&](unsigned int a, unsigned int b) {
                         const float ca = centres[a].p[axis], cb = centres[b].p[axis];
                         // Equal centres fall back to the triangle number, which decides which of
                         // them go to which half.
                         return ca < cb || (ca == cb && a < b);
                     });
    Split(centres, order, first, middle, size, ends);
    Split(centres, order, middle, last, size, ends);
}

// Puts the vertices in the order in which the indices first name them, so that the vertices of
// a chunk lie together in memory (unnamed vertices go last, in their order).
void RenumberByFirstUse(std::vector<RefSceneVertex>& vertices, std::vector<unsigned int>& indices) {
    const unsigned int none = ~0u;
    std::vector<unsigned int> newIndex(vertices.size(), none);
    std::vector<RefSceneVertex> ordered;
    ordered.reserve(vertices.size());
    for (unsigned int& i : indices) {
        // Indices 7, 2, 7 become 0, 1, 0, with old vertices 7 and 2 moved to places 0 and 1.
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
    // A size of zero must stop here: Split would recurse on a single triangle without end.
    if (trianglesPerChunk == 0 || triangles <= 2 * trianglesPerChunk)
        return chunks;
    std::vector<Centre> centres(triangles);
    for (size_t t = 0; t < triangles; ++t)
        for (int a = 0; a < 3; ++a)
            centres[t].p[a] =
                (vertices[indices[3 * t]].position[a] + vertices[indices[3 * t + 1]].position[a] +
                 vertices[indices[3 * t + 2]].position[a]) /
                3.0f;
    std::vector<unsigned int> order(triangles);
    for (size_t t = 0; t < triangles; ++t)
        order[t] = static_cast<unsigned int>(t);
    std::vector<size_t> ends;
    Split(centres, order, 0, triangles, trianglesPerChunk, ends);
    // Releases the centres' memory before the second index list is allocated.
    centres = std::vector<Centre>();

    std::vector<unsigned int> reordered(indices.size());
    size_t first = 0;
    for (size_t end : ends) {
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
        chunks.push_back(chunk);
        first = end;
    }
    indices.swap(reordered);
    // The chunks stay valid: renumbering changes neither the index positions nor the coordinates
    // they refer to.
    RenumberByFirstUse(vertices, indices);
    return chunks;
}
