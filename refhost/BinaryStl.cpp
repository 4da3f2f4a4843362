// A reader of binary STL files (see BinaryStl.h).
#include "BinaryStl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const std::size_t kHeaderBytes = 80, kTriangleBytes = 50;

std::uint32_t Uint32At(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

float FloatAt(const unsigned char* p) {
    const std::uint32_t bits = Uint32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The header's colour after "COLOR=" (four bytes, red first), searched as the importer does:
// a mismatch skips the characters compared so far. False when there is none.
bool HeaderColour(const unsigned char* header, float colour[4]) {
    const char key[] = "COLOR=";
    std::size_t at = 0;
    while (at < kHeaderBytes) {
        std::size_t matched = 0;
        while (matched < 6 && header[at++] == static_cast<unsigned char>(key[matched]))
            ++matched;
        if (matched == 6) {
            const float perByte = 1.0f / 255.0f;
            for (int c = 0; c < 4; ++c)
                colour[c] = static_cast<float>(header[at + static_cast<std::size_t>(c)]) * perByte;
            return true;
        }
    }
    return false;
}

// The colour of a triangle's 15-bit attribute, red in the high bits unless lowRed.
void AttributeColour(std::uint16_t attribute, bool lowRed, float colour[4]) {
    const float perStep = 1.0f / 31.0f;
    const float low = static_cast<float>(attribute & 0x1fu) * perStep;
    const float middle = static_cast<float>((attribute >> 5) & 0x1fu) * perStep;
    const float high = static_cast<float>((attribute >> 10) & 0x1fu) * perStep;
    colour[0] = lowRed ? low : high;
    colour[1] = middle;
    colour[2] = lowRed ? high : low;
    colour[3] = 1.0f;
}

bool Finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

ModelRead ReadBinaryStl(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh) {
    mesh = RefSceneMesh();
    if (!bytes || size < kHeaderBytes + 4 || size > 0xffffffffu)
        return ModelRead::NotMine;
    const std::uint32_t count = Uint32At(bytes + kHeaderBytes);
    if (count == 0 || kHeaderBytes + 4 + std::uint64_t(count) * kTriangleBytes != size)
        return ModelRead::NotMine;
    float headerColour[4] = {0.6f, 0.6f, 0.6f, 0.6f};
    const bool headerColoured = HeaderColour(bytes, headerColour);
    const unsigned char* triangles = bytes + kHeaderBytes + 4;
    bool vertexColours = false;
    for (std::uint32_t t = 0; t < count && !vertexColours; ++t)
        vertexColours = (triangles[t * kTriangleBytes + 49] & 0x80u) != 0;
    // The colour of vertices without their own.
    float fill[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (color)
        std::memcpy(fill, color, sizeof(fill));
    else if (headerColoured && !vertexColours && Finite3(headerColour))
        std::memcpy(fill, headerColour, 3 * sizeof(float));
    if (vertexColours)
        std::memcpy(fill, headerColour, 3 * sizeof(float)), fill[3] = 1.0f;
    try {
        mesh.vertices.resize(std::size_t(count) * 3);
        mesh.indices.resize(std::size_t(count) * 3);
    } catch (const std::bad_alloc&) {
        mesh = RefSceneMesh();
        return ModelRead::NoMemory;
    }
    for (std::size_t t = 0; t < count; ++t) {
        const unsigned char* p = triangles + t * kTriangleBytes;
        float normal[3] = {FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)};
        if (!Finite3(normal))
            normal[0] = normal[1] = normal[2] =
                0.0f; // drawn unlit rather than in undefined colours
        const std::uint16_t attribute = static_cast<std::uint16_t>(p[48] | p[49] << 8);
        float colour[4];
        std::memcpy(colour, fill, sizeof(colour));
        if (attribute & 0x8000u)
            AttributeColour(attribute, headerColoured, colour);
        for (std::size_t k = 0; k < 3; ++k) {
            RefSceneVertex& v = mesh.vertices[3 * t + k];
            for (std::size_t a = 0; a < 3; ++a)
                v.position[a] = FloatAt(p + 12 + 12 * k + 4 * a);
            std::memcpy(v.normal, normal, sizeof(normal));
            std::memcpy(v.color, colour, sizeof(colour));
            mesh.indices[3 * t + k] = static_cast<unsigned int>(3 * t + k);
        }
    }
    return ModelRead::Read;
}
