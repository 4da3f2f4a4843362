// Spatial chunks of a large mesh: its triangles grouped by where they lie, each group with its
// bounds, so that a drawing can skip the groups that lie outside its view volume.
//
// The triangles are split recursively at the median of their centres along the longest side
// of the centres' bounds until a group holds at most the chunk size; the index list is then
// reordered group after group, neighbouring groups next to each other, and within a group the
// triangles keep their original order. The vertices are put in the order the reordered indices
// first name them, so that a group's vertices lie together in memory (the drawing fetches them
// faster). Small meshes are left as they are (no chunks). Large meshes are split on the
// machine's cores (the halves of the first levels on threads of their own); the result does not
// depend on the number of threads.
//
// Caveats: the order in which triangles are drawn changes between groups, which shows only
// where two triangles of the mesh cover the same pixel at exactly the same depth.
#ifndef MESHCHUNKS_H
#define MESHCHUNKS_H

#include <cstddef>
#include <vector>

struct RefSceneVertex;

struct RefSceneChunk {
    std::size_t firstIndex = 0; // into the mesh's index list
    std::size_t indexCount = 0;
    float minimum[3] = {0, 0, 0}; // bounds of the chunk's vertices, model coordinates
    float maximum[3] = {0, 0, 0};
};

// Triangles per chunk of the meshes of scenes.
const std::size_t kChunkTriangles = 256;

// Reorders indices (triangles, all naming existing vertices) into chunks of at most
// trianglesPerChunk triangles, and the vertices by first use, and returns the chunks in index
// order; empty (indices and vertices untouched) when the mesh has no more than twice that many
// triangles.
std::vector<RefSceneChunk> MakeMeshChunks(std::vector<RefSceneVertex>& vertices,
                                          std::vector<unsigned int>& indices,
                                          std::size_t trianglesPerChunk = kChunkTriangles);

#endif
