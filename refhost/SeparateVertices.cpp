// The importer's normal generation and vertex joining for meshes whose vertices all lie apart
// (see SeparateVertices.h).
#include "SeparateVertices.h"

#ifndef ZELREF_NO_MODEL_IMPORT

#include <assimp/types.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The importer's joining distance of a mesh: a ten-thousandth of its bounds' diagonal.
double JoiningDistance(const float* positions, std::size_t count) {
    float lo[3] = {positions[0], positions[1], positions[2]}, hi[3] = {lo[0], lo[1], lo[2]};
    for (std::size_t i = 1; i < count; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], positions[3 * i + a]);
            hi[a] = std::max(hi[a], positions[3 * i + a]);
        }
    double squared = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double side = double(hi[a]) - lo[a];
        squared += side * side;
    }
    return std::sqrt(squared) * 1e-4;
}

aiVector3D At(const RefSceneMesh& mesh, unsigned int vertex) {
    const float* p = mesh.vertices[vertex].position;
    return aiVector3D(p[0], p[1], p[2]);
}

} // namespace

bool VerticesLieApart(const float* positions, std::size_t count) {
    if (count == 0 || count > 0xffffffffu)
        return false;
    const double distance = JoiningDistance(positions, count);
    if (!(distance > 0.0) || !std::isfinite(distance))
        return false;
    // Far out, the face normals' arithmetic could overflow, which the rules above leave aside.
    for (std::size_t i = 0; i < 3 * count; ++i)
        if (!(std::fabs(positions[i]) < 1e18f))
            return false;
    const double reach = 2.0 * std::max(distance, 1e-5);
    // Positions in cubic cells as wide as the reach: a close pair lies in the same or in
    // neighbouring cells. The cells are numbered so that a neighbour's number differs by a
    // fixed amount; sorted by cell, each neighbour column is met in increasing order.
    float lo[3] = {positions[0], positions[1], positions[2]};
    for (std::size_t i = 1; i < count; ++i)
        for (int a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], positions[3 * i + a]);
    const long long side = static_cast<long long>(1e4) + 8; // the bounds span at most 5000 cells
    auto cellOf = [&](const float* p) {
        long long cell = 0;
        for (int a = 0; a < 3; ++a)
            cell = cell * side +
                   std::min<long long>(side - 2,
                                       1 + static_cast<long long>((double(p[a]) - lo[a]) / reach));
        return cell;
    };
    std::vector<std::pair<long long, unsigned int>> cells(count);
    for (std::size_t i = 0; i < count; ++i)
        cells[i] = {cellOf(positions + 3 * i), static_cast<unsigned int>(i)};
    std::sort(cells.begin(), cells.end());
    long long columns[9];
    for (int dx = -1, c = 0; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            columns[c++] = (dx * side + dy) * side;
    std::size_t next[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t budget = 64 * count;
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = positions + 3 * cells[i].second;
        for (int c = 0; c < 9; ++c) {
            const long long first = cells[i].first + columns[c] - 1, last = first + 2;
            while (next[c] < count && cells[next[c]].first < first)
                ++next[c];
            for (std::size_t j = next[c]; j < count && cells[j].first <= last; ++j) {
                if (j == i)
                    continue;
                if (budget-- == 0)
                    return false;
                const float* q = positions + 3 * cells[j].second;
                const double dx = double(q[0]) - p[0], dy = double(q[1]) - p[1],
                             dz = double(q[2]) - p[2];
                if (dx * dx + dy * dy + dz * dz < reach * reach)
                    return false;
            }
        }
    }
    return true;
}

void SmoothNormalsOfApartVertices(RefSceneMesh& mesh) {
    std::vector<aiVector3D> normals(mesh.vertices.size());
    for (std::size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
        const aiVector3D v1 = At(mesh, mesh.indices[f]), v2 = At(mesh, mesh.indices[f + 1]),
                         v3 = At(mesh, mesh.indices[f + 2]);
        const aiVector3D normal = ((v2 - v1) ^ (v3 - v1)).NormalizeSafe();
        for (std::size_t k = 0; k < 3; ++k)
            normals[mesh.indices[f + k]] = normal;
    }
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        aiVector3D sum;
        sum += normals[v];
        sum.NormalizeSafe();
        float* n = mesh.vertices[v].normal;
        n[0] = sum.x, n[1] = sum.y, n[2] = sum.z;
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
